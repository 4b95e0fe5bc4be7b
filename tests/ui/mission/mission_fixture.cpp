// SPDX-License-Identifier: GPL-3.0-or-later
#include "mission_fixture.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QTest>
#include <charconv>
#include <cstdio>

#include "archive/import_log.h"
#include "archive/open_archive.h"

namespace teska::ui::mission::test {
namespace {

using teska::testing::Find;
using teska::testing::ReceptionStamp;
using teska::testing::WithValue;

}  // namespace

MissionControls::MissionControls(const QWidget& window)
    : LogFilter(Find<QLineEdit>(window, QStringLiteral("LogFilter"))),
      LogTable(Find<QTableView>(window, QStringLiteral("LogTable"))),
      Channels(Find<ChannelList>(window, QStringLiteral("Channels"))),
      TimeAxis(Find<QComboBox>(window, QStringLiteral("TimeAxis"))),
      PlotKind(Find<QComboBox>(window, QStringLiteral("PlotKind"))),
      ScatterX(Find<QComboBox>(window, QStringLiteral("ScatterX"))),
      ScatterY(Find<QComboBox>(window, QStringLiteral("ScatterY"))),
      SavePng(Find<QPushButton>(window, QStringLiteral("SavePng"))),
      SaveSvg(Find<QPushButton>(window, QStringLiteral("SaveSvg"))),
      ExportRange(Find<QPushButton>(window, QStringLiteral("ExportRange"))),
      Plot(Find<TrendPlot>(window, QStringLiteral("Plot"))),
      Note(Find<QLabel>(window, QStringLiteral("Note"))) {}

double SystTime(int i) {
  return 1000.0 + 60.0 * i;
}

std::string PassLog(int first, int last, int clock) {
  std::string log = ReceptionStamp(clock) + "AOS TESKA-5\r\n";
  for (int i = first; i <= last; ++i) {
    char voltage[5];
    char current[5];
    std::snprintf(voltage, sizeof voltage, "%04X", 0x0C00 + 4 * i);
    std::snprintf(current, sizeof current, "%04X", 0x0400 - 2 * i);
    const int at = clock < 0 ? -1 : clock + 60 * (i - first);
    const std::string syst =
        WithValue(WithValue(testing::SystLineAt(1000 + 60 * i), 18, voltage), 20, current);
    log += ReceptionStamp(at) + "DATA " + syst + "\r\n";
    const std::string mems =
        WithValue(testing::MemsLineAt(1020 + 60 * i), 1, "0." + std::to_string(10 + i % 80));
    log += ReceptionStamp(at < 0 ? -1 : at + 20) + "DATA " + mems + "\r\n";
  }
  return log;
}

bool LockedByThisProcess(const QString& path) {
  const QByteArray name = QFile::encodeName(path);
  const pid_t child = ::fork();
  if (child == 0) {
    const int file = ::open(name.constData(), O_RDWR | O_CLOEXEC);
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    if (file < 0 || ::fcntl(file, F_GETLK, &probe) != 0) ::_exit(2);
    ::_exit(probe.l_type == F_UNLCK ? 1 : 0);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

MissionFixture::MissionFixture() {
  archiveName = Path(QStringLiteral("mission.teska"));
  if (const auto failure = link.Open(archiveName, ArchiveLink::IfMissing::Create))
    qFatal("%s", qPrintable(*failure));
  for (int pass = 0; pass < 3; ++pass) {
    const QString log =
        WriteLog(QStringLiteral("pass%1.txt").arg(pass), PassLog(60 * pass, 60 * pass + 9, 3600 * pass));
    ImportElsewhere(log);
  }
}

std::string TomlNumber(double value) {
  char text[64];
  const std::to_chars_result end = std::to_chars(std::begin(text), std::end(text), value);
  std::string number(text, end.ptr);
  if (number.find_first_of(".e") == std::string::npos) number += ".0";
  return number;
}

QString MissionFixture::WriteLog(const QString& name, const std::string& text) const {
  QFile file(Path(name));
  if (!file.open(QIODevice::WriteOnly)) return {};
  file.write(text.data(), static_cast<qint64>(text.size()));
  return file.fileName();
}

void MissionFixture::ImportElsewhere(const QString& log) const {
  const auto store = archive::OpenArchiveStore(archiveName.toStdString(), archive::OpenMode::Write, {});
  archive::ImportOptions options;
  options.Station = "alpha";
  const archive::ImportOutcome outcome = archive::ImportLog(*store, log.toStdString(), options);
  if (outcome.LogFailure) qFatal("%s", outcome.LogFailure->Message().c_str());
}

MissionWindow& MissionFixture::OpenWindow(const NumberStyle& style) {
  MissionHooks hooks;
  hooks.ChooseSaveFile = [this](const QString& title, const QString& suggested, const QString& filter) {
    saveRequests.append(title + "|" + suggested + "|" + filter);
    return nextSaveFile;
  };
  hooks.ShowError = [this](const QString& title, const QString& text) { errors.append(title + "|" + text); };
  window = std::make_unique<MissionWindow>(link, style, hooks);
  window->resize(1100, 760);
  window->show();
  if (!QTest::qWaitForWindowExposed(window.get())) qFatal("the mission window was not shown");
  if (!QTest::qWaitFor([this] { return window->LogsRead(); }, 10000)) qFatal("the logs were not read");
  return *window;
}

}  // namespace teska::ui::mission::test
