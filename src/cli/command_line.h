// SPDX-License-Identifier: GPL-3.0-or-later
// What the command lines of both programs share: how an option's empty value is read, and
// usage errors that never show a password.
#pragma once

#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace teska::cli {

// The arguments as app is to parse them: "--name=" of an option that takes a value (in app
// or any of its subcommands) becomes "--name" and an empty value, which the option's own
// check then judges, instead of the option taking the next argument as its value.
class ArgumentsWithEmptyValues {
 public:
  ArgumentsWithEmptyValues(const CLI::App& app, int argc, const char* const* argv);

  int Count() const { return static_cast<int>(pointers_.size()); }
  const char* const* Values() const { return pointers_.data(); }

 private:
  std::vector<std::string> arguments_;
  std::vector<const char*> pointers_;
};

// Usage errors of app (an unexpected argument, a value refused) show every server
// archive's name among the arguments, and any other in them, without its password.
void KeepPasswordsOutOfUsageErrors(CLI::App& app, int argc, const char* const* argv);

// This machine's host name, "localhost" when it has none: the station of both programs
// where none is named.
std::string HostName();

}  // namespace teska::cli
