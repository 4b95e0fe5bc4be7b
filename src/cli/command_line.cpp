// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/command_line.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <climits>
#include <string_view>
#include <utility>

#include "archive/open_archive.h"

namespace teska::cli {
namespace {

// Whether app or one of its subcommands has an option called name that takes a value.
bool TakesAValue(const CLI::App& app, const std::string& name) {
  for (const CLI::Option* option : app.get_options()) {
    if (option->check_lname(name.substr(2)) && option->get_items_expected_max() > 0) return true;
  }
  for (const CLI::App* command : app.get_subcommands({})) {
    if (TakesAValue(*command, name)) return true;
  }
  return false;
}

}  // namespace

ArgumentsWithEmptyValues::ArgumentsWithEmptyValues(const CLI::App& app, int argc, const char* const* argv) {
  for (int i = 0; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (i > 0 && argument == "--") {
      // Everything after "--" is a positional argument, to be left as it is.
      for (; i < argc; ++i) arguments_.emplace_back(argv[i]);
      break;
    }
    if (i > 0 && argument.size() > 3 && argument.starts_with("--") && argument.ends_with("=") &&
        argument.find('=') == argument.size() - 1 &&
        TakesAValue(app, std::string(argument.substr(0, argument.size() - 1)))) {
      arguments_.emplace_back(argument.substr(0, argument.size() - 1));
      arguments_.emplace_back();
      continue;
    }
    arguments_.emplace_back(argument);
  }
  for (const std::string& argument : arguments_) pointers_.push_back(argument.c_str());
}

void KeepPasswordsOutOfUsageErrors(CLI::App& app, int argc, const char* const* argv) {
  // A name is taken whole as it was given: it may hold blanks, which end a name in a text.
  std::vector<std::pair<std::string, std::string>> names;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    const std::size_t start = std::min(argument.find("postgresql://"), argument.find("postgres://"));
    if (start == std::string::npos) continue;
    const std::string name = argument.substr(start);
    names.emplace_back(name, archive::ArchiveShortName(name));
  }
  app.failure_message([names](const CLI::App* failed, const CLI::Error& error) {
    std::string message = CLI::FailureMessage::simple(failed, error);
    for (const auto& [name, shown] : names) {
      for (std::size_t at = message.find(name); at != std::string::npos;
           at = message.find(name, at + shown.size()))
        message.replace(at, name.size(), shown);
    }
    return archive::WithoutPasswords(message);
  });
}

std::string HostName() {
  char name[HOST_NAME_MAX + 1] = {};
  if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "localhost";
  return name;
}

}  // namespace teska::cli
