// SPDX-License-Identifier: GPL-3.0-or-later
// teska-archive run as a process, as a station's scripts run it.
#pragma once

#include <string>
#include <vector>

#include "support/program_run.h"

namespace teska::testing {

inline ProgramRun RunArchive(const std::vector<std::string>& arguments, const RunSetting& setting = {}) {
  return RunProgram(TESKA_ARCHIVE_PROGRAM, arguments, setting);
}

}  // namespace teska::testing
