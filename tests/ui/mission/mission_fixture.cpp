// SPDX-License-Identifier: GPL-3.0-or-later
#include "mission_fixture.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QTest>
#include <cstdio>

#include "archive/import_log.h"
#include "archive/open_archive.h"

namespace teska::ui::mission::test {
namespace {

std::string Stamp(int seconds) {
  if (seconds < 0) return {};
  char text[64];
  std::snprintf(text, sizeof text, "2026-12-13 %02d:%02d:%02d.250 UTC ", 9 + seconds / 3600,
                seconds / 60 % 60, seconds % 60);
  return text;
}

}  // namespace

double SystTime(int i) {
  return 1000.0 + 60.0 * i;
}

std::string PassLog(int first, int last, int clock) {
  std::string log = Stamp(clock) + "AOS TESKA-5\r\n";
  for (int i = first; i <= last; ++i) {
    char voltage[5];
    char current[5];
    std::snprintf(voltage, sizeof voltage, "%04X", 0x0C00 + 4 * i);
    std::snprintf(current, sizeof current, "%04X", 0x0400 - 2 * i);
    const int at = clock < 0 ? -1 : clock + 60 * (i - first);
    log += Stamp(at) + "DATA SYST " + std::to_string(1000 + 60 * i) +
           " 2 14 60 1 1A40 01F4 1980 0200 1900 0000 1880 0000 1800 0000 FF00 0000 0 " + voltage + " 0800 " +
           current + "\r\n";
    log += Stamp(at < 0 ? -1 : at + 20) + "DATA MEMS " + std::to_string(1020 + 60 * i) + " 0." +
           std::to_string(10 + i % 80) +
           " -0.25 0.1 25.1 25.3 25.0 2.45 2.51 3.30 0.1 -0.2 0.05 24.9 25.0 25.2 " +
           "2.50 21.5 -3.2 40.1\r\n";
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
