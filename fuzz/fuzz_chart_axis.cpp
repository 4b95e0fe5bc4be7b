// SPDX-License-Identifier: GPL-3.0-or-later
// Series of doubles through the chart's value axis. The first byte says how each
// following 8 bytes are taken: as they are, or with their exponent moved near the
// largest doubles, among the subnormals or into the decades of telemetry values; two
// more doubles after the series make a zoomed range.
// Checks: the range holds every finite point; the axis, its step and every drawn point
// are finite; the chart lays out between 2 and MostValueTicks ticks for a series and
// at most MostValueTicks for any zoomed range; labels stay short; a round step is never
// below what was asked.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "present/chart_axis.h"

namespace {

void Require(bool condition, const char* what, const teska::ValueAxis& axis) {
  if (condition) return;
  std::fprintf(stderr, "%s: bottom %.17g top %.17g step %.17g anchor %.17g exponent %d format \"%s\"\n", what,
               axis.Bottom, axis.Top, axis.Step, axis.Anchor, axis.Exponent, axis.LabelFormat.c_str());
  std::abort();
}

double WithExponent(double x, std::uint64_t biasedExponent) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &x, sizeof bits);
  bits = (bits & 0x800F'FFFF'FFFF'FFFFULL) | (biasedExponent << 52);
  double moved = 0;
  std::memcpy(&moved, &bits, sizeof moved);
  return moved;
}

double Shaped(double x, std::uint8_t mode, std::uint64_t bits) {
  switch (mode % 4) {
    case 1:
      return WithExponent(x, 2046 - bits % 8);  // the largest finite doubles
    case 2:
      return WithExponent(x, 0);  // subnormals (and zeros)
    case 3:
      return WithExponent(x, 1023 - 24 + bits % 74);  // telemetry values
    default:
      return x;
  }
}

void CheckFinite(const teska::ValueAxis& axis) {
  Require(std::isfinite(axis.Bottom) && std::isfinite(axis.Top) && std::isfinite(axis.Anchor),
          "axis not finite", axis);
  Require(std::isfinite(axis.Step) && axis.Step > 0, "step not positive and finite", axis);
  Require(axis.Bottom < axis.Top, "empty range", axis);
  Require(axis.Anchor <= axis.Bottom, "anchor above the range", axis);
}

void CheckLabels(const teska::ValueAxis& axis) {
  for (const double tick : {axis.Bottom, axis.Top, axis.Anchor}) {
    char label[512];
    const int length = std::snprintf(label, sizeof label, axis.LabelFormat.c_str(), tick);
    Require(length > 0 && length <= 48, "label too long", axis);
  }
}

void CheckSeries(const std::vector<double>& values) {
  const teska::ValueAxis axis = teska::ChooseValueAxis(values);
  CheckFinite(axis);
  for (const double value : values) {
    if (!std::isfinite(value)) continue;
    const double drawn = teska::ToAxis(value, axis.Exponent);
    Require(std::isfinite(drawn), "drawn point not finite", axis);
    Require(drawn >= axis.Bottom && drawn <= axis.Top, "point outside the range", axis);
  }
  const int ticks = teska::CountTicks(axis, 1000);
  Require(ticks >= 2 && ticks <= teska::MostValueTicks, "tick count", axis);
  CheckLabels(axis);
}

// A range the operator may zoom to: anywhere, any width, in the series' drawn units.
void CheckZoom(double a, double b, int exponent) {
  if (!std::isfinite(a) || !std::isfinite(b) || a == b) return;
  const teska::ValueAxis axis = teska::ValueTicks(std::fmin(a, b), std::fmax(a, b), exponent);
  CheckFinite(axis);
  Require(teska::CountTicks(axis, 1000) <= teska::MostValueTicks, "zoomed tick count", axis);
}

void CheckRoundStep(double least) {
  if (!(least > 0) || least > 1e308) return;
  const double step = teska::RoundStepAtLeast(least);
  teska::ValueAxis shown;
  shown.Step = step;
  Require(std::isfinite(step) && step >= least, "round step below the least", shown);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t mode = data[0];
  std::vector<double> values;
  for (std::size_t at = 1; at + sizeof(double) <= size; at += sizeof(double)) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, data + at, sizeof bits);
    double x = 0;
    std::memcpy(&x, &bits, sizeof x);
    values.push_back(Shaped(x, static_cast<std::uint8_t>(mode >> (values.size() % 4 * 2)), bits));
  }
  std::vector<double> series = values;
  double zoomA = 0;
  double zoomB = 0;
  if (series.size() >= 3) {
    zoomB = series.back();
    series.pop_back();
    zoomA = series.back();
    series.pop_back();
  }
  CheckSeries(series);
  const teska::ValueAxis axis = teska::ChooseValueAxis(series);
  CheckZoom(zoomA, zoomB, axis.Exponent);
  // The same zoom as a part of the whole range, as a dragged box makes it.
  const double width = axis.Top - axis.Bottom;
  const double from = std::fabs(std::fmod(zoomA, 1.0));
  const double to = std::fabs(std::fmod(zoomB, 1.0));
  CheckZoom(axis.Bottom + width * from, axis.Bottom + width * to, axis.Exponent);
  for (const double value : values) CheckRoundStep(std::fabs(value));
  return 0;
}
