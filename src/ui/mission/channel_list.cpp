// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/mission/channel_list.h"

#include <QHeaderView>
#include <algorithm>

#include "core/records.h"

namespace teska::ui::mission {
namespace {

// Each channel item holds its channel index under this role; group items never set it.
constexpr int ChannelRole = Qt::UserRole + 1;

// A channel that carries no value on the satellite is not offered.
bool CarriesValues(int channel) {
  // A channel is dropped by its table name rather than by a flag, so renaming that entry in the
  // table would bring it into the list.
  return ChannelName(channel) != QStringLiteral("not used");
}

}  // namespace

QString ChannelName(int channel) {
  // No range check: channel must be a valid index into FixedChannels.
  return QString::fromStdString(FixedChannels()[static_cast<std::size_t>(channel)].Name).trimmed();
}

QString ChannelUnit(int channel) {
  return QString::fromStdString(FixedChannels()[static_cast<std::size_t>(channel)].Unit);
}

QString ChannelDescription(int channel) {
  const QString unit = ChannelUnit(channel).isEmpty() ? QStringLiteral("no unit") : ChannelUnit(channel);
  // The three strings fill %1 to %3 in one call, and the later arg() with an int fills %4, the
  // lowest place left.
  return QStringLiteral("%1 (%2), %3 channel %4")
      .arg(ChannelName(channel), unit,
           FixedChannels()[static_cast<std::size_t>(channel)].Kind == FrameKind::Syst
               ? QStringLiteral("SYST")
               : QStringLiteral("MEMS"))
      .arg(channel);
}

ChannelList::ChannelList(QWidget* parent) : QTreeWidget(parent) {
  setColumnCount(2);
  setHeaderLabels({QStringLiteral("Channel"), QStringLiteral("Unit")});
  header()->setStretchLastSection(false);
  header()->setSectionResizeMode(0, QHeaderView::Stretch);
  header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  setRootIsDecorated(true);
  setUniformRowHeights(true);
  // Group rows are only enabled, so they cannot be selected or ticked. Their children follow
  // channel order within each kind, and unused channels are skipped.
  for (const FrameKind kind : {FrameKind::Syst, FrameKind::Mems}) {
    const QString title = kind == FrameKind::Syst ? QStringLiteral("SYST") : QStringLiteral("MEMS");
    auto* group = new QTreeWidgetItem(this, {title});
    group->setFlags(Qt::ItemIsEnabled);
    group->setData(0, Qt::AccessibleTextRole, QStringLiteral("%1 channels").arg(title));
    for (int channel = FirstChannelOf(kind); channel < EndChannelOf(kind); ++channel) {
      if (!CarriesValues(channel)) continue;
      auto* item = new QTreeWidgetItem(group, {ChannelName(channel), ChannelUnit(channel)});
      item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
      // This runs before itemChanged is connected below, so building the list emits no Toggled.
      item->setCheckState(0, Qt::Unchecked);
      item->setData(0, ChannelRole, channel);
      item->setData(0, Qt::AccessibleTextRole, ChannelDescription(channel));
      item->setToolTip(0, ChannelDescription(channel));
    }
  }
  expandAll();
  connect(this, &QTreeWidget::itemChanged, this, &ChannelList::ItemChanged);
  // Space ticks the current channel, as it does a check box.
  connect(this, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
    // Groups are not checkable, so activating one does nothing. A channel's new state reaches
    // Toggled through itemChanged.
    if (item->flags() & Qt::ItemIsUserCheckable)
      item->setCheckState(0, item->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
  });
}

// Linear search over both groups. It returns nullptr for a channel that is not listed, and
// SetTicked then does nothing.
QTreeWidgetItem* ChannelList::ItemOf(int channel) const {
  for (int g = 0; g < topLevelItemCount(); ++g) {
    QTreeWidgetItem* group = topLevelItem(g);
    for (int i = 0; i < group->childCount(); ++i) {
      if (group->child(i)->data(0, ChannelRole).toInt() == channel) return group->child(i);
    }
  }
  return nullptr;
}

std::vector<int> ChannelList::Channels() const {
  std::vector<int> channels;
  for (int g = 0; g < topLevelItemCount(); ++g) {
    // All SYST channels come before all MEMS channels, each group in ascending order.
    for (int i = 0; i < topLevelItem(g)->childCount(); ++i)
      channels.push_back(topLevelItem(g)->child(i)->data(0, ChannelRole).toInt());
  }
  return channels;
}

void ChannelList::SetTicked(int channel, bool ticked) {
  if (QTreeWidgetItem* item = ItemOf(channel)) item->setCheckState(0, ticked ? Qt::Checked : Qt::Unchecked);
}

void ChannelList::Untick(int channel) {
  // quiet_ makes ItemChanged ignore the itemChanged signal that setCheckState raises. ticked_ is
  // therefore updated here directly, and Toggled is not emitted.
  quiet_ = true;
  SetTicked(channel, false);
  std::erase(ticked_, channel);
  quiet_ = false;
}

void ChannelList::ItemChanged(QTreeWidgetItem* item) {
  if (quiet_ || !(item->flags() & Qt::ItemIsUserCheckable)) return;
  const int channel = item->data(0, ChannelRole).toInt();
  const bool ticked = item->checkState(0) == Qt::Checked;
  // itemChanged also fires for changes other than the tick. Comparing with ticked_ emits Toggled
  // only for a real change, keeps each channel in the list at most once, and appends new ticks at
  // the end so that tick order is kept.
  const bool was = std::find(ticked_.begin(), ticked_.end(), channel) != ticked_.end();
  if (ticked == was) return;
  if (ticked) {
    ticked_.push_back(channel);
  } else {
    std::erase(ticked_, channel);
  }
  emit Toggled(channel, ticked);
}

}  // namespace teska::ui::mission
