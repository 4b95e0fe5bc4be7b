// SPDX-License-Identifier: GPL-3.0-or-later
// What the controls say to assistive technology and automation scripts: names
// that tell the 41 channels apart, and descriptions that carry units and the
// chart's contents. Nothing here changes what the window shows.
#pragma once

#include <QString>

#include "core/records.h"
#include "present/format.h"

class QLabel;
class QLineEdit;
class QWidget;

namespace teska::ui {

class ChannelChart;
struct WindowControls;

// "Battery Voltage, SYST channel 18": the channel's name without its padding, its kind and number.
QString ChannelTitle(const ChannelInfo& info, int channel);

// "SYST channel 18, unit V", and after it what the limits say of the shown value
// ("CRITICAL HIGH: above the critical limit 8.5 V"), where they say anything.
void DescribeValueBox(QLineEdit& box, const ChannelInfo& info, int channel, const QString& limitNote);

// Names and describes every control of the main window.
void NameControls(const WindowControls& controls);

// "Frame counts: SYST: 15   |   MEMS: 30"; a label's text is all a screen reader reads of it,
// and an empty one would be read as its group box. Called whenever the counts are written.
void NameCountLabel(QLabel& label);

// The About window's picture and version box.
void NameAboutWindow(QWidget* picture, QWidget* versionBox);

// The chart's name says which channel it plots; its description, how many points
// and their smallest and largest value, and the limits drawn. Called whenever the chart
// is redrawn or its limits change.
void DescribeChart(ChannelChart& chart, const ChannelInfo& info, int channel, const NumberStyle& style);

}  // namespace teska::ui
