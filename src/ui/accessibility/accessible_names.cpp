// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/accessibility/accessible_names.h"

#include <QLineEdit>
#include <QScrollBar>
#include <string_view>

#include "present/format.h"
#include "ui/chart/channel_chart.h"
#include "ui/form/window_controls.h"

namespace teska::ui {
namespace {

QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The names are padded to 19 characters for the captions; a voice should not read the padding.
QString Unpadded(std::string_view name) {
  const auto end = name.find_last_not_of(' ');
  return FromUtf8(end == std::string_view::npos ? std::string_view() : name.substr(0, end + 1));
}

QString KindOf(const ChannelInfo& info) {
  return info.Kind == FrameKind::Syst ? QStringLiteral("SYST") : QStringLiteral("MEMS");
}

QString Describe(double value, const NumberStyle& style) {
  return FromUtf8(FormatGeneral(value, style));
}

// Two channels are called "Time", so the description names the kind and number as well as the unit.
QString ValueBoxDescription(const ChannelInfo& info, int channel) {
  QString text = QStringLiteral("%1 channel %2, ").arg(KindOf(info)).arg(channel);
  text += info.Unit.empty() ? QStringLiteral("no unit") : QStringLiteral("unit ") + FromUtf8(info.Unit);
  // These two boxes say so in a tooltip, which a description would otherwise replace.
  if (info.SensorFailed) text += QStringLiteral(", sensor failed");
  return text;
}

void NameChannel(const WindowControls& controls, const ChannelInfo& info, int channel) {
  const auto k = static_cast<std::size_t>(channel);
  controls.optionButtons[k]->setAccessibleName(ChannelTitle(info, channel));
  controls.nameLabels[k]->setAccessibleName(Unpadded(info.Name));
  // An empty label would be read out as the name of its group box.
  controls.unitLabels[k]->setAccessibleName(info.Unit.empty() ? QStringLiteral("no unit")
                                                              : FromUtf8(info.Unit));
  QLineEdit* value = controls.valueBoxes[k];
  value->setAccessibleName(Unpadded(info.Name) + QStringLiteral(" value"));
  DescribeValueBox(*value, info, channel, QString());
}

// ", limits: warning low 7, warning high 8.3" for the ends the chart draws; empty without.
QString ChartLimits(const ChannelChart& chart, const NumberStyle& style) {
  QStringList ends;
  for (const ChannelChart::LimitLine& limit : chart.LimitLines()) {
    if (!limit.Value) continue;
    ends << QStringLiteral("%1 %2 %3")
                .arg(FromUtf8(limits::LevelName(limit.Level)), FromUtf8(limits::SideName(limit.Side)),
                     Describe(*limit.Value, style));
  }
  return ends.isEmpty() ? QString() : QStringLiteral(", limits: ") + ends.join(QStringLiteral(", "));
}

void Name(QWidget* widget, const QString& name, const QString& description = QString()) {
  widget->setAccessibleName(name);
  widget->setAccessibleDescription(description);
}

}  // namespace

void DescribeValueBox(QLineEdit& box, const ChannelInfo& info, int channel, const QString& limitNote) {
  QString text = ValueBoxDescription(info, channel);
  if (!limitNote.isEmpty()) text += QStringLiteral(", ") + limitNote;
  if (box.accessibleDescription() != text) box.setAccessibleDescription(text);
}

QString ChannelTitle(const ChannelInfo& info, int channel) {
  return QStringLiteral("%1, %2 channel %3").arg(Unpadded(info.Name), KindOf(info)).arg(channel);
}

void NameControls(const WindowControls& c) {
  const ChannelTable& channels = FixedChannels();
  for (int k = 0; k < ChannelCount; ++k) NameChannel(c, channels[static_cast<std::size_t>(k)], k);

  Name(c.pasteBox, QStringLiteral("Paste telemetry here"),
       QStringLiteral("Every change decodes the whole text"));
  Name(c.pasteBox->horizontalScrollBar(), QStringLiteral("Paste box, across"));
  Name(c.pasteBox->verticalScrollBar(), QStringLiteral("Paste box, down"));
  Name(c.clearButton, QStringLiteral("Clear"), QStringLiteral("Empties the paste box"));
  Name(c.picture, QStringLiteral("Satellite"));
  Name(c.rawLine, QStringLiteral("Raw frame line"), QStringLiteral("The shown frame's line as received"));
  Name(c.systElapsed, QStringLiteral("SYST elapsed time"),
       QStringLiteral("Mission time of the shown SYST frame"));
  Name(c.memsElapsed, QStringLiteral("MEMS elapsed time"),
       QStringLiteral("Mission time of the shown MEMS frame"));
  c.counts->setAccessibleDescription(QStringLiteral("Of the current load"));
  NameCountLabel(*c.counts);
  Name(c.framePosition, QStringLiteral("Frame position"),
       QStringLiteral("Kind, number and count of the shown frame"));
  // No description of its own: a status too long for the line is elided, and its tooltip,
  // which then holds the whole text, is what assistive technology reads as the description.
  Name(c.statusLine, QStringLiteral("Status"));
  Name(c.frameBar, QStringLiteral("Frame"),
       QStringLiteral("Steps through the frames of the selected channel's kind"));
  Name(c.chart, QStringLiteral("Chart"), QStringLiteral("No points"));
  // A menu's title is drawn in the menu bar; the menu itself would otherwise be nameless.
  c.fileMenu->setAccessibleName(c.fileMenu->menuAction()->iconText());
}

void NameCountLabel(QLabel& label) {
  const QString counts = label.text();
  label.setAccessibleName(counts.isEmpty() ? QStringLiteral("Frame counts")
                                           : QStringLiteral("Frame counts: ") + counts);
}

void NameAboutWindow(QWidget* picture, QWidget* versionBox) {
  Name(picture, QStringLiteral("Satellite"));
  Name(versionBox, QStringLiteral("Version"));
}

void DescribeChart(ChannelChart& chart, const ChannelInfo& info, int channel, const NumberStyle& style) {
  chart.setAccessibleName(QStringLiteral("Chart of ") + ChannelTitle(info, channel));
  const ChartModel& model = chart.Model();
  const int points = model.RowCount() - model.MissingCount();
  const auto range = model.ValueRange();
  QString text = !range ? QStringLiteral("No points")
                        : QStringLiteral("%1 %2, smallest %3, largest %4")
                              .arg(points)
                              .arg(points == 1 ? QStringLiteral("point") : QStringLiteral("points"))
                              .arg(Describe(range->first, style), Describe(range->second, style));
  const int missing = model.MissingCount();
  if (missing > 0)
    text += QStringLiteral(", %1 %2 without a value")
                .arg(missing)
                .arg(missing == 1 ? QStringLiteral("frame") : QStringLiteral("frames"));
  text += ChartLimits(chart, style);
  chart.setAccessibleDescription(text);
}

}  // namespace teska::ui
