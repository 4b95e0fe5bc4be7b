// SPDX-License-Identifier: GPL-3.0-or-later
// The operator's regional decimal separator, read the same way by the window and
// the command line, so that both write the same files for the same log.
#pragma once

#include <string>

#include "present/format.h"

namespace teska {

struct RegionalStyle {
  NumberStyle Style;
  // Empty, or why the regional settings could not be followed and which
  // separator is used instead: to be told to the operator once.
  std::string Problem;
};

// The radix character of the C library's numeric locale as the environment
// selects it (LC_ALL, LC_NUMERIC, LANG). A locale the environment names but the
// system cannot load gives "." and a Problem. The process's locale is left as it was.
RegionalStyle ReadRegionalStyle();

}  // namespace teska
