// SPDX-License-Identifier: GPL-3.0-or-later
// The 41 channel option buttons as one selection, across their three containers.
#pragma once

#include <QButtonGroup>
#include <QObject>
#include <QRadioButton>
#include <array>

#include "core/records.h"

namespace teska::ui {

class ChannelOptions : public QObject {
  Q_OBJECT

 public:
  explicit ChannelOptions(QObject* parent = nullptr);

  // Takes button k into the group; the window creates the buttons in its containers.
  void Adopt(int channel, QRadioButton* button);

  QRadioButton* operator[](int channel) const { return buttons_[static_cast<std::size_t>(channel)]; }

  // Selects channel alone, deselecting the other 40, without emitting Chosen.
  void SelectOnly(int channel);

  // The lowest selected channel, -1 when none is.
  int SelectedChannel() const;

 signals:
  // The operator chose a button: mouse, keyboard or assistive technology.
  void Chosen(int channel);

 private:
  void ButtonToggled(int channel, bool checked);

  QButtonGroup group_;
  // A click toggles between its press and its release and is reported by its click signal.
  bool pressing_ = false;
  // The program's own selection, which runs no choice handler.
  bool selecting_ = false;
  std::array<QRadioButton*, ChannelCount> buttons_{};
};

}  // namespace teska::ui
