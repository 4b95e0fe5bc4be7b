// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's controls, named by what they are. Each widget's objectName is
// its form name (Text7, Option1_5), which the layout table keeps beside its place, so
// that automation and tests find a control by the name its description gives it.
// The chart is only named here: the features that touch it include it themselves, so
// that the list sits below every feature.
#pragma once

#include <QAction>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <array>

#include "core/records.h"
#include "ui/form/frame_scroll_bar.h"

namespace teska::ui {

class ChannelChart;

struct WindowControls {
  // The client area keeps its fixed size inside a scroll area, which scrolls only on a
  // screen too small for the window.
  QScrollArea* clientScroller = nullptr;
  QWidget* clientArea = nullptr;

  QFrame* topLine = nullptr;           // Line1
  QPlainTextEdit* pasteBox = nullptr;  // Text3
  QPushButton* clearButton = nullptr;  // Command1
  QLabel* picture = nullptr;           // Image1
  QLineEdit* rawLine = nullptr;        // Text6
  QGroupBox* systBox = nullptr;        // Frame2, "System Status"
  QGroupBox* memsBox = nullptr;        // Frame3, "MEMS"
  QGroupBox* chartBox = nullptr;       // Frame1, captioned with the charted channel
  QLineEdit* statusLine = nullptr;     // Text7
  QLineEdit* goToFrame = nullptr;      // GoToFrame
  QLineEdit* framePosition = nullptr;  // Text2
  FrameScrollBar* frameBar = nullptr;  // HScroll1
  QLineEdit* systElapsed = nullptr;    // Text4
  QLabel* counts = nullptr;            // Label4
  QLineEdit* memsElapsed = nullptr;    // Text5
  ChannelChart* chart = nullptr;       // MSChart1

  // One of each per channel, indexed by channel number.
  std::array<QRadioButton*, ChannelCount> optionButtons{};  // Option1(k)
  std::array<QLabel*, ChannelCount> nameLabels{};           // Label1(k)
  std::array<QLineEdit*, ChannelCount> valueBoxes{};        // Text1(k)
  std::array<QLabel*, ChannelCount> unitLabels{};           // Label2(k)

  QMenu* fileMenu = nullptr;      // MnuFile
  QAction* openItem = nullptr;    // MenuFileOpen
  QAction* followItem = nullptr;  // MenuFileFollow
  QAction* exitItem = nullptr;    // MenuFileExit
  QAction* infoItem = nullptr;    // MnuInfo

  QLineEdit* ElapsedBox(FrameKind kind) const { return kind == FrameKind::Syst ? systElapsed : memsElapsed; }
};

}  // namespace teska::ui
