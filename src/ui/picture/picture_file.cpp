// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/picture/picture_file.h"

#include <QImage>
#include <QSvgGenerator>

namespace teska::ui {
namespace {

constexpr double PngScale = 2.0;  // a saved PNG has twice the pixels shown, for printed reports

bool SavePng(const QString& path, QSize size, const std::function<void(QPainter&)>& draw) {
  // The image has twice the shown pixels, e.g. 400x300 becomes 800x600, and the device pixel ratio
  // of 2 lets draw still paint in 400x300 coordinates.
  QImage image((QSizeF(size) * PngScale).toSize(), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(PngScale);
  // The white fill is the ground under whatever draw leaves unpainted.
  image.fill(Qt::white);
  QPainter painter(&image);
  draw(painter);
  // Ending the painter first finishes its work on the image before it is written.
  painter.end();
  return image.save(path, "PNG");
}

bool SaveSvg(const QString& path, QSize size, const QString& title,
             const std::function<void(QPainter&)>& draw) {
  QSvgGenerator svg;
  svg.setFileName(path);
  svg.setSize(size);
  // A view box equal to size makes one SVG unit one shown pixel.
  svg.setViewBox(QRect(QPoint(0, 0), size));
  svg.setTitle(title);
  QPainter painter;
  // begin fails when the generator cannot open the file; draw is then never called.
  if (!painter.begin(&svg)) return false;
  draw(painter);
  return painter.end();
}

}  // namespace

bool SavePicture(const QString& path, PictureFormat format, QSize size, const QString& title,
                 const std::function<void(QPainter&)>& draw) {
  // Every format other than Png is written as SVG.
  return format == PictureFormat::Png ? SavePng(path, size, draw) : SaveSvg(path, size, title, draw);
}

}  // namespace teska::ui
