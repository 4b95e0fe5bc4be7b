// SPDX-License-Identifier: GPL-3.0-or-later
// teska-archive forward: sharing a station's receptions with a collecting server, from the
// queue the archive keeps.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>

#include "archive/archive_store.h"
#include "cli/archive_program.h"

namespace teska::cli {

class ForwardCommands {
 public:
  using Opener = std::function<std::unique_ptr<archive::ArchiveStore>(const std::string&, archive::OpenMode)>;

  ForwardCommands(const ArchiveEnvironment& environment, std::ostream& out, std::ostream& err)
      : environment_(environment), out_(out), err_(err) {}

  // Declares "forward" and its commands under app.
  CLI::App* Declare(CLI::App& app);
  // Runs the one chosen; a failure of the archive throws ArchiveFailure.
  int Run(const Opener& open);

 private:
  int Enable(const Opener& open);
  int Disable(const Opener& open);
  int Send(const Opener& open);
  int Status(const Opener& open);
  int Retry(const Opener& open);
  int Queue(const Opener& open);

  const ArchiveEnvironment& environment_;
  std::ostream& out_;
  std::ostream& err_;
  CLI::App *enable_ = nullptr, *disable_ = nullptr, *run_ = nullptr, *status_ = nullptr, *retry_ = nullptr,
           *queue_ = nullptr;
  std::string archive_;
  std::string station_;
  std::string server_;
  std::int64_t norad_ = 0;
  std::string callsign_;
  double latitude_ = 0;
  double longitude_ = 0;
  std::string tokenFile_;
  bool once_ = false;
  bool dryRun_ = false;
  std::string from_, to_;
};

}  // namespace teska::cli
