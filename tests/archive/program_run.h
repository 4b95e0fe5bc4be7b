// SPDX-License-Identifier: GPL-3.0-or-later
// Runs one of our programs as a child process: arguments, standard input, limits.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

namespace teska::testing {

struct ProgramRun {
  int ExitCode = -1;
  std::string Out;
  std::string Err;
};

struct RunSetting {
  std::string Input;  // written to its standard input, which then ends
  rlim_t FileSizeLimit = RLIM_INFINITY;
};

inline std::string ReadAllFrom(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t got = 0;
  while ((got = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(got));
  return text;
}

// Starts program with arguments; its standard input, output and error are the given descriptors.
inline pid_t StartProgram(const std::string& program, const std::vector<std::string>& arguments, int in,
                          int out, int err, rlim_t fileSizeLimit = RLIM_INFINITY) {
  // Everything the child needs is made before the fork: the child may only make calls that
  // are safe after a fork, since another thread of the test may hold the allocator's lock.
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  const pid_t child = ::fork();
  if (child != 0) return child;
  ::dup2(in, STDIN_FILENO);
  ::dup2(out, STDOUT_FILENO);
  ::dup2(err, STDERR_FILENO);
  if (fileSizeLimit != RLIM_INFINITY) {
    // Past the limit a write fails with EFBIG instead of ending the process.
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{fileSizeLimit, fileSizeLimit};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ::execv(program.c_str(), argv.data());
  ::_exit(127);
}

inline int ExitCodeOf(int status) {
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

inline ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                             const RunSetting& setting = {}) {
  int in[2], out[2], err[2];
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return {};
  const pid_t child = StartProgram(program, arguments, in[0], out[1], err[1], setting.FileSizeLimit);
  for (int fd : {in[0], out[1], err[1]}) ::close(fd);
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
  std::thread errorReader([&] { errors = ReadAllFrom(err[0]); });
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

inline ProgramRun RunArchive(const std::vector<std::string>& arguments, const RunSetting& setting = {}) {
  return RunProgram(TESKA_ARCHIVE_PROGRAM, arguments, setting);
}

}  // namespace teska::testing
