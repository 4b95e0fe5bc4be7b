// SPDX-License-Identifier: GPL-3.0-or-later
#include "present/trend/scatter.h"

#include <cmath>

namespace teska::trend {

// Each point lands in a byte map of the picture, which is then read out in storage order. A pixel
// struck by many points is therefore listed once, and the result comes out ascending without a
// sort.
std::vector<std::uint32_t> OccupiedPixels(std::span<const double> x, std::span<const double> y, Span xs,
                                          Span ys, int width, int height) {
  std::vector<std::uint32_t> pixels;
  // Halving each end keeps the width finite even for a span across the whole double range. The
  // positions below are computed from the same halves, so the scale matches.
  const double halfWidth = xs.Right / 2 - xs.Left / 2;
  const double halfHeight = ys.Right / 2 - ys.Left / 2;
  // The cap of 2^28 pixels bounds the byte map allocated next.
  if (width <= 0 || height <= 0 || static_cast<long long>(width) * height > (1LL << 28) ||
      !(halfWidth > 0.0) || !(halfHeight > 0.0) || !std::isfinite(halfWidth) || !std::isfinite(halfHeight))
    return pixels;
  std::vector<std::uint8_t> taken(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  const std::size_t count = std::min(x.size(), y.size());
  for (std::size_t i = 0; i < count; ++i) {
    const double across = (x[i] / 2 - xs.Left / 2) / halfWidth * width;
    const double up = (y[i] / 2 - ys.Left / 2) / halfHeight * height;
    // NaN fails every comparison, so a missing value is left out here too.
    if (!(across >= 0.0 && across <= width && up >= 0.0 && up <= height)) continue;
    // A point exactly on the right edge is clamped into the last column: with width 100, across
    // 100.0 gives column 99.
    const int column = std::min(static_cast<int>(across), width - 1);
    // Rows count down from the top: with height 50, up 0.3 gives row 49, the bottom row.
    const int row = height - 1 - std::min(static_cast<int>(up), height - 1);
    taken[static_cast<std::size_t>(row) * static_cast<std::size_t>(width) +
          static_cast<std::size_t>(column)] = 1;
  }
  for (std::size_t p = 0; p < taken.size(); ++p) {
    if (taken[p] != 0) pixels.push_back(static_cast<std::uint32_t>(p));
  }
  return pixels;
}

}  // namespace teska::trend
