#include "ui/channel_options.h"

namespace teska::ui {

ChannelOptions::ChannelOptions(QObject* parent) : QObject(parent) {
  // Radio buttons in different group boxes exclude each other only through one group.
  group_.setExclusive(true);
  connect(&group_, &QButtonGroup::idClicked, this, &ChannelOptions::Chosen);
}

void ChannelOptions::Adopt(int channel, QRadioButton* button) {
  buttons_[static_cast<std::size_t>(channel)] = button;
  group_.addButton(button, channel);
}

void ChannelOptions::SelectOnly(int channel) {
  // setChecked emits no clicked signal, so no choice handler runs.
  buttons_[static_cast<std::size_t>(channel)]->setChecked(true);
}

int ChannelOptions::SelectedChannel() const {
  for (int k = 0; k < ChannelCount; ++k) {
    if (buttons_[static_cast<std::size_t>(k)]->isChecked()) return k;
  }
  return -1;
}

}  // namespace teska::ui
