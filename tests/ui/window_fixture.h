// SPDX-License-Identifier: GPL-3.0-or-later
// A fresh main window per test, in a private temp folder, with the desktop
// hooks (open dialog, message box, program end, the archive items' dialogs and the archive
// remembered between runs) answered by the test.
#pragma once

#include <QDir>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <array>
#include <memory>
#include <string>

#include "support/example_frames.h"
#include "support/find_control.h"
#include "ui/chart/channel_chart.h"
#include "ui/window/main_window.h"

namespace teska::ui::test {

// "SYST ..." with the mission time 725 + i and light sensor 1 at 500 + i; other values as the example frame.
std::string SystLine(int i);
// "MEMS ..." with the mission time 3600 + i and the X gyro temperature 25.1 + i / 10.
std::string MemsLine(int i);
// syst SYST lines then mems MEMS lines, CR LF after each.
std::string FrameText(int syst, int mems);

// The number style a window test assumes, whatever the machine's locale: a full stop.
inline const RegionalStyle FullStop{NumberStyle{"."}, {}};

// The window's controls, found by the form names they carry as objectName, as automation
// finds them.
struct FormControls {
  explicit FormControls(QWidget& window);

  QScrollArea* ClientScroller;
  QWidget* ClientArea;
  QFrame* Line1;
  QPlainTextEdit* Text3;
  QPushButton* Command1;
  QLabel* Image1;
  QLineEdit* Text6;
  QGroupBox* Frame1;
  QGroupBox* Frame2;
  QGroupBox* Frame3;
  QLineEdit* Text7;
  QLineEdit* GoToFrame;
  QLineEdit* Text2;
  FrameScrollBar* HScroll1;
  QLineEdit* Text4;
  QLabel* Label4;
  QLineEdit* Text5;
  ChannelChart* MSChart1;
  std::array<QRadioButton*, ChannelCount> Option1{};
  std::array<QLabel*, ChannelCount> Label1{};
  std::array<QLineEdit*, ChannelCount> Text1{};
  std::array<QLabel*, ChannelCount> Label2{};
  QMenu* MnuFile;
  QAction* MenuFileOpen;
  QAction* MenuFileFollow;
  QAction* MenuFileExit;
  QAction* MnuInfo;
};

using testing::Find;

struct WindowFixture {
  // A window writing numbers in style (the tests' own full stop unless a case says otherwise),
  // started with rememberedArchive as the archive of the last run (none: no archive) and
  // rememberedStationName as the station name set in an earlier run (none: the host name), and
  // machineLimits as this machine's limits file (none: no limits).
  explicit WindowFixture(const RegionalStyle& style = FullStop, QString rememberedArchive = {},
                         QString rememberedStationName = {}, QString machineLimits = {});

  // Writes text into the temp folder and returns its full path.
  QString WriteFile(const QString& name, const std::string& text) const;
  QString Path(const QString& name) const { return QDir(dir.path()).filePath(name); }
  // File/Open answered with path (empty: cancelled).
  void OpenThroughMenu(const QString& path);
  // Replaces the paste box's text in one change, as one paste does.
  void Paste(const std::string& text);
  bool Highlighted(int channel) const;
  int SelectedButtons() const;
  // The archive items of the File menu.
  mission::ArchiveMenu& Archive() const { return window->Archive(); }
  // File/Limits... answered with path (empty: cancelled).
  void ChooseLimits(const QString& path);
  // File/Open Archive... answered with name; File/Connect to Server... with address.
  void OpenArchive(const QString& name);
  void ConnectToServer(const QString& address);
  // The whole status line: an elided text keeps it as its tooltip.
  QString Status() const;

  QTemporaryDir dir;
  QString nextChosenFile;
  QString nextChartFile;          // the save dialog's answer for a picture of the chart
  QStringList chartFileRequests;  // "suggested name|filter" of every save dialog
  QStringList errors;             // "title|text" of every message box
  int endRequests = 0;
  QString remembered;          // the archive kept for the next run
  QString rememberedStation;   // the station name kept for the next run
  QStringList questions;       // "title|text" of every question the archive items asked
  bool nextAnswer = false;     // their answer: yes or no
  QString nextArchive;         // the archive dialog's answer
  int archiveRequests = 0;     // how often it was asked
  QString nextServer;          // the server address typed
  QStringList serverRequests;  // the address each request offered
  QString rememberedLimits;    // this machine's limits file, kept for the next run
  QString nextLimitsFile;      // the limits dialog's answer
  int limitsRequests = 0;      // how often it was asked
  QString rememberedReceiver;  // the receiver's address kept for the next run
  // Where the receiver's station logs go: a folder of the test's own.
  QString ReceiverLogFolder() const { return Path(QStringLiteral("station-logs")); }
  std::unique_ptr<MainWindow> window;
  FormControls ui;
};

}  // namespace teska::ui::test
