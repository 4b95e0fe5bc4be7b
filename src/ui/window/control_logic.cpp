// SPDX-License-Identifier: GPL-3.0-or-later
// The handlers of the main window: opening a log, the paste box, channel selection and
// frame stepping, and the step that ends every load. Which frame is shown is the frame
// session's to say; the frame scroll bar shows its position.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QTextDocument>
#include <QUrl>
#include <algorithm>

#include "core/ingest.h"
#include "core/parser.h"
#include "ui/accessibility/accessible_names.h"
#include "ui/chart/channel_chart.h"
#include "ui/style/window_style.h"
#include "ui/window/main_window.h"
#include "ui/window/status_line.h"

namespace teska::ui {
namespace {

QString FromUtf8(const std::string& text) {
  return QString::fromStdString(text);
}

QString KindName(FrameKind kind) {
  return kind == FrameKind::Syst ? QStringLiteral("SYST") : QStringLiteral("MEMS");
}

// The path of a drop that carries exactly one local file; empty for anything else.
QString DroppedLogPath(const QMimeData* data) {
  if (data == nullptr || !data->hasUrls()) return {};
  const QList<QUrl> urls = data->urls();
  if (urls.size() != 1 || !urls.front().isLocalFile()) return {};
  return urls.front().toLocalFile();
}

// The paste box's text as typed: a no-break space or a line separator reaches the core
// as the same bytes a file would hold. Only the box's own breaks between lines, which
// the document keeps as paragraph separators, become line ends.
QByteArray PastedBytes(const QPlainTextEdit& box) {
  QString text = box.document()->toRawText();
  text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  return text.toUtf8();
}

QString Unpadded(const std::string& name) {
  return FromUtf8(name).trimmed();
}

// What the shown frame holds of a value: the value, nothing at all, or a field that is no number.
enum class Held { Value, Nothing, NoNumber };

Held HeldIn(const FrameView& view, std::size_t channel) {
  if (!view.Missing.test(channel)) return Held::Value;
  return view.NotANumber.test(channel) ? Held::NoNumber : Held::Nothing;
}

// A value box's own tooltip, with a note while the shown frame lacks its value.
QString ValueBoxToolTip(const ChannelInfo& channel, Held held) {
  QStringList notes;
  if (channel.SensorFailed) notes << QStringLiteral("sensor failed");
  if (held == Held::Nothing) notes << QStringLiteral("not in the frame: the frame did not carry this value");
  if (held == Held::NoNumber)
    notes << QStringLiteral("not a number in the frame: the frame's field for this value is no number");
  return notes.join(QStringLiteral("; "));
}

QString ElapsedBoxToolTip(Held held) {
  if (held == Held::Nothing) return QStringLiteral("not in the frame: the frame did not carry its time");
  if (held == Held::NoNumber)
    return QStringLiteral("not a number in the frame: the frame's time field is no number");
  return {};
}

// The boxes InitChannels empties: those of the time and the two command counters and the interval.
constexpr int BoxesEmptiedAtInit = 4;

}  // namespace

void MainWindow::InitChannels() {
  state_.FillChannels();
  for (int k = 0; k < ChannelCount; ++k) {
    const auto i = static_cast<std::size_t>(k);
    controls_.nameLabels[i]->setText(FromUtf8(state_.Channels[i].Name));
    controls_.unitLabels[i]->setText(FromUtf8(state_.Channels[i].Unit));
  }
  for (std::size_t i = 0; i < BoxesEmptiedAtInit; ++i) {
    controls_.valueBoxes[i]->clear();
    controls_.valueBoxes[i]->setToolTip(ValueBoxToolTip(state_.Channels[i], Held::Value));
    // An empty box says nothing of limits either.
    if (valueStates_[i] != limits::ValueState::NoValue) {
      valueStates_[i] = limits::ValueState::NoValue;
      PaintValueBox(static_cast<int>(i));
      DescribeValueBox(*controls_.valueBoxes[i], state_.Channels[i], static_cast<int>(i), QString());
    }
  }
}

void MainWindow::OpenLogFile() {
  OpenLogPath(hooks_.ChooseLogFile());
}

// Everything File/Open does once the dialog has answered; an empty path is a cancelled dialog.
void MainWindow::OpenLogPath(const QString& path) {
  const std::string chosen = path.toStdString();
  if (chosen.empty()) {
    // A cancel loads nothing; it empties the path, the status line and the first four boxes.
    // No log is named any more, so none can be followed until the next one is opened.
    StopFollowing();
    state_.LogPath.clear();
    InitChannels();
    status_.clear();
    damageNote_.clear();
    ShowStatusText(status_);
    return;
  }
  LoadLogPath(path, LogOrigin::Chosen);
}

// File/Open's road, also taken by the receiver's station log: a log it has only begun to
// write is no wrong file picked, even without a frame yet.
void MainWindow::LoadLogPath(const QString& path, LogOrigin origin) {
  const std::string chosen = path.toStdString();
  if (archiveMenu_->Link().HoldsFile(path)) {
    // Refused before it is read, as a file that cannot be read is: the window keeps its load.
    hooks_.ShowError(
        QStringLiteral("Cannot read the log"),
        QStringLiteral("%1 is a file of the open mission archive, not a receiver's log").arg(path));
    return;
  }
  const std::string previousLogPath = state_.LogPath;
  state_.LogPath = chosen;
  SetBusyPointer(true);
  const LoadOutcome outcome = LoadLogFile(state_, state_.LogPath);
  if (!outcome.Loaded()) {
    // Nothing was loaded: the window goes on showing the load it had, every box as it was.
    SetBusyPointer(false);
    state_.LogPath = previousLogPath;
    hooks_.ShowError(QStringLiteral("Cannot read the log"), FromUtf8(outcome.LogFailure->Message()));
    return;
  }
  InitChannels();
  status_ = FromUtf8(state_.LogPath);
  // A load without a single frame is kept, but the operator should see that the wrong file was picked.
  // (A kind that dropped frames has a full table, so the counts alone tell.)
  if (state_.SystCount() == 0 && state_.MemsCount() == 0 && origin == LogOrigin::Chosen)
    status_ += QStringLiteral(": no SYST or MEMS frame in this file");
  archiveNote_.clear();
  ShowStatusText(status_);
  if (outcome.ReportFailure) pendingFailures_.push_back(*outcome.ReportFailure);
  FinishLoad();
  // A log opened is read frame by frame: the frame keys work at once, not in the paste box
  // the focus may have been in. (A window not yet active gives it the focus once it is.)
  controls_.frameBar->setFocus(Qt::OtherFocusReason);
  loadedLog_ = QString::fromStdString(state_.LogPath);
  FollowTheLoadedLog();
  archiveMenu_->LogLoaded(loadedLog_);
}

// A single local file dropped anywhere on the window opens as File/Open would open it.
void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (!DroppedLogPath(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
  const QString path = DroppedLogPath(event->mimeData());
  if (path.isEmpty()) return;
  event->acceptProposedAction();
  OpenLogPath(path);
}

// Every change of the paste box, typed, pasted or cleared, is a new load of its whole text.
void MainWindow::PastedTextChanged() {
  // Pasted text is never followed: the log it replaces is not followed any more either.
  loadedLog_.clear();
  controls_.followItem->setChecked(false);
  const QByteArray text = PastedBytes(*controls_.pasteBox);
  const LoadOutcome outcome = IngestPastedText(
      state_, std::string_view(text.constData(), static_cast<std::size_t>(text.size())), programDir_);
  if (!outcome.Loaded()) {
    ShowStatus({*outcome.LogFailure});
    return;
  }
  // The opened log's name would say the files went beside it.
  status_ = QStringLiteral("Pasted text; files in %1").arg(FromUtf8(programDir_));
  archiveNote_.clear();
  archiveMenu_->PastedTextLoaded();
  if (outcome.ReportFailure) pendingFailures_.push_back(*outcome.ReportFailure);
  FinishLoad();
}

void MainWindow::FinishLoad() {
  controls_.frameBar->setEnabled(true);
  SetBusyPointer(false);
  // Both exports belong to this load, the one of the kind not shown too; it goes first,
  // as the selection below writes the SYST export. The selection shows this load's frames
  // in both panels.
  if (auto failure = session_.WriteExport(FrameKind::Mems)) pendingFailures_.push_back(std::move(*failure));
  options_.SelectOnly(0);
  SelectChannel(0);
  ShowCounts();
  CountAlarms();
}

void MainWindow::ShowCounts() {
  QLabel& counts = *controls_.counts;
  counts.setText(CountSummary());
  NameCountLabel(counts);
  const auto systDropped = state_.SystRecords.Dropped();
  const auto memsDropped = state_.MemsRecords.Dropped();
  counts.setToolTip(systDropped + memsDropped == 0
                        ? QString()
                        : QStringLiteral("Frames beyond %1 were not stored: %2 SYST, %3 MEMS")
                              .arg(RecordCapacity)
                              .arg(systDropped)
                              .arg(memsDropped));
}

// "SYST: 10   |   MEMS: 4"; a "+" after a count marks a kind that dropped frames beyond the table.
QString MainWindow::CountSummary() const {
  const auto count = [](int n, std::int64_t dropped) {
    return QString::number(n) + (dropped > 0 ? QStringLiteral("+") : QString());
  };
  return QStringLiteral("SYST: ") + count(state_.SystCount(), state_.SystRecords.Dropped()) +
         QStringLiteral("   |   MEMS: ") + count(state_.MemsCount(), state_.MemsRecords.Dropped());
}

FrameKind MainWindow::SelectedKind() const {
  return state_.Channels[static_cast<std::size_t>(SelectedChannel())].Kind;
}

// A channel chosen by the operator, or channel 0 at the end of a load: the session turns to
// its kind, which may move the position, before anything is shown.
void MainWindow::SelectChannel(int channel) {
  HighlightChannel(channel);
  options_.SelectOnly(channel);
  const bool moved = session_.Turn(SelectedKind());
  ShowFramePosition();
  // A position the new count moved is a step of its own, shown as every step is; the
  // selection then shows its frame too, so the files are written twice.
  if (moved) ShowFrameOrNone();
  ShowFrameOrNone();
  ShowOtherPanel();
  DrawChannelChart(channel);
  MarkShownFrame();
}

// The failed sensors' boxes stay grey, selected or not; a value out of limits shows its
// limit's colour (window_limits.cpp).
void MainWindow::HighlightChannel(int channel) {
  highlighted_ = channel;
  for (int k = 0; k < ChannelCount; ++k) PaintValueBox(k);
}

// The operator moved the frame scroll bar.
void MainWindow::StepFrame(int position) {
  (void)session_.MoveTo(position);
  ShowFramePosition();
  ShowFrameOrNone();
  ShowOtherPanel();
  MarkShownFrame();
}

// The session's position on the scroll bar and in the position text: "SYST: #7 / 10".
void MainWindow::ShowFramePosition() {
  controls_.frameBar->ShowRange(session_.Count(), session_.Position());
  controls_.framePosition->setText(QStringLiteral("%1: #%2 / %3")
                                       .arg(KindName(session_.Kind()))
                                       .arg(session_.Position())
                                       .arg(session_.Count()));
}

// Position 0 exists only while the kind has no frame: its boxes show nothing then.
void MainWindow::ShowFrameOrNone() {
  if (session_.Position() == 0) {
    EmptyBoxesOfKind(session_.Kind());
    damageNote_.clear();
    ShowStatus({});
    return;
  }
  const ShowOutcome outcome = session_.Show(*this);
  if (!outcome.Shown) return;
  damageNote_ = DamageNote();
  std::vector<IoFailure> failures = std::move(pendingFailures_);
  pendingFailures_.clear();
  failures.insert(failures.end(), outcome.Failures.begin(), outcome.Failures.end());
  ShowStatus(failures);
  emit FrameShown(session_.Position());
}

// The chart charts the selected channel, of the shown frame's kind: the shown frame is its row.
void MainWindow::MarkShownFrame() {
  controls_.chart->MarkFrame(session_.OnFrame() ? session_.Position() : 0);
}

// The chart's description tells assistive technology what the new series holds.
void MainWindow::DrawChannelChart(int channel) {
  ui::DrawChannelChart(state_, *controls_.chart, *controls_.chartBox, channel, numberStyle_);
  const limits::ChannelLimits* channelLimits = limitsMenu_->Limits().Of(channel);
  controls_.chart->SetLimits(channelLimits ? std::optional(*channelLimits) : std::nullopt);
  DescribeChart(*controls_.chart, state_.Channels[static_cast<std::size_t>(channel)], channel, numberStyle_);
}

// "SYST frame 3: Bus Voltage, Battery Current not in the frame; Battery Voltage not a
// number in the frame" for a shown frame that lacks values; empty for a whole frame or none.
QString MainWindow::DamageNote() const {
  const FrameKind kind = session_.Kind();
  if (!session_.OnFrame()) return {};
  const TelemetryRecord& record = state_.Records(kind)(session_.Position());
  QStringList absent;
  QStringList noNumbers;
  for (int k = FirstChannelOf(kind); k < EndChannelOf(kind); ++k) {
    const ChannelInfo& channel = state_.Channels[static_cast<std::size_t>(k)];
    const auto value = static_cast<std::size_t>(channel.ValueIndex);
    if (record.Has(value)) continue;
    (WhyMissing(kind, record, value) == Absence::NotANumber ? noNumbers : absent) << Unpadded(channel.Name);
  }
  QStringList lists;
  if (!absent.isEmpty()) lists << absent.join(QStringLiteral(", ")) + QStringLiteral(" not in the frame");
  if (!noNumbers.isEmpty())
    lists << noNumbers.join(QStringLiteral(", ")) + QStringLiteral(" not a number in the frame");
  if (lists.isEmpty()) return {};
  return QStringLiteral("%1 frame %2: %3")
      .arg(KindName(kind))
      .arg(session_.Position())
      .arg(lists.join(QStringLiteral("; ")));
}

// A file that cannot be written is named in the status line rather than in a box
// at every frame step; the line goes back to its usual text once writing works.
// A shown frame that lacks values is named in front.
void MainWindow::ShowStatus(const std::vector<IoFailure>& failures) {
  QStringList messages;
  for (const IoFailure& failure : failures) messages.append(FromUtf8(failure.Message()));
  messages.removeDuplicates();
  ShowStatusText(messages.isEmpty() ? status_ : messages.join(QStringLiteral("; ")));
}

void MainWindow::ShowStatusText(const QString& text) {
  shownNews_ = text;
  DrawStatusLine();
}

// The receiver's state stands before the news, so that neither hides the other: an
// elided line keeps both ends, and its tooltip holds it whole.
void MainWindow::DrawStatusLine() {
  QStringList parts;
  const QString receiving = receiverMenu_ != nullptr ? receiverMenu_->StatusText() : QString();
  const QString sharing = archiveMenu_ != nullptr ? archiveMenu_->SharingText() : QString();
  for (const QString& part : {damageNote_, receiving, shownNews_, archiveNote_, sharing}) {
    if (!part.isEmpty()) parts << part;
  }
  ShowElidedInMiddle(*controls_.statusLine, parts);
}

void MainWindow::ShowArchiveNote(const QString& note) {
  archiveNote_ = note;
  ShowStatus({});
}

void MainWindow::EmptyBoxesOfKind(FrameKind kind) {
  EmptyPanel(kind);
  controls_.rawLine->clear();
}

void MainWindow::EmptyPanel(FrameKind kind) {
  for (int k = FirstChannelOf(kind); k < EndChannelOf(kind); ++k) {
    const auto i = static_cast<std::size_t>(k);
    controls_.valueBoxes[i]->clear();
    controls_.valueBoxes[i]->setToolTip(ValueBoxToolTip(state_.Channels[i], Held::Value));
  }
  ShowValueStates(kind, 0);
  controls_.ElapsedBox(kind)->clear();
  controls_.ElapsedBox(kind)->setToolTip(QString());
}

// The panel of the kind not chosen shows its frame at the same position, or its last frame
// when it has fewer. Only the boxes change: that kind's files are written when its own
// frames are shown, as ever, and the raw line keeps the chosen kind's frame.
void MainWindow::ShowOtherPanel() {
  const FrameKind other = OtherKind(session_.Kind());
  const int count = state_.Count(other);
  if (count == 0) {
    EmptyPanel(other);
    return;
  }
  const int frame = std::clamp(session_.Position(), 1, count);
  PutPanel(other == FrameKind::Syst ? BuildSystView(state_, frame, numberStyle_)
                                    : BuildMemsView(state_, frame, numberStyle_),
           other);
}

void MainWindow::SetBusyPointer(bool busy) {
  if (busy == busy_) return;
  busy_ = busy;
  if (busy) {
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  } else {
    QGuiApplication::restoreOverrideCursor();
  }
}

// A frame line is longer than the box; its keyword end is the part worth seeing.
void MainWindow::ShowRawLine(const std::string& line) {
  controls_.rawLine->setText(FromUtf8(line));
  controls_.rawLine->setCursorPosition(0);
}

void MainWindow::PutView(const FrameView& view, FrameKind kind) {
  PutPanel(view, kind);
  ShowRawLine(view.RawLine);
}

// A box left empty for a value the frame did not carry says so in its tooltip, and one
// out of limits says which limit it crossed.
void MainWindow::PutPanel(const FrameView& view, FrameKind kind) {
  const int firstChannel = FirstChannelOf(kind);
  ShowValueStates(kind, view.Frame);
  for (int k = firstChannel; k < EndChannelOf(kind); ++k) {
    const auto i = static_cast<std::size_t>(k);
    controls_.valueBoxes[i]->setText(FromUtf8(view.ChannelTexts[i]));
    QStringList tip(ValueBoxToolTip(state_.Channels[i], HeldIn(view, i)));
    tip << LimitNoteOf(k);
    tip.removeAll(QString());
    controls_.valueBoxes[i]->setToolTip(tip.join(QStringLiteral("; ")));
  }
  QLineEdit& elapsedBox = *controls_.ElapsedBox(kind);
  elapsedBox.setText(FromUtf8(view.ElapsedText));
  elapsedBox.setToolTip(ElapsedBoxToolTip(HeldIn(view, static_cast<std::size_t>(firstChannel))));
}

void MainWindow::PutSystView(const FrameView& view) {
  PutView(view, FrameKind::Syst);
}

void MainWindow::PutMemsView(const FrameView& view) {
  PutView(view, FrameKind::Mems);
}

}  // namespace teska::ui
