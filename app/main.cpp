// SPDX-License-Identifier: GPL-3.0-or-later
// The TESKA-5 telemetry decoder: one main window over the decoding core.
#include <QApplication>
#include <QSettings>
#include <cstdio>

#include "present/regional_style.h"
#include "ui/start/start_arguments.h"
#include "ui/window/main_window.h"

namespace {

// The command line as the program received it, before the toolkit takes its own options out.
QStringList ReceivedArguments(int argc, char* argv[]) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  return arguments;
}

// Help and version are printed before the toolkit starts, which needs a display.
int PrintAndEnd(const QString& text) {
  const QByteArray bytes = text.toLocal8Bit();
  const bool written = std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stdout) ==
                       static_cast<std::size_t>(bytes.size());
  // A full device or a closed pipe means the text was not given.
  return std::fflush(stdout) == 0 && written ? 0 : 1;
}

}  // namespace

int main(int argc, char* argv[]) {
  const teska::ui::StartArguments asked = teska::ui::ParseStartArguments(ReceivedArguments(argc, argv));
  if (asked.Help) return PrintAndEnd(teska::ui::HelpText());
  if (asked.Version) return PrintAndEnd(teska::ui::VersionText());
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
  // The archive opened last is remembered in the user's settings for the next start.
  teska::ui::WindowHooks hooks;
  hooks.Archive.RememberedArchive = [] {
    return QSettings().value(QStringLiteral("archive/last")).toString();
  };
  hooks.Archive.RememberArchive = [](const QString& name) {
    QSettings().setValue(QStringLiteral("archive/last"), name);
  };
  // The station name is one setting of this machine, whichever archive is open.
  hooks.Archive.RememberedStation = [] {
    return QSettings().value(QStringLiteral("station/name")).toString();
  };
  hooks.Archive.RememberStation = [](const QString& name) {
    QSettings().setValue(QStringLiteral("station/name"), name);
  };
  // The receiver's address too, typed once.
  hooks.Receiver.RememberedAddress = [] {
    return QSettings().value(QStringLiteral("receiver/last")).toString();
  };
  hooks.Receiver.RememberAddress = [](const QString& address) {
    QSettings().setValue(QStringLiteral("receiver/last"), address);
  };
  teska::ui::MainWindow window(teska::ui::ChooseProgramFolder(QApplication::applicationDirPath()),
                               teska::ReadRegionalStyle(), hooks);
  window.show();
  // A file manager's "Open with" and the command line take File/Open's road.
  if (!arguments.LogPath.isEmpty()) window.OpenLogPath(arguments.LogPath);
  return QApplication::exec();
}
