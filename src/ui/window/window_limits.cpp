// SPDX-License-Identifier: GPL-3.0-or-later
// Limits in the main window: the File menu's limits items, each value box's colour, tag,
// tooltip and description against the limits, the chart's limit lines, and the alarm
// list of the load, which goes to an excursion's first frame on a double click.
#include "present/limit_notes.h"
#include "ui/accessibility/accessible_names.h"
#include "ui/chart/channel_chart.h"
#include "ui/limits/alarm_list.h"
#include "ui/limits/limit_style.h"
#include "ui/limits/value_mark.h"
#include "ui/style/window_style.h"
#include "ui/window/main_window.h"

namespace teska::ui {

AlarmList* MainWindow::Alarms() const {
  return alarmList_;
}

// The items go before Exit; the limits remembered from the last run apply at start.
void MainWindow::BuildLimits() {
  valueStates_.fill(limits::ValueState::NoValue);
  for (int k = 0; k < ChannelCount; ++k)
    valueMarks_[static_cast<std::size_t>(k)] =
        new ValueMark(*controls_.valueBoxes[static_cast<std::size_t>(k)]);
  limitsMenu_ =
      new LimitsMenu(*controls_.fileMenu, controls_.exitItem, hooks_.Limits, hooks_.ShowError, this);
  connect(limitsMenu_, &LimitsMenu::LimitsChanged, this, &MainWindow::ApplyLimits);
  connect(limitsMenu_, &LimitsMenu::AlarmListAsked, this, &MainWindow::ShowAlarmList);
}

// Other limits, or none: the load is counted afresh, and every box, the chart, the
// list and the mission window show what the new limits say. No file is written.
void MainWindow::ApplyLimits() {
  alarms_.SetLimits(limitsMenu_->Limits());
  archiveMenu_->SetLimits(limitsMenu_->Limits());
  CountAlarms();
  ReshowPanels();
  const int channel = SelectedChannel();
  const limits::ChannelLimits* channelLimits = limitsMenu_->Limits().Of(channel);
  controls_.chart->SetLimits(channelLimits ? std::optional(*channelLimits) : std::nullopt);
  DescribeChart(*controls_.chart, state_.Channels[static_cast<std::size_t>(channel)], channel, numberStyle_);
}

// Both panels' boxes again, for the frames they show, texts, tooltips and all.
void MainWindow::ReshowPanels() {
  for (const FrameKind kind : {FrameKind::Syst, FrameKind::Mems}) {
    const long long frame = shownFrames_[KindIndex(kind)];
    if (frame > 0) {
      PutPanel(kind == FrameKind::Syst ? BuildSystView(state_, frame, numberStyle_)
                                       : BuildMemsView(state_, frame, numberStyle_),
               kind);
    } else {
      ShowValueStates(kind, 0);
    }
  }
}

// The state of each value of the kind's frame (0: none shown) against the limits in use.
void MainWindow::ShowValueStates(FrameKind kind, long long frame) {
  shownFrames_[KindIndex(kind)] = frame;
  const TelemetryRecord& record = state_.Records(kind)(frame);
  for (int k = FirstChannelOf(kind); k < EndChannelOf(kind); ++k) {
    const auto i = static_cast<std::size_t>(k);
    const limits::ValueState was = valueStates_[i];
    valueStates_[i] = frame > 0 ? limitsMenu_->Limits().StateOf(k, record) : limits::ValueState::NoValue;
    if (valueStates_[i] != was) PaintValueBox(k);
    DescribeValueBox(*controls_.valueBoxes[i], state_.Channels[i], k, LimitNoteOf(k));
  }
}

// A value out of limits takes its limit's colour, whatever else the box would show (the
// highlight, a failed sensor's grey); the selected box then shows the highlight as a frame.
void MainWindow::PaintValueBox(int channel) {
  const auto i = static_cast<std::size_t>(channel);
  const bool selected = channel == highlighted_;
  const std::optional<QColor> limit = LimitColour(valueStates_[i]);
  const bool failed = state_.Channels[i].SensorFailed;
  SetBackground(controls_.valueBoxes[i], limit ? *limit : failed ? FormGrey : selected ? PaleYellow : White);
  valueMarks_[i]->Show(valueStates_[i], selected);
}

// "CRITICAL HIGH: above the critical limit 8.5 V" while the box's value is out of limits.
QString MainWindow::LimitNoteOf(int channel) const {
  const auto i = static_cast<std::size_t>(channel);
  const limits::ChannelLimits* channelLimits = limitsMenu_->Limits().Of(channel);
  if (channelLimits == nullptr) return {};
  return QString::fromStdString(
      LimitNote(valueStates_[i], *channelLimits, state_.Channels[i].Unit, numberStyle_));
}

// The load's excursions brought up to its tables, and the list shown again while it is open.
void MainWindow::CountAlarms() {
  alarms_.Follow(state_);
  if (alarmList_) alarmList_->Show(alarms_.Excursions(), limitsMenu_->File());
}

// A window of its own, as the mission window is: the main window keeps its size.
void MainWindow::ShowAlarmList() {
  if (!alarmList_) {
    alarmList_ = new AlarmList(numberStyle_);
    alarmList_->setAttribute(Qt::WA_DeleteOnClose);
    alarmList_->setWindowIcon(SatelliteIcon());
    connect(alarmList_, &AlarmList::FrameChosen, this, &MainWindow::GoToExcursion);
  }
  alarmList_->Show(alarms_.Excursions(), limitsMenu_->File());
  alarmList_->show();
  alarmList_->raise();
  alarmList_->activateWindow();
}

// The excursion's channel chosen, as a click on its button does, and its kind's frame
// scroll bar stepped to the frame.
void MainWindow::GoToExcursion(int channel, int frame) {
  if (channel != SelectedChannel()) SelectChannel(channel);
  controls_.frameBar->SetPosition(frame);
  raise();
  activateWindow();
}

}  // namespace teska::ui
