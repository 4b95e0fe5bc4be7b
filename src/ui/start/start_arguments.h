// SPDX-License-Identifier: GPL-3.0-or-later
// The window's command line: at most one log, which opens as File/Open would open it,
// or a request for the help or the version, answered without a window.
#pragma once

#include <QString>
#include <QStringList>

namespace teska::ui {

struct StartArguments {
  QString LogPath;       // absolute; empty when the window starts without a log
  QString Error;         // why the command line was refused; empty when it was understood
  bool Help = false;     // --help or -h: print HelpText() and end
  bool Version = false;  // --version: print VersionText() and end
};

// arguments as QCoreApplication::arguments() gives them: the program first, Qt's own options
// already taken out. "--" ends the options, so a log whose name starts with "-" can be named.
// Help and Version are told even beside words it refuses, so that the command line as the
// program received it, Qt's own options still in it, can be asked before any window exists.
StartArguments ParseStartArguments(const QStringList& arguments);

// The line that tells how to start the window.
QString StartUsage();

// What --help and --version print, each ending in a line end.
QString HelpText();
QString VersionText();

}  // namespace teska::ui
