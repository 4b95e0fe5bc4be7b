// SPDX-License-Identifier: GPL-3.0-or-later
// Where pasted text's report and exports go.
#pragma once

#include <QString>

namespace teska::ui {

struct ProgramFolder {
  QString Path;
  // False when a per-user folder stands in for the executable's folder.
  bool IsExecutableFolder = true;
};

// Whether folder (after symbolic links) lies where the system's package manager
// installs programs: under /usr or /opt, or the old /bin, /sbin and /lib. Nothing
// may be written there at run time, whoever runs the program.
bool IsSystemLocation(const QString& folder);

// Pasted text's folder: the executable's own folder for a program run from a build
// or an unpacked folder that it can write; the per-user data folder (UserDataFolder,
// created) for an installed program, root included, and wherever the own folder
// cannot be written. A system location is never written to, not even to probe it.
ProgramFolder ChooseProgramFolder(const QString& executableFolder);

}  // namespace teska::ui
