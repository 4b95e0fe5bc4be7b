// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/keyboard/focus_order.h"

#include <QEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOption>
#include <algorithm>
#include <tuple>

#include "ui/chart/channel_chart.h"
#include "ui/form/layout_table.h"
#include "ui/form/window_controls.h"

namespace teska::ui {
namespace {

// The option buttons' captions are clipped away, and with them the focus mark the
// style draws around a caption; the scroll bar draws none at all. This style marks
// the focus around the round indicator and around the scroll bar instead, and draws
// everything else exactly as the application's style does.
class FocusMarkStyle : public QProxyStyle {
 public:
  QRect subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const override {
    if (element != SE_RadioButtonFocusRect) return QProxyStyle::subElementRect(element, option, widget);
    const QRect indicator = QProxyStyle::subElementRect(SE_RadioButtonIndicator, option, widget);
    return indicator.adjusted(-1, -1, 1, 1).intersected(option->rect);
  }

  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                          const QWidget* widget) const override {
    QProxyStyle::drawComplexControl(control, option, painter, widget);
    if (control != CC_ScrollBar || !(option->state & State_HasFocus)) return;
    QStyleOptionFocusRect mark;
    mark.QStyleOption::operator=(*option);
    mark.rect = option->rect.adjusted(1, 1, -1, -1);
    drawPrimitive(PE_FrameFocusRect, &mark, painter, widget);
  }
};

// Qt leaves only the focused button of a radio group in the Tab order; here every
// channel is a stop of its own, so each button keeps Tab focus once the group is done.
class TabStopKeeper : public QObject {
 public:
  TabStopKeeper(std::vector<QWidget*> buttons, QObject* parent)
      : QObject(parent), buttons_(std::move(buttons)) {
    for (QWidget* button : buttons_) button->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::FocusIn) return false;
    // The button's own handling runs first; it is what takes the others out of the order.
    watched->event(event);
    for (QWidget* button : buttons_) button->setFocusPolicy(Qt::StrongFocus);
    return true;
  }

 private:
  std::vector<QWidget*> buttons_;
};

int ContainerOrder(Container container) {
  return container == Container::Frame2 ? 0 : container == Container::Frame3 ? 1 : 2;
}

}  // namespace

std::vector<int> ChannelsInReadingOrder() {
  std::vector<GridCell> cells;
  for (const GridCell& cell : ChannelGrid()) {
    if (cell.Parent != Container::Form) cells.push_back(cell);
  }
  std::sort(cells.begin(), cells.end(), [](const GridCell& a, const GridCell& b) {
    return std::tuple(ContainerOrder(a.Parent), a.Column.Option, a.Top) <
           std::tuple(ContainerOrder(b.Parent), b.Column.Option, b.Top);
  });
  std::vector<int> channels;
  for (const GridCell& cell : cells) channels.push_back(cell.Channel);
  return channels;
}

void SetFocusOrder(QWidget& window, const WindowControls& c) {
  // The boxes that only show texts are left out of Tab; a click still focuses them to select and
  // copy, and their frame or caret shows it. The position text, frameless and read-only, could not.
  for (QWidget* box : std::initializer_list<QWidget*>{c.rawLine, c.systElapsed, c.memsElapsed, c.statusLine})
    box->setFocusPolicy(Qt::ClickFocus);
  for (QLineEdit* box : c.valueBoxes) box->setFocusPolicy(Qt::ClickFocus);
  c.framePosition->setFocusPolicy(Qt::NoFocus);
  c.chart->setFocusPolicy(Qt::NoFocus);
  c.chart->viewport()->setFocusPolicy(Qt::NoFocus);
  c.frameBar->setFocusPolicy(Qt::StrongFocus);

  auto* style = new FocusMarkStyle();
  style->setParent(&window);
  std::vector<QWidget*> chain{c.pasteBox, c.clearButton};
  std::vector<QWidget*> buttons;
  for (int k : ChannelsInReadingOrder()) {
    QWidget* button = c.optionButtons[static_cast<std::size_t>(k)];
    button->setStyle(style);
    button->setFocusPolicy(Qt::StrongFocus);
    buttons.push_back(button);
    chain.push_back(button);
  }
  c.frameBar->setStyle(style);
  // The bottom row, left to right: the go-to entry, then the scroll bar.
  chain.push_back(c.goToFrame);
  chain.push_back(c.frameBar);
  for (std::size_t i = 1; i < chain.size(); ++i) QWidget::setTabOrder(chain[i - 1], chain[i]);
  new TabStopKeeper(std::move(buttons), &window);
}

}  // namespace teska::ui
