// SPDX-License-Identifier: GPL-3.0-or-later
// The handlers of Form1: opening a log, the paste box, channel selection and
// frame stepping, and the step that ends every load.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QTextDocument>
#include <QUrl>

#include "core/ingest.h"
#include "ui/accessible_names.h"
#include "ui/main_window.h"
#include "ui/window_style.h"

namespace teska::ui {
namespace {

QString FromUtf8(const std::string& text) {
  return QString::fromStdString(text);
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

// A value box's own tooltip, with a note while the shown frame lacks its value.
QString ValueBoxToolTip(int channel, bool missing) {
  QStringList notes;
  if (channel == 15 || channel == 16) notes << QStringLiteral("sensor failed");
  if (missing) notes << QStringLiteral("not in the frame: the frame did not carry this value");
  return notes.join(QStringLiteral("; "));
}

}  // namespace

void Form1::InitChannels() {
  state_.FillChannels();
  for (int k = 0; k < ChannelCount; ++k) {
    const auto i = static_cast<std::size_t>(k);
    Label1[i]->setText(FromUtf8(state_.Channels[i].Name));
    Label2[i]->setText(FromUtf8(state_.Channels[i].Unit));
  }
  for (int k = 0; k <= 3; ++k) {
    Text1[static_cast<std::size_t>(k)]->clear();
    Text1[static_cast<std::size_t>(k)]->setToolTip(ValueBoxToolTip(k, false));
  }
}

void Form1::OpenLogFile() {
  OpenLogPath(hooks_.ChooseLogFile());
}

// Everything File/Open does once the dialog has answered; an empty path is a cancelled dialog.
void Form1::OpenLogPath(const QString& path) {
  const std::string chosen = path.toStdString();
  if (chosen.empty()) {
    // A cancel loads nothing; it empties the path, the status line and the first four boxes.
    // No log is named any more, so none can be followed until the next one is opened.
    StopFollowing();
    state_.LogPath.clear();
    InitChannels();
    status_.clear();
    damageNote_.clear();
    ShowElidedInMiddle(*Text7, status_);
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
  if (state_.SystCount() == 0 && state_.MemsCount() == 0)
    status_ += QStringLiteral(": no SYST or MEMS frame in this file");
  archiveNote_.clear();
  ShowElidedInMiddle(*Text7, status_);
  if (outcome.ReportFailure) pendingFailures_.push_back(*outcome.ReportFailure);
  FinishLoad();
  loadedLog_ = QString::fromStdString(state_.LogPath);
  FollowTheLoadedLog();
  archiveMenu_->LogLoaded(loadedLog_);
}

// A single local file dropped anywhere on the window opens as File/Open would open it.
void Form1::dragEnterEvent(QDragEnterEvent* event) {
  if (!DroppedLogPath(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void Form1::dropEvent(QDropEvent* event) {
  const QString path = DroppedLogPath(event->mimeData());
  if (path.isEmpty()) return;
  event->acceptProposedAction();
  OpenLogPath(path);
}

// Every change of the paste box, typed, pasted or cleared, is a new load of its whole text.
void Form1::Text3_Change() {
  // Pasted text is never followed: the log it replaces is not followed any more either.
  loadedLog_.clear();
  MenuFileFollow->setChecked(false);
  const QByteArray text = PastedBytes(*Text3);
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

void Form1::FinishLoad() {
  HScroll1->setEnabled(true);
  SetBusyPointer(false);
  // Channel 0 shows a SYST frame of this load; no MEMS box may go on showing an earlier one.
  EmptyBoxesOfKind(false);
  // Both exports belong to this load, the one of the kind not shown too; it goes first,
  // so that CsvPath ends naming the SYST export the selection writes.
  if (const auto failure = WriteMemsCsv(state_, exports_, numberStyle_)) pendingFailures_.push_back(*failure);
  Option1.SelectOnly(0);
  Option1_Click(0);
  ShowCounts();
}

void Form1::ShowCounts() {
  Label4->setText(CountSummary());
  NameCountLabel(*Label4);
  const auto systDropped = state_.SystRecords.Dropped();
  const auto memsDropped = state_.MemsRecords.Dropped();
  Label4->setToolTip(systDropped + memsDropped == 0
                         ? QString()
                         : QStringLiteral("Frames beyond %1 were not stored: %2 SYST, %3 MEMS")
                               .arg(RecordCapacity)
                               .arg(systDropped)
                               .arg(memsDropped));
}

// "SYST: 10   |   MEMS: 4"; a "+" after a count marks a kind that dropped frames beyond the table.
QString Form1::CountSummary() const {
  const auto count = [](int n, std::int64_t dropped) {
    return QString::number(n) + (dropped > 0 ? QStringLiteral("+") : QString());
  };
  return QStringLiteral("SYST: ") + count(state_.SystCount(), state_.SystRecords.Dropped()) +
         QStringLiteral("   |   MEMS: ") + count(state_.MemsCount(), state_.MemsRecords.Dropped());
}

void Form1::Option1_Click(int Index) {
  SelectChannel(Index);
}

void Form1::SelectChannel(int Index) {
  HighlightChannel(Index);
  Option1.SelectOnly(Index);
  const int k = SelectedChannel();
  const bool syst = k < FirstMemsChannel;
  // Lowering the maximum below the position runs StepFrame right here, before the text below.
  HScroll1->SetMaximum(syst ? state_.SystCount() : state_.MemsCount());
  const int position = HScroll1->Position();
  Text2->setText(QStringLiteral("%1: #%2 / %3")
                     .arg(syst ? QStringLiteral("SYST") : QStringLiteral("MEMS"))
                     .arg(position)
                     .arg(HScroll1->Maximum()));
  ShowFrameOrNone(syst, position);
  DrawChannelChart(Index);
}

void Form1::HighlightChannel(int Index) {
  for (QLineEdit* box : Text1) SetBackground(box, White);
  SetBackground(Text1[static_cast<std::size_t>(Index)], PaleYellow);
  // The two failed sensors stay grey, selected or not.
  SetBackground(Text1[15], FormGrey);
  SetBackground(Text1[16], FormGrey);
}

void Form1::StepFrame() {
  const bool syst = SelectedChannel() <= 20;
  const int position = HScroll1->Position();
  Text2->setText(QStringLiteral("%1: #%2 / %3")
                     .arg(syst ? QStringLiteral("SYST") : QStringLiteral("MEMS"))
                     .arg(position)
                     .arg(syst ? state_.SystCount() : state_.MemsCount()));
  ShowFrameOrNone(syst, position);
}

// Position 0 exists only while the kind has no frame: its boxes show nothing then.
void Form1::ShowFrameOrNone(bool syst, int position) {
  if (position > 0) {
    ShowFrame(syst, position);
    return;
  }
  EmptyBoxesOfKind(syst);
  damageNote_.clear();
  ShowStatus({});
}

void Form1::ShowFrame(bool syst, int position) {
  const ShowOutcome outcome = syst ? ShowSystFrame(state_, exports_, *this, position, numberStyle_)
                                   : ShowMemsFrame(state_, exports_, *this, position, numberStyle_);
  if (!outcome.Shown) return;
  damageNote_ = DamageNote(syst, position);
  std::vector<IoFailure> failures = std::move(pendingFailures_);
  pendingFailures_.clear();
  failures.insert(failures.end(), outcome.Failures.begin(), outcome.Failures.end());
  ShowStatus(failures);
}

void Form1::DrawChannelChart(int channel) {
  ui::DrawChannelChart(state_, *MSChart1, *Frame1, channel, numberStyle_);
}

// "SYST frame 3: Battery Voltage, Bus Voltage, Battery Current not in the frame" for a
// frame that lacks values; empty for a whole frame or none.
QString Form1::DamageNote(bool syst, int position) const {
  const RecordTable& table = syst ? state_.SystRecords : state_.MemsRecords;
  if (position < 1 || position > table.Count()) return {};
  const TelemetryRecord& record = table(position);
  const int firstChannel = syst ? 0 : FirstMemsChannel;
  QStringList names;
  for (int i = 0; i < (syst ? SystFrameValues : MemsFrameValues); ++i) {
    if (!record.Has(static_cast<std::size_t>(i)))
      names << Unpadded(state_.Channels[static_cast<std::size_t>(firstChannel + i)].Name);
  }
  if (names.isEmpty()) return {};
  return QStringLiteral("%1 frame %2: %3 not in the frame")
      .arg(syst ? QStringLiteral("SYST") : QStringLiteral("MEMS"))
      .arg(position)
      .arg(names.join(QStringLiteral(", ")));
}

// A file that cannot be written is named in the status line rather than in a box
// at every frame step; the line goes back to its usual text once writing works.
// A shown frame that lacks values is named in front.
void Form1::ShowStatus(const std::vector<IoFailure>& failures) {
  QStringList messages;
  for (const IoFailure& failure : failures) messages.append(FromUtf8(failure.Message()));
  messages.removeDuplicates();
  QString text = messages.isEmpty() ? status_ : messages.join(QStringLiteral("; "));
  if (!damageNote_.isEmpty())
    text = text.isEmpty() ? damageNote_ : damageNote_ + QStringLiteral("  |  ") + text;
  if (!archiveNote_.isEmpty())
    text = text.isEmpty() ? archiveNote_ : text + QStringLiteral("  |  ") + archiveNote_;
  ShowElidedInMiddle(*Text7, text);
}

void Form1::ShowArchiveNote(const QString& note) {
  archiveNote_ = note;
  ShowStatus({});
}

void Form1::EmptyBoxesOfKind(bool syst) {
  const int first = syst ? 0 : FirstMemsChannel;
  const int end = syst ? FirstMemsChannel : ChannelCount;
  for (int k = first; k < end; ++k) {
    Text1[static_cast<std::size_t>(k)]->clear();
    Text1[static_cast<std::size_t>(k)]->setToolTip(ValueBoxToolTip(k, false));
  }
  (syst ? Text4 : Text5)->clear();
  (syst ? Text4 : Text5)->setToolTip(QString());
  Text6->clear();
}

void Form1::SetBusyPointer(bool busy) {
  if (busy == busy_) return;
  busy_ = busy;
  if (busy) {
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  } else {
    QGuiApplication::restoreOverrideCursor();
  }
}

// A frame line is longer than the box; its keyword end is the part worth seeing.
void Form1::ShowRawLine(const std::string& line) {
  Text6->setText(FromUtf8(line));
  Text6->setCursorPosition(0);
}

// A box left empty for a value the frame did not carry says so in its tooltip.
void Form1::PutView(const FrameView& view, int firstChannel, int endChannel, QLineEdit& elapsedBox) {
  for (int k = firstChannel; k < endChannel; ++k) {
    const auto i = static_cast<std::size_t>(k);
    Text1[i]->setText(FromUtf8(view.ChannelTexts[i]));
    Text1[i]->setToolTip(ValueBoxToolTip(k, view.Missing.test(i)));
  }
  elapsedBox.setText(FromUtf8(view.ElapsedText));
  elapsedBox.setToolTip(view.Missing.test(static_cast<std::size_t>(firstChannel))
                            ? QStringLiteral("not in the frame: the frame did not carry its time")
                            : QString());
  ShowRawLine(view.RawLine);
}

void Form1::PutSystView(const FrameView& view) {
  PutView(view, 0, FirstMemsChannel, *Text4);
}

void Form1::PutMemsView(const FrameView& view) {
  PutView(view, FirstMemsChannel, ChannelCount, *Text5);
}

}  // namespace teska::ui
