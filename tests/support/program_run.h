// SPDX-License-Identifier: GPL-3.0-or-later
// Runs one of our programs as a child process: arguments, standard input, where its output
// goes, its user, folder, locale and limits; and what it wrote and how it ended.
#pragma once

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

namespace teska::testing {

struct ProgramRun {
  int ExitCode = -1;
  std::string Out;
  std::string Err;
};

// How the child is started, beyond its arguments.
struct RunSetting {
  std::string Input;              // written to its standard input, which then ends
  bool ErrorsOnTerminal = false;  // standard error is a pseudo-terminal
  bool AsNobody = false;          // runs as the unprivileged user nobody
  rlim_t FileSizeLimit = RLIM_INFINITY;
  // With a FileSizeLimit: SIGXFSZ ignored, so that a write past it fails with EFBIG; false
  // gives the program the signal's default action (ending it) unless it sets its own.
  bool IgnoreFileSizeSignal = true;
  // Variables set for the program beyond the test's own ("XDG_DATA_HOME=/tmp/x").
  std::vector<std::string> Environment;
  std::string OutputFile;     // standard output goes to this file (/dev/full) instead of a pipe
  bool ClosedOutput = false;  // standard output is a pipe nobody reads, with SIGPIPE ignored
  std::string WorkingFolder;  // where it starts; empty: where the test runs
  // The program's locale, whatever the test runs under: its numbers are written with a full stop.
  std::string Locale = "C";
};

inline std::string ReadAllFrom(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t got = 0;
  while ((got = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(got));
  return text;
}

inline int ExitCodeOf(int status) {
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Everything a child needs, made before the fork: the child may only make calls that are
// safe after a fork, since another thread of the test may hold the allocator's lock.
class ChildCommand {
 public:
  ChildCommand(const std::string& program, const std::vector<std::string>& arguments,
               const RunSetting& setting)
      : program_(program), arguments_(arguments), setting_(setting) {
    argv_.push_back(program_.data());
    for (std::string& argument : arguments_) argv_.push_back(argument.data());
    argv_.push_back(nullptr);
    const auto setHere = [&](std::string_view entry) {
      if (entry.starts_with("LC_ALL=") || entry.starts_with("LC_NUMERIC=") || entry.starts_with("LANG="))
        return true;
      for (const std::string& own : setting_.Environment) {
        if (entry.starts_with(own.substr(0, own.find('=') + 1))) return true;
      }
      return false;
    };
    for (char** variable = environ; *variable != nullptr; ++variable) {
      const std::string_view entry(*variable);
      if (!setHere(entry)) environment_.emplace_back(entry);
    }
    environment_.push_back("LC_ALL=" + setting_.Locale);
    for (const std::string& own : setting_.Environment) environment_.push_back(own);
    for (std::string& entry : environment_) envp_.push_back(entry.data());
    envp_.push_back(nullptr);
  }

  // In the child: its standard streams, user, folder and limits, then the program.
  [[noreturn]] void Exec(int in, int out, int err) const {
    ::dup2(in, STDIN_FILENO);
    ::dup2(out, STDOUT_FILENO);
    if (!setting_.OutputFile.empty()) {
      const int file = ::open(setting_.OutputFile.c_str(), O_WRONLY | O_CLOEXEC);
      if (file < 0 || ::dup2(file, STDOUT_FILENO) < 0) ::_exit(125);
    }
    ::dup2(err, STDERR_FILENO);
    if (setting_.AsNobody && (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0))
      ::_exit(126);
    if (!setting_.WorkingFolder.empty() && ::chdir(setting_.WorkingFolder.c_str()) != 0) ::_exit(124);
    if (setting_.ClosedOutput) ::signal(SIGPIPE, SIG_IGN);  // an ignored signal stays ignored in the program
    if (setting_.FileSizeLimit != RLIM_INFINITY) {
      // Past the limit a write fails with EFBIG instead of ending the process.
      ::signal(SIGXFSZ, setting_.IgnoreFileSizeSignal ? SIG_IGN : SIG_DFL);
      const rlimit limit{setting_.FileSizeLimit, setting_.FileSizeLimit};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ::execve(program_.c_str(), argv_.data(), envp_.data());
    ::_exit(127);
  }

 private:
  std::string program_;
  std::vector<std::string> arguments_;
  RunSetting setting_;
  std::vector<std::string> environment_;
  std::vector<char*> argv_;
  std::vector<char*> envp_;
};

// Starts program with arguments; its standard input, output and error are the given
// descriptors (which the child's exec closes where they are marked so).
inline pid_t StartProgram(const std::string& program, const std::vector<std::string>& arguments, int in,
                          int out, int err, const RunSetting& setting = {}) {
  const ChildCommand command(program, arguments, setting);
  const pid_t child = ::fork();
  if (child == 0) command.Exec(in, out, err);
  return child;
}

// Runs program to its end, feeding it setting.Input, and keeps what it wrote.
inline ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                             const RunSetting& setting = {}) {
  int in[2], out[2], err[2];
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return {};
  if (setting.ErrorsOnTerminal) {
    if (::openpty(&err[0], &err[1], nullptr, nullptr, nullptr) != 0) return {};
    for (const int fd : err) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  } else if (::pipe2(err, O_CLOEXEC) != 0) {
    return {};
  }
  const pid_t child = StartProgram(program, arguments, in[0], out[1], err[1], setting);
  for (const int fd : {in[0], out[1], err[1]}) ::close(fd);
  if (setting.ClosedOutput) {
    ::close(out[0]);
    out[0] = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  }
  std::thread feeder([&] {
    std::size_t sent = 0;
    while (sent < setting.Input.size()) {
      const ssize_t n = ::write(in[1], setting.Input.data() + sent, setting.Input.size() - sent);
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
    ::close(in[1]);
  });
  std::string errors;
  std::thread errorReader(
      [&] { errors = ReadAllFrom(err[0]); });  // a pty read ends with EIO at the last close
  ProgramRun run;
  run.Out = ReadAllFrom(out[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  feeder.join();
  errorReader.join();
  ::close(out[0]);
  ::close(err[0]);
  run.Err = errors;
  run.ExitCode = ExitCodeOf(status);
  return run;
}

}  // namespace teska::testing
