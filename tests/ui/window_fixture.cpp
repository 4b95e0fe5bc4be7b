// SPDX-License-Identifier: GPL-3.0-or-later
#include "window_fixture.h"

#include <QFile>
#include <charconv>

#include "ui/style/window_style.h"

namespace teska::ui::test {

// Builds SYST line number i from testing::SystLineAt(725 + i) and puts 500 + i, as four upper-case
// hex digits, in its field 6; for i = 1 that is 501, written "01F5".
std::string SystLine(int i) {
  // Four hex digits plus the terminating null written by snprintf.
  char hex[5];
  std::snprintf(hex, sizeof hex, "%04X", 500 + i);
  return testing::WithValue(testing::SystLineAt(725 + i), 6, hex);
}

std::string MemsLine(int i) {
  // to_chars writes a full stop whatever locale the test process runs in, as the satellite does.
  char temperature[32];
  // For i = 4 this gives 25.1 + 0.4 = 25.5, written "25.5" with one fixed decimal.
  const auto written = std::to_chars(temperature, temperature + sizeof temperature, 25.1 + i / 10.0,
                                     std::chars_format::fixed, 1);
  // to_chars writes no terminating null, so the view runs only up to written.ptr.
  return testing::WithValue(testing::MemsLineAt(3600 + i), 4, std::string_view(temperature, written.ptr));
}

// Line i counts from 1 in both loops, so frame numbers start at 1; a count of zero adds no lines
// of that kind.
std::string FrameText(int syst, int mems) {
  std::string text;
  // Every SYST line comes before every MEMS line, and each ends in CR LF; FrameText(2, 1) yields
  // three lines.
  for (int i = 1; i <= syst; ++i) text += SystLine(i) + "\r\n";
  for (int i = 1; i <= mems; ++i) text += MemsLine(i) + "\r\n";
  return text;
}

// Looks up each control of the window by its object name, so the tests reach the same widgets the
// operator uses.
FormControls::FormControls(QWidget& window)
    : ClientScroller(Find<QScrollArea>(window, QStringLiteral("ClientScroller"))),
      ClientArea(Find<QWidget>(window, QStringLiteral("ClientArea"))),
      Line1(Find<QFrame>(window, QStringLiteral("Line1"))),
      Text3(Find<QPlainTextEdit>(window, QStringLiteral("Text3"))),
      Command1(Find<QPushButton>(window, QStringLiteral("Command1"))),
      Image1(Find<QLabel>(window, QStringLiteral("Image1"))),
      Text6(Find<QLineEdit>(window, QStringLiteral("Text6"))),
      Frame1(Find<QGroupBox>(window, QStringLiteral("Frame1"))),
      Frame2(Find<QGroupBox>(window, QStringLiteral("Frame2"))),
      Frame3(Find<QGroupBox>(window, QStringLiteral("Frame3"))),
      Text7(Find<QLineEdit>(window, QStringLiteral("Text7"))),
      GoToFrame(Find<QLineEdit>(window, QStringLiteral("GoToFrame"))),
      Text2(Find<QLineEdit>(window, QStringLiteral("Text2"))),
      HScroll1(Find<FrameScrollBar>(window, QStringLiteral("HScroll1"))),
      Text4(Find<QLineEdit>(window, QStringLiteral("Text4"))),
      Label4(Find<QLabel>(window, QStringLiteral("Label4"))),
      Text5(Find<QLineEdit>(window, QStringLiteral("Text5"))),
      MSChart1(Find<ChannelChart>(window, QStringLiteral("MSChart1"))),
      MnuFile(Find<QMenu>(window, QStringLiteral("MnuFile"))),
      MenuFileOpen(Find<QAction>(window, QStringLiteral("MenuFileOpen"))),
      MenuFileFollow(Find<QAction>(window, QStringLiteral("MenuFileFollow"))),
      MenuFileExit(Find<QAction>(window, QStringLiteral("MenuFileExit"))),
      MnuInfo(Find<QAction>(window, QStringLiteral("MnuInfo"))) {
  // Controls repeated per channel carry the channel number after an underscore, e.g. "Text1_25"
  // for channel 25.
  for (int k = 0; k < ChannelCount; ++k) {
    const auto i = static_cast<std::size_t>(k);
    const QString index = QString::number(k);
    Option1[i] = Find<QRadioButton>(window, QStringLiteral("Option1_") + index);
    Label1[i] = Find<QLabel>(window, QStringLiteral("Label1_") + index);
    Text1[i] = Find<QLineEdit>(window, QStringLiteral("Text1_") + index);
    Label2[i] = Find<QLabel>(window, QStringLiteral("Label2_") + index);
  }
}

namespace {

// Each hook captures the fixture by reference, so the fixture must outlive the window; fields such
// as nextChosenFile are read when the hook runs, which is why a test sets them just before
// triggering an action.
WindowHooks FixtureHooks(WindowFixture& f) {
  WindowHooks hooks;
  hooks.ChooseLogFile = [&f] { return f.nextChosenFile; };
  // Title and text are joined with "|", the form the tests compare against, e.g. "Cannot read the
  // log|<path>: <message>".
  hooks.ShowError = [&f](const QString& title, const QString& text) { f.errors.append(title + "|" + text); };
  hooks.EndProgram = [&f] { ++f.endRequests; };
  hooks.ChooseChartFile = [&f](const QString& suggestedName, const QString& filter) {
    f.chartFileRequests.append(suggestedName + "|" + filter);
    return f.nextChartFile;
  };
  hooks.Archive.ChooseArchive = [&f](const QString&) {
    ++f.archiveRequests;
    return f.nextArchive;
  };
  hooks.Archive.ChooseServer = [&f](const QString& last) {
    f.serverRequests.append(last);
    return f.nextServer;
  };
  hooks.Archive.RememberedArchive = [&f] { return f.remembered; };
  hooks.Archive.RememberArchive = [&f](const QString& name) { f.remembered = name; };
  hooks.Limits.ChooseLimitsFile = [&f] {
    ++f.limitsRequests;
    return f.nextLimitsFile;
  };
  hooks.Limits.RememberedLimits = [&f] { return f.rememberedLimits; };
  hooks.Limits.RememberLimits = [&f](const QString& path) { f.rememberedLimits = path; };
  hooks.Archive.RememberedStation = [&f] { return f.rememberedStation; };
  hooks.Archive.RememberStation = [&f](const QString& name) { f.rememberedStation = name; };
  hooks.Archive.Ask = [&f](const QString& title, const QString& question) {
    f.questions.append(title + "|" + question);
    return f.nextAnswer;
  };
  hooks.Receiver.RememberedAddress = [&f] { return f.rememberedReceiver; };
  hooks.Receiver.RememberAddress = [&f](const QString& address) { f.rememberedReceiver = address; };
  // Unlike the other hooks, this value is taken once, while the window is being built.
  hooks.Receiver.LogFolder = f.ReceiverLogFolder();
  return hooks;
}

}  // namespace

// The window is built in the fixture's own folder, marked as the executable folder; ui needs
// window to exist already.
WindowFixture::WindowFixture(const RegionalStyle& style, QString rememberedArchive,
                             QString rememberedStationName, QString machineLimits)
    : remembered(std::move(rememberedArchive)),
      rememberedStation(std::move(rememberedStationName)),
      rememberedLimits(std::move(machineLimits)),
      window(std::make_unique<MainWindow>(ProgramFolder{dir.path(), true}, style, FixtureHooks(*this))),
      ui(*window) {}

// Opened without QIODevice::Text, so CR LF line ends reach the file unchanged; on failure to open,
// an empty path comes back.
QString WindowFixture::WriteFile(const QString& name, const std::string& text) const {
  QFile file(Path(name));
  if (!file.open(QIODevice::WriteOnly)) return {};
  file.write(text.data(), static_cast<qint64>(text.size()));
  return file.fileName();
}

// The open-file hook hands back this path; an empty path stands for a cancelled dialog.
void WindowFixture::OpenThroughMenu(const QString& path) {
  nextChosenFile = path;
  ui.MenuFileOpen->trigger();
}

void WindowFixture::ChooseLimits(const QString& path) {
  nextLimitsFile = path;
  Find<QAction>(*window, QStringLiteral("MenuFileLimits"))->trigger();
}

void WindowFixture::OpenArchive(const QString& name) {
  nextArchive = name;
  Archive().OpenArchiveAction()->trigger();
}

void WindowFixture::ConnectToServer(const QString& address) {
  nextServer = address;
  Archive().ConnectToServerAction()->trigger();
}

// A non-empty tool tip is returned in place of the visible text.
QString WindowFixture::Status() const {
  return ui.Text7->toolTip().isEmpty() ? ui.Text7->text() : ui.Text7->toolTip();
}

// Setting the whole text triggers the same handling as a paste into the box.
void WindowFixture::Paste(const std::string& text) {
  ui.Text3->setPlainText(QString::fromStdString(text));
}

// A channel counts as highlighted only when its value box has the PaleYellow base colour; the grey
// of a failed sensor does not count.
bool WindowFixture::Highlighted(int channel) const {
  return ui.Text1[static_cast<std::size_t>(channel)]->palette().color(QPalette::Base) == PaleYellow;
}

// Counts checked channel buttons; the tests expect exactly one.
int WindowFixture::SelectedButtons() const {
  int selected = 0;
  for (int k = 0; k < ChannelCount; ++k) selected += ui.Option1[k]->isChecked() ? 1 : 0;
  return selected;
}

}  // namespace teska::ui::test
