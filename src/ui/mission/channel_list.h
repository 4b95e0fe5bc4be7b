// SPDX-License-Identifier: GPL-3.0-or-later
// The channels a trend can show: the 40 of the channel table that carry values, in two
// groups (SYST, MEMS), each with its unit and a box to tick.
#pragma once

#include <QTreeWidget>
#include <vector>

namespace teska::ui::mission {

class ChannelList : public QTreeWidget {
  Q_OBJECT

 public:
  explicit ChannelList(QWidget* parent = nullptr);

  // The ticked channels, in the order they were ticked.
  const std::vector<int>& Ticked() const { return ticked_; }
  // Ticks or unticks a channel as the operator would, telling Toggled.
  void SetTicked(int channel, bool ticked);
  // The same without telling anyone: for a tick the window refuses.
  void Untick(int channel);
  QTreeWidgetItem* ItemOf(int channel) const;
  // The channels listed, in channel order.
  std::vector<int> Channels() const;

 signals:
  void Toggled(int channel, bool ticked);

 private:
  void ItemChanged(QTreeWidgetItem* item);

  std::vector<int> ticked_;
  bool quiet_ = false;
};

// A channel's name without its padding, and its unit ("" for none).
QString ChannelName(int channel);
QString ChannelUnit(int channel);
// "Battery Voltage (V), SYST channel 18".
QString ChannelDescription(int channel);

}  // namespace teska::ui::mission
