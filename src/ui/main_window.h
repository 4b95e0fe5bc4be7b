// SPDX-License-Identifier: GPL-3.0-or-later
// Form1, the main window: the controls under their form names, built from the
// layout table, and the handlers of the operator's actions.
#pragma once

#include <QAction>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/io_failure.h"
#include "core/records.h"
#include "present/frame_view.h"
#include "present/output_files.h"
#include "present/regional_style.h"
#include "ui/about_window.h"
#include "ui/channel_chart.h"
#include "ui/channel_options.h"
#include "ui/frame_navigation.h"
#include "ui/frame_scroll_bar.h"
#include "ui/layout_table.h"
#include "ui/log_following.h"
#include "ui/mission/archive_menu.h"
#include "ui/program_folder.h"
#include "ui/status_line.h"

namespace teska::ui {

// What the window asks of the desktop; tests answer instead of a person.
struct WindowHooks {
  // The open dialog: the chosen full path, or empty when cancelled.
  std::function<QString()> ChooseLogFile;
  std::function<void(const QString& title, const QString& text)> ShowError;
  // Ends the program at once, closing every window without asking.
  std::function<void()> EndProgram;
  // The save dialog for a picture of the chart: the chosen path, or empty when cancelled.
  std::function<QString(const QString& suggestedName, const QString& filter)> ChooseChartFile;
  // The mission archive's dialogs and the memory of the last archive between runs.
  mission::ArchiveHooks Archive;
};

class Form1 : public QMainWindow, private FrameDisplay {
  Q_OBJECT

 public:
  // regional: the operator's number style, read once by the caller; a problem reading it is told
  // in the status line at start.
  Form1(ProgramFolder folder, const RegionalStyle& regional, WindowHooks hooks = {},
        QWidget* parent = nullptr);
  ~Form1() override;

  // The handlers, public because FinishLoad calls Option1_Click and tests drive them.
  void OpenLogFile();
  // File/Open's road after the dialog, also taken by a path on the command line and a dropped file.
  void OpenLogPath(const QString& path);
  void FinishLoad();
  void Option1_Click(int Index);
  void StepFrame();
  void InitChannels();
  void DrawChannelChart(int channel);
  int SelectedChannel() const { return Option1.SelectedChannel(); }

  const LoadState& State() const { return state_; }
  const std::string& ProgramDirectory() const { return programDir_; }
  // The following of the current log, active while Follow Log is on and a log is loaded.
  const LogFollowing& Following() const { return *following_; }
  LogFollowing& Following() { return *following_; }
  // The About window while it is open.
  Form2* AboutWindow() const { return form2_; }
  // The archive items of the File menu, the archive they add to and the mission window.
  mission::ArchiveMenu& Archive() const { return *archiveMenu_; }
  // A line on what the archive did, after the status line's own text until the next load.
  void ShowArchiveNote(const QString& note);
  // Every control built from the layout table, with the row it was built from.
  const std::vector<std::pair<const LayoutRow*, QWidget*>>& Controls() const { return controls_; }
  int Pixels(int twips) const;
  // Sizes and places the window for a screen's free area: whole and centred when it
  // fits, otherwise filling the area from its top-left with the client area scrolling.
  void FitToScreen(const QRect& available);

  // Controls, under their form names.
  // The client area keeps its fixed size inside a scroll area, which scrolls only
  // on a screen too small for the window.
  QScrollArea* ClientScroller = nullptr;
  QWidget* ClientArea = nullptr;
  QFrame* Line1 = nullptr;
  QPlainTextEdit* Text3 = nullptr;
  QPushButton* Command1 = nullptr;
  QLabel* Image1 = nullptr;
  QLineEdit* Text6 = nullptr;
  QGroupBox* Frame1 = nullptr;
  QGroupBox* Frame2 = nullptr;
  QGroupBox* Frame3 = nullptr;
  QLineEdit* Text7 = nullptr;
  QLineEdit* GoToFrame = nullptr;
  FrameNavigation* Navigation = nullptr;
  QLineEdit* Text2 = nullptr;
  FrameScrollBar* HScroll1 = nullptr;
  QLineEdit* Text4 = nullptr;
  QLabel* Label4 = nullptr;
  QLineEdit* Text5 = nullptr;
  ChannelChart* MSChart1 = nullptr;
  ChannelOptions Option1;
  std::array<QLabel*, ChannelCount> Label1{};
  std::array<QLineEdit*, ChannelCount> Text1{};
  std::array<QLabel*, ChannelCount> Label2{};
  QMenu* MnuFile = nullptr;
  QAction* MenuFileOpen = nullptr;
  QAction* MenuFileFollow = nullptr;
  QAction* MenuFileExit = nullptr;
  QAction* MnuInfo = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void changeEvent(QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // Building (main_window.cpp).
  void BuildControls();
  QWidget* CreateControl(const LayoutRow& entry, QWidget* parent);
  void BindControl(const LayoutRow& entry, QWidget* widget);
  QWidget* ContainerWidget(Container container) const;
  void DecorateControls();
  void DecorateChannel(int k);
  void BuildMenus();
  void FixWindowSize();
  QMargins FrameBorders() const;
  void FitAgainOnceFramed();
  void ShowAboutWindow();
  void FillDefaultHooks();

  // Control logic (window_logic.cpp).
  void Text3_Change();
  void SelectChannel(int Index);
  void HighlightChannel(int Index);
  void ShowFrame(bool syst, int position);
  void ShowFrameOrNone(bool syst, int position);
  QString DamageNote(bool syst, int position) const;
  void ShowStatus(const std::vector<IoFailure>& failures);
  void SetBusyPointer(bool busy);
  void EmptyBoxesOfKind(bool syst);
  QString CountSummary() const;
  void ShowRawLine(const std::string& line);
  void PutView(const FrameView& view, int firstChannel, int endChannel, QLineEdit& elapsedBox);
  void PutSystView(const FrameView& view) override;
  void PutMemsView(const FrameView& view) override;
  void ShowCounts();

  // Following the log (window_following.cpp).
  void BuildFollowing();
  void FollowLog_Toggled(bool on);
  void FollowTheLoadedLog();
  void StopFollowing();
  void ShowFollowedUpdate(const FollowUpdate& update);
  void ShowGrownTables(bool restarted);
  void ShowNewestOfOtherKind(bool selectedSyst);
  QString FollowedStatus(const QString& file, const FollowUpdate& update, const QString& time);

  LoadState state_;
  // The export texts, kept from one frame step to the next.
  ExportCache exports_;
  std::string programDir_;
  WindowHooks hooks_;
  // The operator's regional decimal separator, chosen once for every number the window writes.
  NumberStyle numberStyle_;
  double dotsPerInch_ = 96.0;
  // What Text7 shows while no failure is to be reported.
  QString status_;
  // Failures of the load that the next frame shown reports together with its own.
  std::vector<IoFailure> pendingFailures_;
  // Which values the shown frame of the selected kind lacks, in front of the status line.
  QString damageNote_;
  // The log of the current load while it came from File/Open; empty for pasted text.
  QString loadedLog_;
  LogFollowing* following_ = nullptr;
  mission::ArchiveMenu* archiveMenu_ = nullptr;
  QString archiveNote_;
  // The log followed now has been read from its start once, as following began.
  bool followedFromStart_ = false;
  bool busy_ = false;
  // The frame borders the window was last fitted with; a window manager reports them
  // only once the window is on screen, which asks for a second fit.
  std::optional<QMargins> fittedFrame_;
  QPointer<Form2> form2_;
  std::vector<std::pair<const LayoutRow*, QWidget*>> controls_;
};

}  // namespace teska::ui
