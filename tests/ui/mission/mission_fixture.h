// SPDX-License-Identifier: GPL-3.0-or-later
// A real archive file of a few passes in a private temp folder, and a mission window on it
// whose save dialog and message box the test answers, its controls found by objectName.
#pragma once

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTableView>
#include <QTemporaryDir>
#include <memory>
#include <string>

#include "support/example_frames.h"
#include "support/find_control.h"
#include "ui/mission/archive_link.h"
#include "ui/mission/channel_list.h"
#include "ui/mission/mission_window.h"
#include "ui/mission/trend_plot.h"

namespace teska::ui::mission::test {

// The mission window's controls, found by the roles they carry as objectName.
struct MissionControls {
  explicit MissionControls(const QWidget& window);

  QLineEdit* LogFilter;
  QTableView* LogTable;
  ChannelList* Channels;
  QComboBox* TimeAxis;
  QComboBox* PlotKind;
  QComboBox* ScatterX;
  QComboBox* ScatterY;
  QPushButton* SavePng;
  QPushButton* SaveSvg;
  QPushButton* ExportRange;
  TrendPlot* Plot;
  QLabel* Note;

  // The logs the table shows.
  int LogRows() const { return LogTable->model()->rowCount(); }
};

// A receiver's log of one pass: frames first..last, each a SYST frame (mission time
// 1000 + 60 i, battery voltage rising with i, battery current falling) and a MEMS frame 20 s
// later, each line stamped from clock seconds after 2026-12-13 09:00 UTC (none when clock < 0).
std::string PassLog(int first, int last, int clock);

// A number as a limits file writes it: exactly, and with a full stop whatever the locale (the
// application takes the locale of its environment, and printf's %g with it).
std::string TomlNumber(double value);
// Mission time of SYST frame i, and its UTC second.
double SystTime(int i);

// Whether this process holds a lock on the file, as another process finds: a process never
// sees its own locks, so a child asks. The archive's locks are POSIX record locks, which a
// process loses on a file as soon as it closes any descriptor of that file.
bool LockedByThisProcess(const QString& path);

struct MissionFixture {
  // An archive of passes of ten frames an hour apart: 0..9, 60..69, 120..129.
  MissionFixture();

  // Writes a log into the temp folder and returns its path.
  QString WriteLog(const QString& name, const std::string& text) const;
  // Imports a log into the archive through a connection of its own, as another program would.
  void ImportElsewhere(const QString& log) const;
  QString Path(const QString& name) const { return QDir(dir.path()).filePath(name); }
  // Opens the mission window (shown, so that the plot has its size) and waits for its logs.
  MissionWindow& OpenWindow(const NumberStyle& style = {"."});

  QTemporaryDir dir;
  QString archiveName;
  ArchiveLink link{QStringLiteral("alpha")};
  QString nextSaveFile;
  QStringList saveRequests;  // "title|suggested name|filter"
  QStringList errors;        // "title|text"
  std::unique_ptr<MissionWindow> window;
};

}  // namespace teska::ui::mission::test
