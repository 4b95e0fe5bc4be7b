// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/window/main_window.h"

#include <QApplication>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QScrollBar>
#include <QShowEvent>
#include <type_traits>
#include <variant>

#include "core/ingest.h"
#include "ui/about/about_window.h"
#include "ui/accessibility/accessible_names.h"
#include "ui/chart/channel_chart.h"
#include "ui/dialogs/file_dialogs.h"
#include "ui/following/followed_log.h"
#include "ui/form/layout_table.h"
#include "ui/keyboard/focus_order.h"
#include "ui/keyboard/frame_navigation.h"
#include "ui/limits/alarm_list.h"
#include "ui/style/window_style.h"
#include "ui/window/screen_fit.h"
#include "ui/window/status_line.h"

namespace teska::ui {
namespace {

// Logs are text files: their filter first, every file second. Each description closes the
// parenthesis it opens, which the dialog shows as written.
const QString OpenFilter = QStringLiteral("Log Files, Text Files (*.txt);;All Files (*)");

template <typename Widget>
Widget* NewControl(QWidget* parent, const NumberStyle& style) {
  if constexpr (std::is_same_v<Widget, ChannelChart>) {
    return new ChannelChart(style.DecimalSeparator, parent);
  } else {
    return new Widget(parent);
  }
}

// Makes a layout row's widget, of the type of the member of WindowControls that keeps
// it, and keeps it there: for a channel's control, at the row's channel. The chart
// writes numbers in style.
struct ControlMaker {
  WindowControls& Controls;
  QWidget* Parent;
  int Index;
  const NumberStyle& Style;

  template <typename Widget>
  QWidget* operator()(OneControl<Widget> member) const {
    return Controls.*member = NewControl<Widget>(Parent, Style);
  }

  template <typename Widget>
  QWidget* operator()(ChannelControl<Widget> member) const {
    return (Controls.*member)[static_cast<std::size_t>(Index)] = NewControl<Widget>(Parent, Style);
  }
};

}  // namespace

MainWindow::MainWindow(ProgramFolder folder, const RegionalStyle& regional, WindowHooks hooks,
                       QWidget* parent)
    : QMainWindow(parent),
      programDir_(folder.Path.toStdString()),
      hooks_(std::move(hooks)),
      numberStyle_(regional.Style),
      session_(state_, regional.Style),
      options_(this) {
  setObjectName(QStringLiteral("Form1"));
  // The selection the option buttons make together, found by the name of their control array.
  options_.setObjectName(QStringLiteral("Option1"));
  if (const QScreen* screen = QGuiApplication::primaryScreen()) dotsPerInch_ = screen->logicalDotsPerInch();
  FillDefaultHooks();
  setWindowTitle(QString::fromUtf8(ProgramTitle.data(), static_cast<qsizetype>(ProgramTitle.size())));
  setWindowIcon(SatelliteIcon());
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  setFont(SansFont(8.25));
  BuildControls();
  DecorateControls();
  BuildMenus();
  connect(&frameWatch_, &QTimer::timeout, this, [this] {
    FitAgainOnceFramed();
    if (++frameLooks_ >= 30) frameWatch_.stop();
  });
  FixWindowSize();
  QStringList startNotes;
  if (!regional.Problem.empty()) startNotes.append(QString::fromStdString(regional.Problem));
  if (!folder.IsExecutableFolder)
    startNotes.append(QStringLiteral("Pasted text files are written to %1").arg(folder.Path));
  if (const QString archive = archiveMenu_->OpenRemembered(); !archive.isEmpty()) startNotes.append(archive);
  if (const QString limits = limitsMenu_->OpenRemembered(); !limits.isEmpty()) startNotes.append(limits);
  if (!startNotes.isEmpty()) {
    status_ = startNotes.join(QStringLiteral("; "));
    ShowStatusText(status_);
  }
  // The load step of the window.
  InitChannels();
  NameControls(controls_);
  SetFocusOrder(*this, controls_);
  connect(controls_.pasteBox, &QPlainTextEdit::textChanged, this, &MainWindow::PastedTextChanged);
  connect(&options_, &ChannelOptions::Chosen, this, &MainWindow::SelectChannel);
  connect(controls_.frameBar, &FrameScrollBar::PositionChanged, this, &MainWindow::StepFrame);
  setAcceptDrops(true);
  // Last, so that it watches every control.
  new FrameNavigation(this, controls_.pasteBox, controls_.frameBar, controls_.goToFrame);
}

MainWindow::~MainWindow() {
  delete about_.data();
  delete alarmList_.data();
}

AboutWindow* MainWindow::About() const {
  return about_;
}

int MainWindow::Pixels(int twips) const {
  return TwipsToPixels(twips, dotsPerInch_);
}

void MainWindow::FillDefaultHooks() {
  if (!hooks_.ChooseLogFile) {
    hooks_.ChooseLogFile = [this] {
      QString filter = OpenFilter.section(QStringLiteral(";;"), 0, 0);
      return ChooseFileToOpen(this, QStringLiteral("Open"), QString(), OpenFilter, &filter);
    };
  }
  if (!hooks_.ShowError) {
    hooks_.ShowError = [this](const QString& title, const QString& text) {
      QMessageBox::warning(this, title, text);
    };
  }
  if (!hooks_.EndProgram) hooks_.EndProgram = [] { QCoreApplication::exit(0); };
  if (!hooks_.ChooseChartFile) {
    hooks_.ChooseChartFile = [this](const QString& suggestedName, const QString& filter) {
      return ChooseFileToSave(this, QStringLiteral("Save chart"), suggestedName, filter);
    };
  }
}

void MainWindow::BuildControls() {
  controls_.clientScroller = new QScrollArea(this);
  controls_.clientScroller->setObjectName(QStringLiteral("ClientScroller"));
  controls_.clientScroller->setFrameShape(QFrame::NoFrame);
  controls_.clientScroller->setWidgetResizable(false);
  // Tab goes from control to control; the scroll area follows the focus, never takes it.
  controls_.clientScroller->setFocusPolicy(Qt::NoFocus);
  controls_.clientArea = new QWidget();
  controls_.clientArea->setObjectName(QStringLiteral("ClientArea"));
  controls_.clientScroller->setWidget(controls_.clientArea);
  setCentralWidget(controls_.clientScroller);
  for (const LayoutRow& row : MainWindowLayout()) {
    QWidget* widget =
        std::visit(ControlMaker{controls_, ContainerWidget(row), row.Index, numberStyle_}, row.Slot);
    const QString name = QString::fromUtf8(row.Name.data(), static_cast<qsizetype>(row.Name.size()));
    widget->setObjectName(row.Index < 0 ? name : QStringLiteral("%1_%2").arg(name).arg(row.Index));
    const TwipRect& r = row.Place;
    widget->setGeometry(Pixels(r.Left), Pixels(r.Top), std::max(1, Pixels(r.Width)),
                        std::max(1, Pixels(r.Height)));
  }
  for (int k = 0; k < ChannelCount; ++k)
    options_.Adopt(k, controls_.optionButtons[static_cast<std::size_t>(k)]);
}

// Containers come before the controls they hold in the table, so they exist by then.
QWidget* MainWindow::ContainerWidget(const LayoutRow& row) const {
  switch (row.Parent) {
    case Container::Frame1:
      return controls_.chartBox;
    case Container::Frame2:
      return controls_.systBox;
    case Container::Frame3:
      return controls_.memsBox;
    case Container::Form:
      break;
  }
  return controls_.clientArea;
}

void MainWindow::DecorateControls() {
  WindowControls& c = controls_;
  c.clientArea->setAutoFillBackground(true);
  SetBackground(c.clientArea, FormGrey);
  SetBackground(c.clientScroller->viewport(), FormGrey);
  c.topLine->setFrameShape(QFrame::HLine);
  c.topLine->setFrameShadow(QFrame::Plain);

  c.pasteBox->setFont(PasteFont());
  SetBackground(c.pasteBox, PasteGrey);
  c.pasteBox->setLineWrapMode(QPlainTextEdit::NoWrap);
  // A Tab typed here would be a change of the text, and so a load: it moves the focus instead.
  c.pasteBox->setTabChangesFocus(true);
  c.pasteBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  c.pasteBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Marked for drops that nothing handles, so dropped data is not inserted.
  c.pasteBox->setAcceptDrops(false);
  c.pasteBox->viewport()->setAcceptDrops(false);
  c.pasteBox->setPlainText(QStringLiteral("...paste telemetry here\r\n"));

  c.clearButton->setText(QStringLiteral("Clear"));
  connect(c.clearButton, &QPushButton::clicked, c.pasteBox, &QPlainTextEdit::clear);
  c.picture->setPixmap(SatellitePixmap());
  c.picture->setScaledContents(true);

  c.rawLine->setReadOnly(true);
  c.rawLine->setFont(SansFont(8.25, true));
  SetBackground(c.rawLine, FormGrey);

  for (QGroupBox* box : {c.systBox, c.memsBox, c.chartBox}) {
    box->setFont(SansFont(8.25, true));
    SetTextColour(box, CaptionGrey);
  }
  c.systBox->setTitle(QStringLiteral("System Status"));
  c.memsBox->setTitle(QStringLiteral("MEMS"));
  c.chartBox->setTitle(QStringLiteral("Graph"));

  c.statusLine->setFrame(false);
  ShowWholeTextOnClick(*c.statusLine);
  SetBackground(c.statusLine, FormGrey);
  SetTextColour(c.statusLine, CaptionGrey);
  c.framePosition->setFrame(false);
  c.framePosition->setReadOnly(true);
  SetBackground(c.framePosition, FormGrey);
  SetTextColour(c.framePosition, palette().color(QPalette::WindowText));
  c.frameBar->setEnabled(false);
  c.goToFrame->setFont(SansFont(8.25));

  for (QLineEdit* box : {c.systElapsed, c.memsElapsed}) {
    box->setFont(SansFont(8.25));
    SetTextColour(box, Qt::black);
    SetBackground(box, White);
  }
  c.counts->setFont(SansFont(8.25, true));
  SetTextColour(c.counts, CountBlue);
  c.chart->setToolTip(QStringLiteral("graphical value"));
  c.chart->setFont(SansFont(8.25));
  c.chart->SetFileHooks({hooks_.ChooseChartFile, hooks_.ShowError});
  for (int k = 0; k < ChannelCount; ++k) DecorateChannel(k);
}

void MainWindow::DecorateChannel(int k) {
  const auto i = static_cast<std::size_t>(k);
  QRadioButton* option = controls_.optionButtons[i];
  QLineEdit* value = controls_.valueBoxes[i];
  const std::array<QWidget*, 4> row{option, controls_.nameLabels[i], controls_.unitLabels[i], value};
  // The caption is clipped by the button's width, so only the circular mark shows.
  option->setText(QStringLiteral("Option1"));
  for (QWidget* widget : row) {
    widget->setFont(SansFont(8.25));
    SetTextColour(widget, Qt::black);
  }
  value->setReadOnly(true);
  const bool failed = state_.Channels[i].SensorFailed;
  SetBackground(value, failed ? FormGrey : White);
  if (failed) value->setToolTip(QStringLiteral("sensor failed"));
  option->setChecked(k == 0);
  // Channel 17 lies outside the client area: hidden, no key, click or focus move reaches it.
  if (k == HiddenChannel) {
    for (QWidget* widget : row) {
      widget->setFocusPolicy(Qt::NoFocus);
      widget->hide();
    }
  }
}

void MainWindow::BuildMenus() {
  WindowControls& c = controls_;
  c.fileMenu = menuBar()->addMenu(QStringLiteral("&File"));
  c.fileMenu->setObjectName(QStringLiteral("MnuFile"));
  c.openItem = c.fileMenu->addAction(QStringLiteral("&Open"));
  c.openItem->setObjectName(QStringLiteral("MenuFileOpen"));
  c.openItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
  BuildFollowing();
  BuildReceiving();
  archiveMenu_ = new mission::ArchiveMenu(
      *c.fileMenu, nullptr, *c.statusLine, numberStyle_, hooks_.Archive,
      [this](const QString& note) { ShowArchiveNote(note); }, this);
  connect(&archiveMenu_->SharingSender(), &mission::Sharing::Changed, this, &MainWindow::DrawStatusLine);
  c.exitItem = c.fileMenu->addAction(QStringLiteral("E&xit"));
  c.exitItem->setObjectName(QStringLiteral("MenuFileExit"));
  c.exitItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  BuildLimits();
  c.infoItem = menuBar()->addAction(QStringLiteral("&Info"));
  c.infoItem->setObjectName(QStringLiteral("MnuInfo"));
  connect(c.openItem, &QAction::triggered, this, &MainWindow::OpenLogFile);
  connect(c.exitItem, &QAction::triggered, this, [this] { hooks_.EndProgram(); });
  connect(c.infoItem, &QAction::triggered, this, &MainWindow::ShowAboutWindow);
}

void MainWindow::FixWindowSize() {
  const QSize client(Pixels(ClientWidthTwips), Pixels(ClientHeightTwips));
  controls_.clientArea->setFixedSize(client);
  const int menuHeight = menuBar()->isNativeMenuBar() ? 0 : menuBar()->sizeHint().height();
  setFixedSize(client.width(), client.height() + menuHeight);
}

QMargins MainWindow::FrameBorders() const {
  const QRect frame = frameGeometry();
  const QRect inside = geometry();
  return {inside.left() - frame.left(), inside.top() - frame.top(), frame.right() - inside.right(),
          frame.bottom() - inside.bottom()};
}

void MainWindow::FitToScreen(const QRect& available) {
  const QSize client(Pixels(ClientWidthTwips), Pixels(ClientHeightTwips));
  const int menuHeight = menuBar()->isNativeMenuBar() ? 0 : menuBar()->sizeHint().height();
  const QMargins borders = FrameBorders();
  const ScreenFit fit =
      FitWindowToArea(QSize(client.width(), client.height() + menuHeight), borders, available,
                      controls_.clientScroller->verticalScrollBar()->sizeHint().width());
  fittedFrame_ = borders;
  setFixedSize(fit.Size);
  move(fit.FrameTopLeft);
}

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (fittedFrame_ || screen() == nullptr) return;
  FitToScreen(screen()->availableGeometry());
  frameLooks_ = 0;
  frameWatch_.start(100);
}

void MainWindow::moveEvent(QMoveEvent* event) {
  QMainWindow::moveEvent(event);
  FitAgainOnceFramed();
}

void MainWindow::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::ActivationChange) FitAgainOnceFramed();
}

// A window manager reports its borders only once the window is on screen, after the
// first fit; the window moves or is activated then, and is fitted again with them. The
// borders can also arrive after the last such event, so they are looked at for three
// seconds after the window is first shown as well.
void MainWindow::FitAgainOnceFramed() {
  if (!fittedFrame_ || screen() == nullptr || FrameBorders() == *fittedFrame_) return;
  FitToScreen(screen()->availableGeometry());
}

// Info names no owner: the About window is a top-level window of its own, and
// there is never more than one.
void MainWindow::ShowAboutWindow() {
  if (!about_) {
    about_ = new AboutWindow(dotsPerInch_);
    about_->setAttribute(Qt::WA_DeleteOnClose);
  }
  about_->show();
  about_->raise();
  about_->activateWindow();
}

}  // namespace teska::ui
