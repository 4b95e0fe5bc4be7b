// SPDX-License-Identifier: GPL-3.0-or-later
// The main window: its controls, built from the layout table and named by role, and
// the handlers of the operator's actions, which drive the frame session.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/io_failure.h"
#include "core/log_follower.h"
#include "core/records.h"
#include "present/frame_session.h"
#include "present/frame_view.h"
#include "present/regional_style.h"
#include "ui/form/window_controls.h"
#include "ui/mission/archive_menu.h"
#include "ui/receiver/receiver_menu.h"
#include "ui/start/program_folder.h"
#include "ui/window/channel_options.h"

namespace teska::ui {

class AboutWindow;
class FollowedLog;
struct LayoutRow;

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
  // The receiver's address remembered between runs, and where its station logs go.
  ReceiverHooks Receiver;
};

class MainWindow : public QMainWindow, private FrameDisplay {
  Q_OBJECT

 public:
  // regional: the operator's number style, read once by the caller; a problem reading it is told
  // in the status line at start.
  MainWindow(ProgramFolder folder, const RegionalStyle& regional, WindowHooks hooks = {},
             QWidget* parent = nullptr);
  ~MainWindow() override;

  // File/Open's road after the dialog, also taken by a path on the command line and a dropped file.
  void OpenLogPath(const QString& path);

  int SelectedChannel() const { return options_.SelectedChannel(); }
  const LoadState& State() const { return state_; }
  // The following of the current log, active while Follow Log is on and a log is loaded.
  const FollowedLog& Following() const { return *following_; }
  FollowedLog& Following() { return *following_; }
  // The About window while it is open.
  AboutWindow* About() const;
  // The archive items of the File menu, the archive they add to and the mission window.
  mission::ArchiveMenu& Archive() const { return *archiveMenu_; }
  // The receiver items of the File menu and the receiver they drive.
  ReceiverMenu& Receiving() const { return *receiverMenu_; }
  int Pixels(int twips) const;

 signals:
  // A frame was shown at position, by a step, a channel chosen, a load or a followed update.
  void FrameShown(int position);

 protected:
  void showEvent(QShowEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void changeEvent(QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // Building (main_window.cpp).
  void BuildControls();
  QWidget* ContainerWidget(const LayoutRow& row) const;
  void DecorateControls();
  void DecorateChannel(int k);
  void BuildMenus();
  void FixWindowSize();
  QMargins FrameBorders() const;
  // Sizes and places the window for a screen's free area: whole and centred when it
  // fits, otherwise filling the area from its top-left with the client area scrolling.
  void FitToScreen(const QRect& available);
  void FitAgainOnceFramed();
  void ShowAboutWindow();
  void FillDefaultHooks();

  // Control logic (control_logic.cpp).
  // Where a load's log comes from: chosen by the operator, or written by the window's receiver.
  enum class LogOrigin { Chosen, Receiver };

  void OpenLogFile();
  void LoadLogPath(const QString& path, LogOrigin origin);
  void PastedTextChanged();
  void InitChannels();
  void FinishLoad();
  void SelectChannel(int channel);
  void StepFrame(int position);
  void HighlightChannel(int channel);
  FrameKind SelectedKind() const;
  void ShowFramePosition();
  void ShowFrameOrNone();
  QString DamageNote() const;
  void ShowStatus(const std::vector<IoFailure>& failures);
  // Shows text as the status line's news, with the notes before and after it.
  void ShowStatusText(const QString& text);
  // Draws the status line again: the shown frame's damage, the receiver, the news, the archive.
  void DrawStatusLine();
  // A line on what the archive did, after the status line's own text until the next load.
  void ShowArchiveNote(const QString& note);
  void SetBusyPointer(bool busy);
  void EmptyBoxesOfKind(FrameKind kind);
  void EmptyPanel(FrameKind kind);
  void ShowOtherPanel();
  QString CountSummary() const;
  void ShowCounts();
  void DrawChannelChart(int channel);
  void MarkShownFrame();
  void ShowRawLine(const std::string& line);
  void PutView(const FrameView& view, FrameKind kind);
  void PutPanel(const FrameView& view, FrameKind kind);
  void PutSystView(const FrameView& view) override;
  void PutMemsView(const FrameView& view) override;

  // Following the log (followed_updates.cpp).
  void BuildFollowing();
  void SwitchFollowing(bool on);
  void FollowTheLoadedLog();
  void StopFollowing();
  void ShowFollowedUpdate(const FollowUpdate& update);
  void ShowGrownTables();

  // Receiving live (receiving.cpp).
  void BuildReceiving();
  void FollowReceiverLog(const QString& path);
  void UpdateReceiverLog();

  LoadState state_;
  std::string programDir_;
  WindowHooks hooks_;
  // The operator's regional decimal separator, chosen once for every number the window writes.
  NumberStyle numberStyle_;
  // Which frame is shown; the frame scroll bar shows its position.
  FrameSession session_;
  double dotsPerInch_ = 96.0;
  WindowControls controls_;
  // The 41 option buttons as one selection across their three containers.
  ChannelOptions options_;
  // What the status line shows while no failure is to be reported.
  QString status_;
  // Failures of the load that the next frame shown reports together with its own.
  std::vector<IoFailure> pendingFailures_;
  // Which values the shown frame of the selected kind lacks, in front of the status line.
  QString damageNote_;
  // The log of the current load while it came from File/Open; empty for pasted text.
  QString loadedLog_;
  FollowedLog* following_ = nullptr;
  mission::ArchiveMenu* archiveMenu_ = nullptr;
  QString archiveNote_;
  ReceiverMenu* receiverMenu_ = nullptr;
  // The news the status line shows now: status_, or the failures that stand in for it.
  QString shownNews_;
  bool busy_ = false;
  // The frame borders the window was last fitted with; a window manager reports them
  // only once the window is on screen, which asks for a second fit.
  std::optional<QMargins> fittedFrame_;
  // Looks at the frame's borders for a while after the first fit: see FitAgainOnceFramed.
  QTimer frameWatch_;
  int frameLooks_ = 0;
  QPointer<AboutWindow> about_;
};

}  // namespace teska::ui
