// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures of a plot for reports, the same for both windows' plots: a PNG at twice the
// pixels shown, or an SVG drawing.
#pragma once

#include <QPainter>
#include <QSize>
#include <QString>
#include <functional>

namespace teska::ui {

enum class PictureFormat { Png, Svg };

// Writes to path what draw paints over an area of size (in pixels as shown): a PNG on
// white at twice the pixels, for printed reports, or an SVG drawing with title. draw
// gets a painter in the area's own coordinates. False when the file cannot be written.
[[nodiscard]] bool SavePicture(const QString& path, PictureFormat format, QSize size, const QString& title,
                               const std::function<void(QPainter&)>& draw);

}  // namespace teska::ui
