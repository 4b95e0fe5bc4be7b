// The TESKA-5 telemetry decoder: one main window over the decoding core.
#include <QApplication>

#include "ui/main_window.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setOrganizationName(QStringLiteral("teska"));
  QApplication::setApplicationName(QStringLiteral("teska-decoder"));
  QApplication::setDesktopFileName(QStringLiteral("teska-decoder"));
  teska::ui::Form1 window(teska::ui::ChooseProgramFolder(QApplication::applicationDirPath()));
  window.show();
  return QApplication::exec();
}
