// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/form/layout_table.h"

#include <cmath>

namespace teska::ui {
namespace {

// Each column gives the left edges of a channel row's option button, name label, value box and
// unit label. In SystA the name starts 360 right of the option (120 + 360 = 480), and a 735-wide
// value box at 2400 ends at 3135, 105 short of the unit at 3240.
constexpr GridColumn SystA{120, 480, 2400, 3240};
constexpr GridColumn SystB{3840, 4200, 6120, 6960};
constexpr GridColumn SystC{7560, 7920, 9840, 10680};
// MemsA lies 120 further right than SystA at every edge, while the MEMS frame's B and C columns
// reuse the System Status ones.
constexpr GridColumn MemsA{240, 600, 2520, 3360};
constexpr GridColumn MemsB = SystB;
constexpr GridColumn MemsC = SystC;
// Channel 17 is not used; it sits right of the client area where nobody sees it.
constexpr GridColumn Hidden{11640, 12000, 13920, 14760};

// One cell per channel. The array is not in channel order: channels 18 to 20 run down column A
// below channel 4, odd 5 to 15 down B and even 6 to 16 down C. Its order only sets the order of
// the channel rows in the layout, since ChannelsInReadingOrder sorts the cells itself. Tops are
// measured inside the cell's container.
constexpr std::array<GridCell, ChannelCount> Grid{{
    {0, Container::Frame2, SystA, 360, 1815},   {1, Container::Frame2, SystA, 720, 1815},
    {2, Container::Frame2, SystA, 960, 1815},   {3, Container::Frame2, SystA, 1200, 1815},
    {4, Container::Frame2, SystA, 1440, 1815},  {18, Container::Frame2, SystA, 1800, 1695},
    {19, Container::Frame2, SystA, 2040, 1695}, {20, Container::Frame2, SystA, 2280, 1695},
    {5, Container::Frame2, SystB, 960, 1695},   {7, Container::Frame2, SystB, 1200, 1695},
    {9, Container::Frame2, SystB, 1440, 1695},  {11, Container::Frame2, SystB, 1680, 1695},
    {13, Container::Frame2, SystB, 1920, 1695}, {15, Container::Frame2, SystB, 2160, 1695},
    {6, Container::Frame2, SystC, 960, 1695},   {8, Container::Frame2, SystC, 1200, 1695},
    {10, Container::Frame2, SystC, 1440, 1695}, {12, Container::Frame2, SystC, 1680, 1695},
    {14, Container::Frame2, SystC, 1920, 1815}, {16, Container::Frame2, SystC, 2160, 1695},
    {17, Container::Form, Hidden, 6240, 1695},  {21, Container::Frame3, MemsA, 360, 1815},
    {22, Container::Frame3, MemsA, 720, 1815},  {23, Container::Frame3, MemsB, 720, 1815},
    {24, Container::Frame3, MemsC, 720, 1815},  {25, Container::Frame3, MemsA, 960, 1815},
    {26, Container::Frame3, MemsB, 960, 1815},  {27, Container::Frame3, MemsC, 960, 1815},
    {28, Container::Frame3, MemsA, 1320, 1815}, {29, Container::Frame3, MemsB, 1320, 1815},
    {30, Container::Frame3, MemsC, 1320, 1815}, {31, Container::Frame3, MemsA, 1680, 1815},
    {32, Container::Frame3, MemsB, 1680, 1815}, {33, Container::Frame3, MemsC, 1680, 1815},
    {34, Container::Frame3, MemsA, 1920, 1815}, {35, Container::Frame3, MemsB, 1920, 1815},
    {36, Container::Frame3, MemsC, 1920, 1815}, {37, Container::Frame3, MemsA, 2160, 1815},
    {38, Container::Frame3, MemsA, 2520, 1815}, {39, Container::Frame3, MemsB, 2520, 1815},
    {40, Container::Frame3, MemsC, 2520, 1815},
}};

// Appends the channel's four rows at the cell's top, in the order option, name, value, unit. Each
// row's Index is the channel, which picks the element of the member array its Slot names. The
// value box is 285 high and the other three are 255 high.
void AppendChannel(std::vector<LayoutRow>& layout, const GridCell& cell) {
  const int top = cell.Top;
  const int k = cell.Channel;
  layout.push_back(
      {"Option1", k, cell.Parent, {cell.Column.Option, top, 255, 255}, &WindowControls::optionButtons});
  layout.push_back(
      {"Label1", k, cell.Parent, {cell.Column.Name, top, cell.NameWidth, 255}, &WindowControls::nameLabels});
  layout.push_back(
      {"Text1", k, cell.Parent, {cell.Column.Value, top, 735, 285}, &WindowControls::valueBoxes});
  layout.push_back(
      {"Label2", k, cell.Parent, {cell.Column.Unit, top, 375, 255}, &WindowControls::unitLabels});
}

// Fixed controls come first, each Place measured inside its Parent. Frame2, Frame3 and Frame1 come
// before the elapsed boxes, the counts label and the chart that they hold.
std::vector<LayoutRow> BuildLayout() {
  using C = WindowControls;
  std::vector<LayoutRow> layout = {
      {"Line1", -1, Container::Form, {0, 0, 11520, 0}, &C::topLine},
      {"Text3", -1, Container::Form, {120, 120, 8655, 1935}, &C::pasteBox},
      {"Image1", -1, Container::Form, {9360, 120, 2055, 1995}, &C::picture},
      // Created after Image1 so that it is drawn over the picture's left edge.
      {"Command1", -1, Container::Form, {8880, 120, 615, 375}, &C::clearButton},
      {"Text6", -1, Container::Form, {120, 2205, 11295, 360}, &C::rawLine},
      {"Frame2", -1, Container::Form, {120, 2640, 11295, 2655}, &C::systBox},
      {"Frame3", -1, Container::Form, {120, 5400, 11295, 2895}, &C::memsBox},
      {"Frame1", -1, Container::Form, {120, 8400, 11295, 3735}, &C::chartBox},
      // The status line leaves room at its right end for the go-to-frame entry.
      {"Text7", -1, Container::Form, {120, 12240, 7215, 255}, &C::statusLine},
      {"GoToFrame", -1, Container::Form, {7440, 12240, 855, 285}, &C::goToFrame},
      {"Text2", -1, Container::Form, {8400, 12240, 1695, 285}, &C::framePosition},
      {"HScroll1", -1, Container::Form, {10200, 12240, 1215, 375}, &C::frameBar},
      {"Text4", -1, Container::Frame2, {3840, 360, 3015, 285}, &C::systElapsed},
      {"Label4", -1, Container::Frame2, {7560, 360, 3375, 255}, &C::counts},
      {"Text5", -1, Container::Frame3, {3840, 360, 3015, 285}, &C::memsElapsed},
      {"MSChart1", -1, Container::Frame1, {120, 240, 11055, 3375}, &C::chart},
  };
  // Channel rows go last, so every frame a cell names has its row before the channel's controls,
  // as MainWindowLayout promises.
  for (const GridCell& cell : Grid) AppendChannel(layout, cell);
  return layout;
}

}  // namespace

const std::array<GridCell, ChannelCount>& ChannelGrid() {
  return Grid;
}

// The layout is built on the first call and kept for the rest of the program. C++ runs this
// initialisation once even across threads, and the returned reference stays valid.
const std::vector<LayoutRow>& MainWindowLayout() {
  static const std::vector<LayoutRow> layout = BuildLayout();
  return layout;
}

// The form's area is the client size. A frame's area is its own Place moved to 0,0, found by name
// in the layout, so Frame2 gives {0, 0, 11295, 2655}.
TwipRect ContainerArea(Container container) {
  std::string_view name;
  switch (container) {
    case Container::Form:
      return {0, 0, ClientWidthTwips, ClientHeightTwips};
    case Container::Frame1:
      name = "Frame1";
      break;
    case Container::Frame2:
      name = "Frame2";
      break;
    case Container::Frame3:
      name = "Frame3";
      break;
  }
  for (const LayoutRow& entry : MainWindowLayout()) {
    if (entry.Name == name) return {0, 0, entry.Place.Width, entry.Place.Height};
  }
  return {};
}

// 1440 twips make an inch, so the 11460-twip client width at 96 DPI gives 11460 × 96 / 1440 = 764
// pixels. lround rounds halves away from zero.
int TwipsToPixels(int twips, double dotsPerInch) {
  return static_cast<int>(std::lround(twips * dotsPerInch / 1440.0));
}

}  // namespace teska::ui
