// SPDX-License-Identifier: GPL-3.0-or-later
// Where the program keeps the files it makes for its user: one rule for the window and
// teska-decode, so that a station log written by either lies where the other looks.
#pragma once

#include <string>
#include <string_view>

namespace teska {

// The program's per-user data folder, as the XDG base directory rule places it:
// <xdgDataHome>/teska/teska-decoder when xdgDataHome is an absolute path (a relative one
// is ignored, as the rule asks), else <home>/.local/share/teska/teska-decoder. Empty when
// neither gives an absolute path. (The window's organisation and application names,
// "teska" and "teska-decoder", are the two last folders.)
std::string UserDataFolder(std::string_view xdgDataHome, std::string_view home);

// The same for this process: XDG_DATA_HOME and HOME from its environment, the home folder
// from the password database where HOME is unset or empty.
std::string UserDataFolderOfThisProcess();

}  // namespace teska
