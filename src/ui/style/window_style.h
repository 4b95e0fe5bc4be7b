// SPDX-License-Identifier: GPL-3.0-or-later
// Colours and fonts shared by the main window and the About window.
#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QWidget>

namespace teska::ui {

inline const QColor FormGrey{224, 224, 224};
inline const QColor PasteGrey{240, 240, 240};
inline const QColor CaptionGrey{64, 64, 64};
inline const QColor White{255, 255, 255};
inline const QColor PaleYellow{255, 255, 192};
inline const QColor CountBlue{0, 0, 255};
inline const QColor TitleBlue{0, 0, 64};

// "MS Sans Serif" at the given size; Linux lacks it, so it falls back to a close sans family.
QFont SansFont(double pointSize, bool bold = false);
// "Courier New" 9 pt, falling back to an installed monospace family.
QFont PasteFont();

// Text boxes paint their background with Base, labels and boxes with Window.
void SetBackground(QWidget* widget, const QColor& colour);
void SetTextColour(QWidget* widget, const QColor& colour);

// Moves a window's frame to the centre of its screen, the first time it is shown;
// centred remembers that it has been done.
void CentreOnScreenOnce(QWidget* window, bool& centred);

// The satellite picture, rendered square at side pixels.
QPixmap SatellitePixmap(int side = 167);
QIcon SatelliteIcon();

}  // namespace teska::ui
