// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/start/start_arguments.h"

#include <QCommandLineParser>
#include <QFileInfo>

namespace teska::ui {

StartArguments ParseStartArguments(const QStringList& arguments) {
  StartArguments result;
  QCommandLineParser parser;
  parser.addPositionalArgument(QStringLiteral("LOG"), QStringLiteral("the log to open"),
                               QStringLiteral("[LOG]"));
  if (!parser.parse(arguments)) {
    result.Error = parser.errorText();
    return result;
  }
  const QStringList paths = parser.positionalArguments();
  if (paths.size() > 1) {
    result.Error = QStringLiteral("one log at most, %1 given").arg(paths.size());
  } else if (paths.size() == 1 && paths.front().isEmpty()) {
    result.Error = QStringLiteral("an empty log name");
  } else if (paths.size() == 1) {
    // The open dialog hands over full paths; the status line shows the same.
    result.LogPath = QFileInfo(paths.front()).absoluteFilePath();
  }
  return result;
}

QString StartUsage() {
  return QStringLiteral("Usage: teska-decoder [LOG]");
}

}  // namespace teska::ui
