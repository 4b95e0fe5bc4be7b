// The handlers of Form1: opening a log, the paste box, channel selection and
// frame stepping, and the step that ends every load.
#include <QGuiApplication>

#include "core/ingest.h"
#include "ui/main_window.h"
#include "ui/window_style.h"

namespace teska::ui {
namespace {

QString FromUtf8(const std::string& text) {
  return QString::fromStdString(text);
}

}  // namespace

void Form1::InitChannels() {
  state_.FillChannels();
  for (int k = 0; k < ChannelCount; ++k) {
    const auto i = static_cast<std::size_t>(k);
    Label1[i]->setText(FromUtf8(state_.Channels[i].Name));
    Label2[i]->setText(FromUtf8(state_.Channels[i].Unit));
  }
  for (int k = 0; k <= 3; ++k) Text1[static_cast<std::size_t>(k)]->clear();
}

void Form1::OpenLogFile() {
  const std::string previousLogPath = state_.LogPath;
  const QString previousStatus = status_;
  state_.LogPath = hooks_.ChooseLogFile().toStdString();
  InitChannels();
  status_ = FromUtf8(state_.LogPath);
  Text7->setText(status_);
  if (state_.LogPath.empty()) {
    // No log is named any more, so none can be followed until the next one is opened.
    StopFollowing();
    return;
  }
  SetBusyPointer(true);
  const LoadOutcome outcome = LoadLogFile(state_, state_.LogPath);
  if (!outcome.Loaded()) {
    // Nothing was loaded: the window goes on showing the load it had.
    SetBusyPointer(false);
    state_.LogPath = previousLogPath;
    status_ = previousStatus;
    Text7->setText(status_);
    hooks_.ShowError(QStringLiteral("Cannot read the log"), FromUtf8(outcome.LogFailure->Message()));
    return;
  }
  if (outcome.ReportFailure) pendingFailures_.push_back(*outcome.ReportFailure);
  FinishLoad();
  loadedLog_ = QString::fromStdString(state_.LogPath);
  FollowTheLoadedLog();
}

// Every change of the paste box, typed, pasted or cleared, is a new load of its whole text.
void Form1::Text3_Change() {
  // Pasted text is never followed: the log it replaces is not followed any more either.
  loadedLog_.clear();
  MenuFileFollow->setChecked(false);
  const QByteArray text = Text3->toPlainText().toUtf8();
  const LoadOutcome outcome = IngestPastedText(
      state_, std::string_view(text.constData(), static_cast<std::size_t>(text.size())), programDir_);
  if (!outcome.Loaded()) {
    ShowStatus({*outcome.LogFailure});
    return;
  }
  if (outcome.ReportFailure) pendingFailures_.push_back(*outcome.ReportFailure);
  FinishLoad();
}

void Form1::FinishLoad() {
  HScroll1->setEnabled(true);
  SetBusyPointer(false);
  Option1.SelectOnly(0);
  Option1_Click(0);
  ShowCounts();
}

void Form1::ShowCounts() {
  Label4->setText(CountSummary());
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
  if (position > 0) ShowFrame(syst, position);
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
  if (position > 0) ShowFrame(syst, position);
}

void Form1::ShowFrame(bool syst, int position) {
  const NumberStyle style{decimalSeparator_};
  const ShowOutcome outcome = syst ? ShowSystFrame(state_, exports_, *this, position, style)
                                   : ShowMemsFrame(state_, exports_, *this, position, style);
  if (!outcome.Shown) return;
  std::vector<IoFailure> failures = std::move(pendingFailures_);
  pendingFailures_.clear();
  failures.insert(failures.end(), outcome.Failures.begin(), outcome.Failures.end());
  ShowStatus(failures);
}

void Form1::DrawChannelChart(int channel) {
  ui::DrawChannelChart(state_, *MSChart1, *Frame1, channel, NumberStyle{decimalSeparator_});
}

// A file that cannot be written is named in the status line rather than in a box
// at every frame step; the line goes back to its usual text once writing works.
void Form1::ShowStatus(const std::vector<IoFailure>& failures) {
  QStringList messages;
  for (const IoFailure& failure : failures) messages.append(FromUtf8(failure.Message()));
  messages.removeDuplicates();
  Text7->setText(messages.isEmpty() ? status_ : messages.join(QStringLiteral("; ")));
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

void Form1::PutSystView(const FrameView& view) {
  for (int k = 0; k < FirstMemsChannel; ++k) {
    const auto i = static_cast<std::size_t>(k);
    Text1[i]->setText(FromUtf8(view.ChannelTexts[i]));
  }
  Text4->setText(FromUtf8(view.ElapsedText));
  ShowRawLine(view.RawLine);
}

void Form1::PutMemsView(const FrameView& view) {
  for (int k = FirstMemsChannel; k < ChannelCount; ++k) {
    const auto i = static_cast<std::size_t>(k);
    Text1[i]->setText(FromUtf8(view.ChannelTexts[i]));
  }
  Text5->setText(FromUtf8(view.ElapsedText));
  ShowRawLine(view.RawLine);
}

}  // namespace teska::ui
