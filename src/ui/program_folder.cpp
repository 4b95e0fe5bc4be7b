#include "ui/program_folder.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace teska::ui {
namespace {

// Permission bits do not tell about read-only mounts or ACLs; trying does.
bool CanWriteInto(const QString& folder) {
  QTemporaryFile probe(QDir(folder).filePath(QStringLiteral("write-probe-XXXXXX")));
  return probe.open();
}

}  // namespace

ProgramFolder ChooseProgramFolder(const QString& executableFolder) {
  if (CanWriteInto(executableFolder)) return {QDir::cleanPath(executableFolder), true};
  const QString fallback = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  QDir().mkpath(fallback);
  return {QDir::cleanPath(fallback), false};
}

}  // namespace teska::ui
