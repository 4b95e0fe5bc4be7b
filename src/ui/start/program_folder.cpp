// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/start/program_folder.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

#include "core/user_folders.h"

namespace teska::ui {
namespace {

// Permission bits do not tell about read-only mounts or ACLs; trying does.
bool CanWriteInto(const QString& folder) {
  QTemporaryFile probe(QDir(folder).filePath(QStringLiteral("write-probe-XXXXXX")));
  return probe.open();
}

}  // namespace

bool IsSystemLocation(const QString& folder) {
  const QString canonical = QFileInfo(folder).canonicalFilePath();
  const QString path = canonical.isEmpty() ? QDir::cleanPath(folder) : canonical;
  for (const char* root : {"/usr", "/opt", "/bin", "/sbin", "/lib", "/lib64"}) {
    const QString prefix = QString::fromLatin1(root);
    if (path == prefix || path.startsWith(prefix + QLatin1Char('/'))) return true;
  }
  return false;
}

ProgramFolder ChooseProgramFolder(const QString& executableFolder) {
  if (!IsSystemLocation(executableFolder) && CanWriteInto(executableFolder))
    return {QDir::cleanPath(executableFolder), true};
  // The folder teska-decode --connect writes its station logs into too: one rule for both.
  QString perUser = QString::fromStdString(UserDataFolderOfThisProcess());
  if (perUser.isEmpty()) perUser = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  QDir().mkpath(perUser);
  return {QDir::cleanPath(perUser), false};
}

}  // namespace teska::ui
