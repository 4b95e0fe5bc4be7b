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
  // The operator chose a button (mouse or keyboard).
  void Chosen(int channel);

 private:
  QButtonGroup group_;
  std::array<QRadioButton*, ChannelCount> buttons_{};
};

}  // namespace teska::ui
