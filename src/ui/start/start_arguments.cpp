// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/start/start_arguments.h"

#include <QCommandLineParser>
#include <QFileInfo>

namespace teska::ui {

StartArguments ParseStartArguments(const QStringList& arguments) {
  StartArguments result;
  QCommandLineParser parser;
  // Qt's own options are single-dash words ("-platform", "-stylesheet"): read as letters, one
  // of them would be taken for -h.
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  // One option with two names, so either of -h and --help sets it.
  const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("this help"));
  const QCommandLineOption version(QStringLiteral("version"), QStringLiteral("the program's version"));
  parser.addOption(help);
  parser.addOption(version);
  // The third argument is how the positional argument is shown in the help's usage line.
  parser.addPositionalArgument(QStringLiteral("LOG"), QStringLiteral("the log to open"),
                               QStringLiteral("[LOG]"));
  // parse, unlike process, neither prints nor exits on a word it refuses: it returns false and
  // leaves the reason in errorText.
  const bool understood = parser.parse(arguments);
  result.Help = parser.isSet(help);
  result.Version = parser.isSet(version);
  if (!understood) {
    result.Error = parser.errorText();
    return result;
  }
  // Words after "--" come back here as positional arguments too, e.g. "-- -a.log" yields "-a.log".
  const QStringList paths = parser.positionalArguments();
  // For example, two logs give "one log at most, 2 given".
  if (paths.size() > 1) {
    result.Error = QStringLiteral("one log at most, %1 given").arg(paths.size());
  } else if (paths.size() == 1 && paths.front().isEmpty()) {
    // An empty word, as a shell passes for "", is refused and not resolved to a path.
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

QString HelpText() {
  // The help is the usage line followed by what the options do.
  return StartUsage() +
         QStringLiteral(
             "\n"
             "Opens the TESKA-5 telemetry decoder's window; with a LOG, opens that log at once,\n"
             "as File/Open does. A log whose name starts with \"-\" follows \"--\".\n"
             "\n"
             "  -h, --help     show this help and end\n"
             "  --version      show the program's version and end\n"
             "\n"
             "The window needs a display; teska-decode decodes logs without one.\n");
}

QString VersionText() {
  // TESKA_VERSION must be a string literal macro from the build; it is joined to the text at
  // compile time.
  return QStringLiteral("teska-decoder " TESKA_VERSION "\n");
}

}  // namespace teska::ui
