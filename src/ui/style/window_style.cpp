// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/style/window_style.h"

#include <QPainter>
#include <QPalette>
#include <QScreen>
#include <QSvgRenderer>

namespace teska::ui {
namespace {

// A function-local static runs the registration only on the first call; later calls do nothing.
void RegisterSubstitutes() {
  static const bool once = [] {
    // Where "MS Sans Serif" is not installed, Qt tries these families in this order.
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                                QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("DejaVu Sans")});
    QFont::insertSubstitutions(QStringLiteral("Courier New"),
                               {QStringLiteral("Liberation Mono"), QStringLiteral("DejaVu Sans Mono")});
    return true;
  }();
  (void)once;
}

}  // namespace

QFont SansFont(double pointSize, bool bold) {
  RegisterSubstitutes();
  QFont font(QStringLiteral("MS Sans Serif"));
  // The style hint steers the fallback to some sans family when none of the substitutes is
  // installed.
  font.setStyleHint(QFont::SansSerif);
  font.setPointSizeF(pointSize);
  font.setBold(bold);
  return font;
}

QFont PasteFont() {
  RegisterSubstitutes();
  QFont font(QStringLiteral("Courier New"));
  font.setStyleHint(QFont::TypeWriter);
  font.setPointSizeF(9);
  return font;
}

void SetBackground(QWidget* widget, const QColor& colour) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Base, colour);
  palette.setColor(QPalette::Window, colour);
  widget->setPalette(palette);
}

void SetTextColour(QWidget* widget, const QColor& colour) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Text, colour);
  palette.setColor(QPalette::WindowText, colour);
  widget->setPalette(palette);
}

QPixmap SatellitePixmap(int side) {
  QPixmap pixmap(side, side);
  // A new pixmap's contents are undefined, so it is cleared to transparent and whatever the SVG
  // leaves undrawn stays see-through.
  pixmap.fill(Qt::transparent);
  QSvgRenderer renderer(QStringLiteral(":/teska/satellite.svg"));
  QPainter painter(&pixmap);
  // render scales the SVG to the whole pixmap, side by side pixels.
  renderer.render(&painter);
  return pixmap;
}

QIcon SatelliteIcon() {
  QIcon icon;
  // Several sizes let Qt pick the nearest one for each place the icon appears; 167 is
  // SatellitePixmap's default side.
  for (int side : {16, 32, 48, 64, 167}) icon.addPixmap(SatellitePixmap(side));
  return icon;
}

void CentreOnScreenOnce(QWidget* window, bool& centred) {
  // Without a screen nothing is done and centred stays false, so a later call tries again.
  if (centred || window->screen() == nullptr) return;
  centred = true;
  // The frame includes the window's decorations, and the available area leaves out panels; e.g. a
  // 400x300 frame on a 1920x1040 area at the origin gets its top left at (760, 370).
  QRect frame = window->frameGeometry();
  frame.moveCenter(window->screen()->availableGeometry().center());
  window->move(frame.topLeft());
}

}  // namespace teska::ui
