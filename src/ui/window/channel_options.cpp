// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/window/channel_options.h"

#include <QScopedValueRollback>

namespace teska::ui {

ChannelOptions::ChannelOptions(QObject* parent) : QObject(parent) {
  // Radio buttons in different group boxes exclude each other only through one group.
  group_.setExclusive(true);
  connect(&group_, &QButtonGroup::idClicked, this, &ChannelOptions::Chosen);
  connect(&group_, &QButtonGroup::idPressed, this, [this] { pressing_ = true; });
  connect(&group_, &QButtonGroup::idReleased, this, [this] { pressing_ = false; });
  connect(&group_, &QButtonGroup::idToggled, this, &ChannelOptions::ButtonToggled);
}

// The toggle action that assistive technology offers for a radio button checks it
// without a click, so the choice is taken from the toggle itself.
void ChannelOptions::ButtonToggled(int channel, bool checked) {
  if (checked && !pressing_ && !selecting_) emit Chosen(channel);
}

void ChannelOptions::Adopt(int channel, QRadioButton* button) {
  buttons_[static_cast<std::size_t>(channel)] = button;
  group_.addButton(button, channel);
}

void ChannelOptions::SelectOnly(int channel) {
  // setChecked emits no clicked signal, and the toggle it emits is marked as the program's own.
  const QScopedValueRollback<bool> selecting(selecting_, true);
  buttons_[static_cast<std::size_t>(channel)]->setChecked(true);
}

int ChannelOptions::SelectedChannel() const {
  for (int k = 0; k < ChannelCount; ++k) {
    if (buttons_[static_cast<std::size_t>(k)]->isChecked()) return k;
  }
  return -1;
}

}  // namespace teska::ui
