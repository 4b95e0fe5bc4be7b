// SPDX-License-Identifier: GPL-3.0-or-later
// The mission window: the archive's logs, the channels to tick, and the trend plot of the
// whole mission (or of the chosen logs), over mission time or UTC, or one channel against
// another. It follows the archive as loads are added to it.
#pragma once

#include <QComboBox>
#include <QFutureWatcher>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QWidget>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <variant>

#include "archive/mission_series.h"
#include "present/format.h"
#include "ui/mission/archive_link.h"
#include "ui/mission/channel_list.h"
#include "ui/mission/log_table.h"
#include "ui/mission/trend_plot.h"

namespace teska::ui::mission {

// The archive's logs as read off the window's thread, or why they could not be.
struct LogReading {
  std::vector<archive::LogSummary> Logs;
  QString Failure;
};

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
  // Units a trend shows at once: one value axis on each side.
  static constexpr int MostUnits = 2;

  MissionWindow(ArchiveLink& archive, NumberStyle style, MissionHooks hooks = {}, QWidget* parent = nullptr);
  ~MissionWindow() override;

  // Reads the archive's logs again and every shown channel's new frames.
  void FollowArchive();
  // The log table has been filled from the archive (it is read off the window's thread).
  bool LogsRead() const { return logsRead_; }

  // Controls, for the operator and for tests.
  QLineEdit* LogFilter() const { return logFilter_; }
  QTableView* LogTable() const { return logTable_; }
  const LogTableModel& Logs() const { return *logs_; }
  ChannelList* Channels() const { return channels_; }
  QComboBox* TimeAxis() const { return timeAxis_; }
  QComboBox* PlotKind() const { return plotKind_; }
  QComboBox* ScatterX() const { return scatterX_; }
  QComboBox* ScatterY() const { return scatterY_; }
  QPushButton* SavePng() const { return savePng_; }
  QPushButton* SaveSvg() const { return saveSvg_; }
  QPushButton* ExportRange() const { return exportRange_; }
  TrendPlot* Plot() const { return plot_; }
  QLabel* Note() const { return note_; }

  // Writes the shown range of the ticked channels (one file per kind, named after path
  // with "_syst" or "_mems" before its extension when both kinds are ticked); the files
  // written, or the failure.
  std::variant<QStringList, QString> ExportShownRange(const QString& path);

 signals:
  // Told after each change of what the plot shows.
  void PlotChanged();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void Build();
  QWidget* BuildLogPanel();
  QWidget* BuildChannelPanel();
  void NameControls();
  void ReadLogs();
  void LogsArrived();
  void LogSelectionChanged();
  void ChannelToggled(int channel, bool ticked);
  void PlotKindChanged();
  void ScatterChannelChanged();
  void FillScatterY();
  void TimeAxisChanged();
  // Brings the frames each kind shows up to date, and draws.
  void Replace(bool keepView);
  void Redraw(bool keepView);
  std::shared_ptr<const PlacedFrames> Placed(FrameKind kind, trend::TimeScale scale);
  PlotSeries SeriesOf(int channel, std::shared_ptr<const PlacedFrames> frames);
  const std::vector<std::uint8_t>& KeptFrames(FrameKind kind);
  bool ReadChannel(int channel);
  void ForgetUnshown();
  std::vector<int> ShownChannels() const;
  QColor ColourOf(int channel);
  void SaveThroughDialog(PlotImage kind);
  void ExportThroughDialog();
  void Tell(const QString& text);
  void DescribePlot();
  trend::TimeScale Scale() const;

  ArchiveLink& archive_;
  NumberStyle style_;
  MissionHooks hooks_;
  archive::MissionSeries series_;
  // Logs chosen in the table (none: the whole mission), and the frames of each kind they hold.
  std::vector<archive::LogId> chosenLogs_;
  std::array<std::optional<std::vector<std::uint8_t>>, 2> kept_;
  // The frames of each kind on each scale, made again when they or the choice change.
  std::map<std::pair<int, int>, std::shared_ptr<const PlacedFrames>> placed_;
  std::map<int, QColor> colours_;
  bool logsRead_ = false;
  bool readAgain_ = false;  // the archive changed while its logs were being read
  QFutureWatcher<LogReading> logReader_;

  QLineEdit* logFilter_ = nullptr;
  QTableView* logTable_ = nullptr;
  LogTableModel* logs_ = nullptr;
  QSortFilterProxyModel* logView_ = nullptr;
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
