// SPDX-License-Identifier: GPL-3.0-or-later
// Where every control of the main window sits, as data: one row per control.
#pragma once

#include <array>
#include <string_view>
#include <variant>
#include <vector>

#include "core/records.h"
#include "ui/form/window_controls.h"

namespace teska::ui {

// Window sizes are kept in twips (1/1440 inch) so the window keeps its proportions at any DPI.
inline constexpr int ClientWidthTwips = 11460;
inline constexpr int ClientHeightTwips = 12690;
// The channel that is not used; its controls lie right of the client area.
inline constexpr int HiddenChannel = 17;

enum class Container { Form, Frame1, Frame2, Frame3 };

struct TwipRect {
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
  int Right() const { return Left + Width; }
  int Bottom() const { return Top + Height; }
};

// Where WindowControls keeps a row's widget: a member of its own, or a channel's place
// in a member array. The member's type is the widget's type, which the window makes.
template <typename Widget>
using OneControl = Widget* WindowControls::*;
template <typename Widget>
using ChannelControl = std::array<Widget*, ChannelCount> WindowControls::*;
using ControlSlot =
    std::variant<OneControl<QFrame>, OneControl<QPlainTextEdit>, OneControl<QPushButton>, OneControl<QLabel>,
                 OneControl<QLineEdit>, OneControl<QGroupBox>, OneControl<FrameScrollBar>,
                 OneControl<ChannelChart>, ChannelControl<QRadioButton>, ChannelControl<QLabel>,
                 ChannelControl<QLineEdit>>;

struct LayoutRow {
  // The form name, e.g. "Text1": the widget's objectName, with "_" and the index for
  // the controls of a channel ("Text1_5").
  std::string_view Name;
  int Index = -1;  // channel number for the controls of a channel, -1 otherwise
  Container Parent = Container::Form;
  TwipRect Place;
  ControlSlot Slot;
};

// Every control of the main window, containers before the controls they hold.
const std::vector<LayoutRow>& MainWindowLayout();

// Left edges of one grid column: option button, name label, value box, unit label.
struct GridColumn {
  int Option, Name, Value, Unit;
};

// Where one channel's four controls stand, side by side on one row.
struct GridCell {
  int Channel;
  Container Parent;
  GridColumn Column;
  int Top;
  int NameWidth;
};

// The 41 channels' places.
const std::array<GridCell, ChannelCount>& ChannelGrid();

// The container's inner size, for layout rules; the form's is the client area.
TwipRect ContainerArea(Container container);

// Twips to device-independent pixels at the given logical DPI.
int TwipsToPixels(int twips, double dotsPerInch);

}  // namespace teska::ui
