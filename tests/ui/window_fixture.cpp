// SPDX-License-Identifier: GPL-3.0-or-later
#include "window_fixture.h"

#include <QFile>
#include <charconv>

#include "ui/window_style.h"

namespace teska::ui::test {

std::string SystLine(int i) {
  char hex[5];
  std::snprintf(hex, sizeof hex, "%04X", 500 + i);
  return "SYST " + std::to_string(725 + i) + " 2 14 60 1 1A40 " + hex +
         " 1980 0200 1900 0000 1880 0000 1800 0000 FF00 0000 0 0C00 0800 0100";
}

std::string MemsLine(int i) {
  // to_chars writes a full stop whatever locale the test process runs in, as the satellite does.
  char temperature[32];
  const auto written = std::to_chars(temperature, temperature + sizeof temperature, 25.1 + i / 10.0,
                                     std::chars_format::fixed, 1);
  return "MEMS " + std::to_string(3600 + i) + " 0.5 -0.25 0.1 " + std::string(temperature, written.ptr) +
         " 25.3 25.0 2.45 2.51 3.30 0.1 -0.2 0.05 24.9 25.0 25.2 2.50 21.5 -3.2 40.1";
}

std::string FrameText(int syst, int mems) {
  std::string text;
  for (int i = 1; i <= syst; ++i) text += SystLine(i) + "\r\n";
  for (int i = 1; i <= mems; ++i) text += MemsLine(i) + "\r\n";
  return text;
}

WindowFixture::WindowFixture(const RegionalStyle& style) {
  WindowHooks hooks;
  hooks.ChooseLogFile = [this] { return nextChosenFile; };
  hooks.ShowError = [this](const QString& title, const QString& text) { errors.append(title + "|" + text); };
  hooks.EndProgram = [this] { ++endRequests; };
  hooks.ChooseChartFile = [this](const QString& suggestedName, const QString& filter) {
    chartFileRequests.append(suggestedName + "|" + filter);
    return nextChartFile;
  };
  window = std::make_unique<Form1>(ProgramFolder{dir.path(), true}, style, hooks);
}

QString WindowFixture::WriteFile(const QString& name, const std::string& text) const {
  QFile file(Path(name));
  if (!file.open(QIODevice::WriteOnly)) return {};
  file.write(text.data(), static_cast<qint64>(text.size()));
  return file.fileName();
}

void WindowFixture::OpenThroughMenu(const QString& path) {
  nextChosenFile = path;
  window->MenuFileOpen->trigger();
}

void WindowFixture::Paste(const std::string& text) {
  window->Text3->setPlainText(QString::fromStdString(text));
}

bool WindowFixture::Highlighted(int channel) const {
  return window->Text1[static_cast<std::size_t>(channel)]->palette().color(QPalette::Base) == PaleYellow;
}

int WindowFixture::SelectedButtons() const {
  int selected = 0;
  for (int k = 0; k < ChannelCount; ++k) selected += window->Option1[k]->isChecked() ? 1 : 0;
  return selected;
}

}  // namespace teska::ui::test
