// SPDX-License-Identifier: GPL-3.0-or-later
// The mission window: the archive's logs, the channels to tick, and the trend plot of the
// whole mission (or of the chosen logs), over mission time or UTC, or one channel against
// another. It follows the archive as loads are added to it, by this program or another,
// reading what changed off its thread. What it shows is the mission model's; the window
// draws it and forwards the operator's actions to it. Its controls
// carry their role as objectName (LogFilter, LogTable, Channels, TimeAxis, PlotKind,
// ScatterX, ScatterY, SavePng, SaveSvg, ExportRange, Plot, Note, and the pass summary's).
#pragma once

#include <QComboBox>
#include <QFutureWatcher>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <map>
#include <optional>
#include <tuple>
#include <utility>

#include "core/limits/limits.h"
#include "mission/mission_model.h"
#include "present/format.h"
#include "ui/mission/archive_follower.h"
#include "ui/mission/archive_link.h"
#include "ui/mission/channel_list.h"
#include "ui/mission/log_table.h"
#include "ui/mission/pass_summary_panel.h"
#include "ui/mission/trend_plot.h"

namespace teska::ui::mission {

// What the window asks of the desktop; tests answer instead of a person.
struct MissionHooks {
  // A save dialog: the chosen path, or empty when cancelled.
  std::function<QString(const QString& title, const QString& suggestedName, const QString& filter)>
      ChooseSaveFile;
  std::function<void(const QString& title, const QString& text)> ShowError;
};

class MissionWindow : public QWidget {
  Q_OBJECT

 public:
  MissionWindow(ArchiveLink& archive, NumberStyle style, MissionHooks hooks = {}, QWidget* parent = nullptr);
  ~MissionWindow() override;

  // Reads the archive's logs again and every shown channel's new frames, off the window's
  // thread; the plot shows them once they are read.
  void FollowArchive();
  // What follows the archive for the window.
  ArchiveFollower& Follower() { return follower_; }
  // The log table has been filled from the archive (it is read off the window's thread).
  bool LogsRead() const { return logsRead_; }
  // The limits the plot draws its channels against: this machine's limits file, which the
  // main window keeps (none: the plot draws no limits). The plot is drawn again with them.
  void SetLimits(limits::LimitSet limits);
  // Fits the window to the free area of the screen that beside (or, without one, the window)
  // stands on, beside that window where there is room for it.
  void PlaceOnScreen(const QWidget* beside);

 signals:
  // Told after each change of what the plot shows.
  void PlotChanged();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Build();
  void KeepFrameOnScreen();
  QWidget* BuildLogPanel();
  QWidget* BuildChannelPanel();
  void NameControls();
  void ReadLogs();
  void ReadPassSummary();
  void PassSummaryArrived();
  void ExportPassSummary();
  void LogsArrived();
  void LogSelectionChanged();
  void ChannelToggled(int channel, bool ticked);
  void PlotKindChanged();
  void ScatterChannelChanged();
  void FillScatterY();
  void TimeAxisChanged();
  std::optional<QString> TellConflict(FrameKind kind, archive::BootId boot, double missionTime);
  void Redraw(bool keepView);
  void FollowedArchiveRead();
  PlotSeries SeriesOf(const teska::mission::PlacedChannel& placed);
  QColor ColourOf(int channel);
  void TellReadFailure(const teska::mission::ReadFailure& failure);
  void SaveThroughDialog(PlotImage kind);
  void ExportThroughDialog();
  void Tell(const QString& text);
  void DescribePlot();
  QString ShownRangeText() const;
  QString PictureTitle() const;

  ArchiveLink& archive_;
  NumberStyle style_;
  MissionHooks hooks_;
  teska::mission::MissionModel model_;
  ArchiveFollower follower_{model_};
  std::map<int, QColor> colours_;
  // The conflict the read-out last asked of, and what the archive told of it.
  using ConflictAsked = std::tuple<FrameKind, archive::BootId, double>;
  std::optional<std::pair<ConflictAsked, std::optional<QString>>> toldConflict_;
  bool logsRead_ = false;
  // Looks for the window manager's frame once shown, to keep it on the screen.
  QTimer frameWatch_;
  int frameLooks_ = 0;
  bool readAgain_ = false;  // the archive changed while its logs were being read
  QFutureWatcher<teska::mission::LogReading> logReader_;
  QFutureWatcher<teska::mission::PassSummaryReading> summaryReader_;
  bool summaryAgain_ = false;  // the choice or the archive changed while the summary was read
  // The logs chosen in the table, in ascending order: every one of them too, which the
  // model takes as the whole mission, is a pass to summarise.
  std::vector<archive::LogId> summaryLogs_;

  QLineEdit* logFilter_ = nullptr;
  QTableView* logTable_ = nullptr;
  LogTableModel* logs_ = nullptr;
  QSortFilterProxyModel* logView_ = nullptr;
  PassSummaryPanel* summary_ = nullptr;
  ChannelList* channels_ = nullptr;
  QComboBox* timeAxis_ = nullptr;
  QComboBox* plotKind_ = nullptr;
  QComboBox* scatterX_ = nullptr;
  QComboBox* scatterY_ = nullptr;
  QPushButton* savePng_ = nullptr;
  QPushButton* saveSvg_ = nullptr;
  QPushButton* exportRange_ = nullptr;
  TrendPlot* plot_ = nullptr;
  QLabel* note_ = nullptr;
};

}  // namespace teska::ui::mission
