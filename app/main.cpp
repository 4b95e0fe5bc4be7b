// SPDX-License-Identifier: GPL-3.0-or-later
// The TESKA-5 telemetry decoder: one main window over the decoding core.
#include <QApplication>
#include <cstdio>

#include "present/regional_style.h"
#include "ui/start/start_arguments.h"
#include "ui/window/main_window.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setOrganizationName(QStringLiteral("teska"));
  QApplication::setApplicationName(QStringLiteral("teska-decoder"));
  QApplication::setDesktopFileName(QStringLiteral("teska-decoder"));
  const teska::ui::StartArguments arguments = teska::ui::ParseStartArguments(QApplication::arguments());
  if (!arguments.Error.isEmpty()) {
    std::fprintf(stderr, "teska-decoder: %s\n%s\n", qPrintable(arguments.Error),
                 qPrintable(teska::ui::StartUsage()));
    return 2;
  }
  teska::ui::MainWindow window(teska::ui::ChooseProgramFolder(QApplication::applicationDirPath()),
                               teska::ReadRegionalStyle());
  window.show();
  // A file manager's "Open with" and the command line take File/Open's road.
  if (!arguments.LogPath.isEmpty()) window.OpenLogPath(arguments.LogPath);
  return QApplication::exec();
}
