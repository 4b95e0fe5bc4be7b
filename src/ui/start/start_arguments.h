// SPDX-License-Identifier: GPL-3.0-or-later
// The window's command line: at most one log, which opens as File/Open would open it.
#pragma once

#include <QString>
#include <QStringList>

namespace teska::ui {

struct StartArguments {
  QString LogPath;  // absolute; empty when the window starts without a log
  QString Error;    // why the command line was refused; empty when it was understood
};

// arguments as QCoreApplication::arguments() gives them: the program first, Qt's own options
// already taken out. "--" ends the options, so a log whose name starts with "-" can be named.
StartArguments ParseStartArguments(const QStringList& arguments);

// The line that tells how to start the window.
QString StartUsage();

}  // namespace teska::ui
