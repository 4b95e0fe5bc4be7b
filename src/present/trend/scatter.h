// SPDX-License-Identifier: GPL-3.0-or-later
// One channel against another as points: hundreds of thousands of frames drawn as the
// pixels they fall on, each pixel once.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "present/trend/view_range.h"

namespace teska::trend {

// The pixels of a width × height picture (row 0 at the top, y growing upwards from the
// bottom row) on which a point (x[i], y[i]) within xs and ys falls, as row * width +
// column, ascending, each once. A point missing either value (NaN) is left out.
std::vector<std::uint32_t> OccupiedPixels(std::span<const double> x, std::span<const double> y, Span xs,
                                          Span ys, int width, int height);

}  // namespace teska::trend
