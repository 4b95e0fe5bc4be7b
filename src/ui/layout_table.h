// SPDX-License-Identifier: GPL-3.0-or-later
// Where every control of the main window sits, as data: one row per control.
#pragma once

#include <string_view>
#include <vector>

namespace teska::ui {

// Window sizes are kept in twips (1/1440 inch) so the window keeps its proportions at any DPI.
inline constexpr int ClientWidthTwips = 11460;
inline constexpr int ClientHeightTwips = 12690;
// The channel that is not used; its controls lie right of the client area.
inline constexpr int HiddenChannel = 17;

enum class ControlKind {
  Line,
  TextBox,
  PasteBox,
  Button,
  Picture,
  GroupBox,
  Label,
  OptionButton,
  ScrollBar,
  Chart
};
enum class Container { Form, Frame1, Frame2, Frame3 };

struct TwipRect {
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
  int Right() const { return Left + Width; }
  int Bottom() const { return Top + Height; }
};

struct LayoutRow {
  std::string_view Name;  // the form name, e.g. "Text1"
  int Index = -1;         // channel number for the control arrays, -1 otherwise
  ControlKind Kind = ControlKind::Label;
  Container Parent = Container::Form;
  TwipRect Place;
};

// Every control of Form1, containers before the controls they hold.
const std::vector<LayoutRow>& MainWindowLayout();

// The container's inner size, for layout rules; the form's is the client area.
TwipRect ContainerArea(Container container);

// Twips to device-independent pixels at the given logical DPI.
int TwipsToPixels(int twips, double dotsPerInch);

}  // namespace teska::ui
