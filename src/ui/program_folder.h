// Where pasted text's report and exports go.
#pragma once

#include <QString>

namespace teska::ui {

struct ProgramFolder {
  QString Path;
  // False when the executable's folder could not be written and a per-user folder stands in.
  bool IsExecutableFolder = true;
};

// The executable's folder when it can be written, otherwise the per-user application
// data folder (created): an installed program's folder usually is read-only.
ProgramFolder ChooseProgramFolder(const QString& executableFolder);

}  // namespace teska::ui
