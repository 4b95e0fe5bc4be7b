/*
 * Reads the window's command line by hand: the words after the program's name are walked once,
 * "--" ends the options, any other word starting with "-" is refused as unknown, and the rest are
 * gathered as logs. At most one non-empty log is accepted, made absolute.
 */
#include "ui/start_arguments.h"

#include <QFileInfo>

namespace teska::ui {

StartArguments ParseStartArguments(const QStringList& arguments) {
  StartArguments result;
  QStringList paths;
  bool optionsEnded = false;
  // Index 0 is the program itself and is skipped.
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    if (!optionsEnded && argument == QStringLiteral("--")) {
      optionsEnded = true;
    } else if (!optionsEnded && argument.startsWith(QLatin1Char('-'))) {
      result.Error = QStringLiteral("unknown option %1").arg(argument);
      return result;
    } else {
      paths.append(argument);
    }
  }
  if (paths.size() > 1) {
    result.Error = QStringLiteral("one log at most, %1 given").arg(paths.size());
  } else if (paths.size() == 1) {
    if (paths.front().isEmpty()) {
      result.Error = QStringLiteral("an empty log name");
    } else {
      // The open dialog hands over full paths; the status line shows the same.
      result.LogPath = QFileInfo(paths.front()).absoluteFilePath();
    }
  }
  return result;
}

QString StartUsage() {
  return QStringLiteral("Usage: teska-decoder [LOG]");
}

}  // namespace teska::ui
