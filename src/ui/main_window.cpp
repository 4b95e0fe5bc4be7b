// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/main_window.h"

#include <QApplication>
#include <QFileDialog>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QScrollBar>
#include <QShowEvent>

#include "core/ingest.h"
#include "ui/about_window.h"
#include "ui/accessible_names.h"
#include "ui/focus_order.h"
#include "ui/screen_fit.h"
#include "ui/window_style.h"

namespace teska::ui {
namespace {

const QString OpenFilter = QStringLiteral("Log Files (Text Files (*.txt);;All Files (*)");

}  // namespace

// The order of steps matters. The DPI is read before any Pixels call, and hooks are filled before
// controls and menus take them. Controls exist before they are decorated and before menus refer to
// Text7. The menu bar exists before FixWindowSize measures it, and the archive menu exists before
// its remembered file is opened.
Form1::Form1(ProgramFolder folder, const RegionalStyle& regional, WindowHooks hooks, QWidget* parent)
    : QMainWindow(parent),
      programDir_(folder.Path.toStdString()),
      hooks_(std::move(hooks)),
      numberStyle_(regional.Style) {
  // Without a primary screen, dotsPerInch_ keeps its initial value.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) dotsPerInch_ = screen->logicalDotsPerInch();
  FillDefaultHooks();
  setWindowTitle(QString::fromUtf8(ProgramTitle.data(), static_cast<qsizetype>(ProgramTitle.size())));
  setWindowIcon(SatelliteIcon());
  // This gives a fixed-size frame with a title and a close button, but no minimise or maximise
  // buttons.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  setFont(SansFont(8.25));
  BuildControls();
  DecorateControls();
  BuildMenus();
  FixWindowSize();
  // Notes from the regional settings, the program folder and the archive are joined with "; " into
  // one status line, e.g. "A; B".
  QStringList startNotes;
  if (!regional.Problem.empty()) startNotes.append(QString::fromStdString(regional.Problem));
  if (!folder.IsExecutableFolder)
    startNotes.append(QStringLiteral("Pasted text files are written to %1").arg(folder.Path));
  if (const QString archive = archiveMenu_->OpenRemembered(); !archive.isEmpty()) startNotes.append(archive);
  if (!startNotes.isEmpty()) {
    status_ = startNotes.join(QStringLiteral("; "));
    ShowElidedInMiddle(*Text7, status_);
  }
  // The load step of the window.
  InitChannels();
  // Names and the focus order are set once InitChannels has run and every control exists.
  NameControls(*this);
  SetFocusOrder(*this);
  connect(Text3, &QPlainTextEdit::textChanged, this, &Form1::Text3_Change);
  connect(&Option1, &ChannelOptions::Chosen, this, &Form1::Option1_Click);
  // Every frame step goes through the scroll bar's position, whether it comes from a click, a key
  // or the go-to entry.
  connect(HScroll1, &FrameScrollBar::PositionChanged, this, &Form1::StepFrame);
  setAcceptDrops(true);
  // Last, so that it watches every control.
  Navigation = new FrameNavigation(this, Text3, HScroll1, GoToFrame);
}

Form1::~Form1() {
  // The About window is created without a parent, so no Qt parent deletes it. It is deleted here
  // if it is still open.
  delete form2_.data();
}

// Every layout place passes through here, so one DPI value scales the whole window.
int Form1::Pixels(int twips) const {
  return TwipsToPixels(twips, dotsPerInch_);
}

// Only hooks left empty are filled, so a caller such as a test can replace any of them. The
// defaults show dialogs, or end the application with exit code 0.
void Form1::FillDefaultHooks() {
  if (!hooks_.ChooseLogFile) {
    hooks_.ChooseLogFile = [this] {
      QString filter = OpenFilter.section(QStringLiteral(";;"), 0, 0);
      return QFileDialog::getOpenFileName(this, QStringLiteral("Open"), QString(), OpenFilter, &filter);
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
      return QFileDialog::getSaveFileName(this, QStringLiteral("Save chart"), suggestedName, filter);
    };
  }
}

void Form1::BuildControls() {
  ClientScroller = new QScrollArea(this);
  ClientScroller->setFrameShape(QFrame::NoFrame);
  // The client area keeps its fixed size. The scroller shows scroll bars when the window is made
  // smaller than it.
  ClientScroller->setWidgetResizable(false);
  // Tab goes from control to control; the scroll area follows the focus, never takes it.
  ClientScroller->setFocusPolicy(Qt::NoFocus);
  ClientArea = new QWidget();
  ClientScroller->setWidget(ClientArea);
  setCentralWidget(ClientScroller);
  // Layout rows list containers before the controls they hold. So Frame1 to Frame3 are already
  // bound when ContainerWidget is asked for them.
  for (const LayoutRow& entry : MainWindowLayout()) {
    QWidget* parentWidget = ContainerWidget(entry.Parent);
    QWidget* widget = CreateControl(entry, parentWidget);
    const TwipRect& r = entry.Place;
    // Width and height are at least one pixel, so a place that rounds to 0 at a low DPI still
    // yields a widget with a size.
    widget->setGeometry(Pixels(r.Left), Pixels(r.Top), std::max(1, Pixels(r.Width)),
                        std::max(1, Pixels(r.Height)));
    BindControl(entry, widget);
    // controls_ pairs each layout row with its widget, in layout order.
    controls_.emplace_back(&entry, widget);
  }
}

// Form maps to the client area, as does any value the switch does not name.
QWidget* Form1::ContainerWidget(Container container) const {
  switch (container) {
    case Container::Frame1:
      return Frame1;
    case Container::Frame2:
      return Frame2;
    case Container::Frame3:
      return Frame3;
    case Container::Form:
      break;
  }
  return ClientArea;
}

// A kind the switch does not name gets a plain QWidget.
QWidget* Form1::CreateControl(const LayoutRow& entry, QWidget* parent) {
  switch (entry.Kind) {
    case ControlKind::Line: {
      auto* line = new QFrame(parent);
      line->setFrameShape(QFrame::HLine);
      line->setFrameShadow(QFrame::Plain);
      return line;
    }
    case ControlKind::TextBox:
      return new QLineEdit(parent);
    case ControlKind::PasteBox:
      return new QPlainTextEdit(parent);
    case ControlKind::Button:
      return new QPushButton(parent);
    case ControlKind::Picture:
      return new QLabel(parent);
    case ControlKind::GroupBox:
      return new QGroupBox(parent);
    case ControlKind::Label:
      return new QLabel(parent);
    case ControlKind::OptionButton:
      return new QRadioButton(parent);
    case ControlKind::ScrollBar:
      return new FrameScrollBar(parent);
    case ControlKind::Chart:
      // The chart gets the regional decimal separator, so its numbers match the value boxes.
      return new ChannelChart(numberStyle_.DecimalSeparator, parent);
  }
  return new QWidget(parent);
}

void Form1::BindControl(const LayoutRow& entry, QWidget* widget) {
  const auto k = static_cast<std::size_t>(entry.Index);
  const std::string_view name = entry.Name;
  // Channel controls are named Name_Index, e.g. Text1 at index 3 becomes "Text1_3". Other controls
  // keep their form name.
  widget->setObjectName(entry.Index < 0
                            ? QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()))
                            : QStringLiteral("%1_%2")
                                  .arg(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())))
                                  .arg(entry.Index));
  // The form name chooses the member to bind. Each static_cast relies on the row's Kind having
  // created the matching widget type. A name not listed is created and placed, but bound to no
  // member.
  if (name == "Option1")
    Option1.Adopt(entry.Index, static_cast<QRadioButton*>(widget));
  else if (name == "Label1")
    Label1[k] = static_cast<QLabel*>(widget);
  else if (name == "Text1")
    Text1[k] = static_cast<QLineEdit*>(widget);
  else if (name == "Label2")
    Label2[k] = static_cast<QLabel*>(widget);
  else if (name == "Line1")
    Line1 = static_cast<QFrame*>(widget);
  else if (name == "Text3")
    Text3 = static_cast<QPlainTextEdit*>(widget);
  else if (name == "Command1")
    Command1 = static_cast<QPushButton*>(widget);
  else if (name == "Image1")
    Image1 = static_cast<QLabel*>(widget);
  else if (name == "Text6")
    Text6 = static_cast<QLineEdit*>(widget);
  else if (name == "Frame1")
    Frame1 = static_cast<QGroupBox*>(widget);
  else if (name == "Frame2")
    Frame2 = static_cast<QGroupBox*>(widget);
  else if (name == "Frame3")
    Frame3 = static_cast<QGroupBox*>(widget);
  else if (name == "Text7")
    Text7 = static_cast<QLineEdit*>(widget);
  else if (name == "GoToFrame")
    GoToFrame = static_cast<QLineEdit*>(widget);
  else if (name == "Text2")
    Text2 = static_cast<QLineEdit*>(widget);
  else if (name == "HScroll1")
    HScroll1 = static_cast<FrameScrollBar*>(widget);
  else if (name == "Text4")
    Text4 = static_cast<QLineEdit*>(widget);
  else if (name == "Label4")
    Label4 = static_cast<QLabel*>(widget);
  else if (name == "Text5")
    Text5 = static_cast<QLineEdit*>(widget);
  else if (name == "MSChart1")
    MSChart1 = static_cast<ChannelChart*>(widget);
}

void Form1::DecorateControls() {
  ClientArea->setAutoFillBackground(true);
  // The client area and the scroller's viewport both get the form grey, so any space the scroller
  // shows beyond the client is grey too.
  SetBackground(ClientArea, FormGrey);
  SetBackground(ClientScroller->viewport(), FormGrey);

  Text3->setFont(PasteFont());
  SetBackground(Text3, PasteGrey);
  Text3->setLineWrapMode(QPlainTextEdit::NoWrap);
  // A Tab typed here would be a change of the text, and so a load: it moves the focus instead.
  Text3->setTabChangesFocus(true);
  Text3->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Text3->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Marked for drops that nothing handles, so dropped data is not inserted.
  Text3->setAcceptDrops(false);
  Text3->viewport()->setAcceptDrops(false);
  Text3->setPlainText(QStringLiteral("...paste telemetry here\r\n"));

  Command1->setText(QStringLiteral("Clear"));
  // Clear empties Text3, which emits textChanged and so runs Text3_Change like any other edit.
  connect(Command1, &QPushButton::clicked, Text3, &QPlainTextEdit::clear);
  Image1->setPixmap(SatellitePixmap());
  Image1->setScaledContents(true);

  Text6->setReadOnly(true);
  Text6->setFont(SansFont(8.25, true));
  SetBackground(Text6, FormGrey);

  for (QGroupBox* box : {Frame2, Frame3, Frame1}) {
    box->setFont(SansFont(8.25, true));
    SetTextColour(box, CaptionGrey);
  }
  Frame2->setTitle(QStringLiteral("System Status"));
  Frame3->setTitle(QStringLiteral("MEMS"));
  Frame1->setTitle(QStringLiteral("Graph"));

  Text7->setFrame(false);
  SetBackground(Text7, FormGrey);
  SetTextColour(Text7, CaptionGrey);
  Text2->setFrame(false);
  Text2->setReadOnly(true);
  SetBackground(Text2, FormGrey);
  SetTextColour(Text2, palette().color(QPalette::WindowText));
  HScroll1->setEnabled(false);
  GoToFrame->setFont(SansFont(8.25));

  for (QLineEdit* box : {Text4, Text5}) {
    box->setFont(SansFont(8.25));
    SetTextColour(box, Qt::black);
    SetBackground(box, White);
  }
  Label4->setFont(SansFont(8.25, true));
  SetTextColour(Label4, CountBlue);
  MSChart1->setToolTip(QStringLiteral("graphical value"));
  MSChart1->setFont(SansFont(8.25));
  MSChart1->SetFileHooks({hooks_.ChooseChartFile, hooks_.ShowError});
  // Each of the ChannelCount channels is decorated in turn, including the hidden one.
  for (int k = 0; k < ChannelCount; ++k) DecorateChannel(k);
}

void Form1::DecorateChannel(int k) {
  const auto i = static_cast<std::size_t>(k);
  // The caption is clipped by the button's width, so only the circular mark shows.
  Option1[k]->setText(QStringLiteral("Option1"));
  for (QWidget* widget : {static_cast<QWidget*>(Option1[k]), static_cast<QWidget*>(Label1[i]),
                          static_cast<QWidget*>(Label2[i]), static_cast<QWidget*>(Text1[i])}) {
    widget->setFont(SansFont(8.25));
    SetTextColour(widget, Qt::black);
  }
  Text1[i]->setReadOnly(true);
  // Channels 15 and 16 get grey boxes with a "sensor failed" tooltip; every other channel's box is
  // white.
  SetBackground(Text1[i], k == 15 || k == 16 ? FormGrey : White);
  if (k == 15 || k == 16) Text1[i]->setToolTip(QStringLiteral("sensor failed"));
  // Only channel 0 starts checked.
  Option1[k]->setChecked(k == 0);
  // Channel 17 lies outside the client area: hidden, no key, click or focus move reaches it.
  if (k == HiddenChannel) {
    for (QWidget* widget : {static_cast<QWidget*>(Option1[k]), static_cast<QWidget*>(Label1[i]),
                            static_cast<QWidget*>(Label2[i]), static_cast<QWidget*>(Text1[i])}) {
      widget->setFocusPolicy(Qt::NoFocus);
      widget->hide();
    }
  }
}

void Form1::BuildMenus() {
  MnuFile = menuBar()->addMenu(QStringLiteral("&File"));
  MenuFileOpen = MnuFile->addAction(QStringLiteral("&Open"));
  MenuFileOpen->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
  BuildFollowing();
  archiveMenu_ = new mission::ArchiveMenu(
      *MnuFile, nullptr, *Text7, numberStyle_, hooks_.Archive,
      [this](const QString& note) { ShowArchiveNote(note); }, this);
  // Exit is added last, so it ends the File menu.
  MenuFileExit = MnuFile->addAction(QStringLiteral("E&xit"));
  MenuFileExit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  // Info is an action on the menu bar itself, with no menu under it. A click opens the About
  // window directly.
  MnuInfo = menuBar()->addAction(QStringLiteral("&Info"));
  connect(MenuFileOpen, &QAction::triggered, this, &Form1::OpenLogFile);
  connect(MenuFileExit, &QAction::triggered, this, [this] { hooks_.EndProgram(); });
  connect(MnuInfo, &QAction::triggered, this, &Form1::ShowAboutWindow);
}

void Form1::FixWindowSize() {
  const QSize client(Pixels(ClientWidthTwips), Pixels(ClientHeightTwips));
  ClientArea->setFixedSize(client);
  // A native menu bar lies outside the window and adds no height.
  const int menuHeight = menuBar()->isNativeMenuBar() ? 0 : menuBar()->sizeHint().height();
  setFixedSize(client.width(), client.height() + menuHeight);
}

// This is the thickness of each side of the window manager's frame: the gap between the frame
// geometry and the window geometry.
QMargins Form1::FrameBorders() const {
  const QRect frame = frameGeometry();
  const QRect inside = geometry();
  return {inside.left() - frame.left(), inside.top() - frame.top(), frame.right() - inside.right(),
          frame.bottom() - inside.bottom()};
}

void Form1::FitToScreen(const QRect& available) {
  const QSize client(Pixels(ClientWidthTwips), Pixels(ClientHeightTwips));
  const int menuHeight = menuBar()->isNativeMenuBar() ? 0 : menuBar()->sizeHint().height();
  const QMargins borders = FrameBorders();
  // The scroll bar's width is passed so that room for the scroller's bar can be kept when the
  // window must shrink to fit.
  const ScreenFit fit = FitWindowToArea(QSize(client.width(), client.height() + menuHeight), borders,
                                        available, ClientScroller->verticalScrollBar()->sizeHint().width());
  // The borders used are recorded, so FitAgainOnceFramed can tell when the real ones differ.
  fittedFrame_ = borders;
  setFixedSize(fit.Size);
  move(fit.FrameTopLeft);
}

void Form1::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // The fit happens only on the first show; an empty fittedFrame_ means no fit yet.
  if (!fittedFrame_ && screen() != nullptr) FitToScreen(screen()->availableGeometry());
}

void Form1::moveEvent(QMoveEvent* event) {
  QMainWindow::moveEvent(event);
  FitAgainOnceFramed();
}

void Form1::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::ActivationChange) FitAgainOnceFramed();
}

// A window manager reports its borders only once the window is on screen, after the
// first fit; the window moves or is activated then, and is fitted again with them.
void Form1::FitAgainOnceFramed() {
  // There is a refit only after a first fit, and only when the borders differ from those last
  // used. So the refit's own move, with unchanged borders, does not fit again.
  if (!fittedFrame_ || screen() == nullptr || FrameBorders() == *fittedFrame_) return;
  FitToScreen(screen()->availableGeometry());
}

// Info names no owner: the About window is a top-level window of its own, and
// there is never more than one.
void Form1::ShowAboutWindow() {
  // An About window still open is reused. WA_DeleteOnClose deletes it when closed, and the next
  // Info then creates a new one.
  if (!form2_) {
    form2_ = new Form2(dotsPerInch_);
    form2_->setAttribute(Qt::WA_DeleteOnClose);
  }
  // Raising and activating bring an open About window back in front of the main window.
  form2_->show();
  form2_->raise();
  form2_->activateWindow();
}

}  // namespace teska::ui
