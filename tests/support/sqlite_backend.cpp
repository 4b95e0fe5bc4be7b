// SPDX-License-Identifier: GPL-3.0-or-later
// The archive tests of this program run against archive files.
#include "support/archive_fixture.h"

namespace teska::testing {

std::string NewArchive(const TempDir& dir) {
  return dir.File("mission.teska");
}

}  // namespace teska::testing
