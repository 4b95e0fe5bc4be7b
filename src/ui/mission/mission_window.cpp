// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/mission/mission_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMessageBox>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrent>
#include <algorithm>

#include "ui/dialogs/file_dialogs.h"
#include "ui/mission/window_placement.h"

namespace teska::ui::mission {
namespace {

using teska::mission::PlacedChannel;
using teska::mission::PlotContent;
using teska::mission::PlotKind;
using teska::mission::ReadFailure;

// The size the window asks for where the screen has room for it.
constexpr QSize WantedSize(1180, 780);

// The window manager's frame around a window that has been shown; none before.
QMargins FrameOf(const QWidget& window) {
  // Each margin is the distance between the outer frame and the client area on that side. For
  // example, a frame whose left edge is 100 and whose inside starts at 108 gives a left margin of
  // 8. Before the window is framed, both rectangles are equal and every margin is 0.
  const QRect frame = window.frameGeometry();
  const QRect inside = window.geometry();
  return {inside.left() - frame.left(), inside.top() - frame.top(), frame.right() - inside.right(),
          frame.bottom() - inside.bottom()};
}

// Colours told apart at a glance, on white and when printed.
const QColor Palette[] = {{31, 119, 180},  {214, 39, 40},  {44, 160, 44},   {255, 127, 14},
                          {148, 103, 189}, {140, 86, 75},  {227, 119, 194}, {100, 100, 100},
                          {188, 189, 34},  {23, 190, 207}, {0, 0, 128},     {128, 0, 0}};

// The wait cursor while the archive is read on the window's thread.
class WaitCursor {
 public:
  // The override cursor is set only when reading is true, and the destructor undoes only what the
  // constructor set.
  explicit WaitCursor(bool reading) : shown_(reading) {
    if (shown_) QApplication::setOverrideCursor(Qt::WaitCursor);
  }
  ~WaitCursor() {
    if (shown_) QApplication::restoreOverrideCursor();
  }
  // Copying is forbidden, so each override is restored exactly once.
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

 private:
  bool shown_;
};

// The keyword's size is passed explicitly, so the conversion does not rely on a terminating null
// in the string_view.
QString KeywordOf(FrameKind kind) {
  const std::string_view keyword = FrameKeyword(kind);
  return QString::fromLatin1(keyword.data(), static_cast<qsizetype>(keyword.size()));
}

}  // namespace

// The model is given a function that asks the link for its reader at each call, rather than one
// fixed reader, so the link must outlive the window.
MissionWindow::MissionWindow(ArchiveLink& archive, NumberStyle style, MissionHooks hooks, QWidget* parent)
    : QWidget(parent, Qt::Window),
      archive_(archive),
      style_(std::move(style)),
      hooks_(std::move(hooks)),
      model_([&archive] { return archive.Reader(); }) {
  // Callers may supply their own file chooser and error display; only the missing hooks fall back
  // to a real dialog and message box.
  if (!hooks_.ChooseSaveFile) {
    hooks_.ChooseSaveFile = [this](const QString& title, const QString& suggested, const QString& filter) {
      return ChooseFileToSave(this, title, suggested, filter);
    };
  }
  if (!hooks_.ShowError) {
    hooks_.ShowError = [this](const QString& title, const QString& text) {
      QMessageBox::warning(this, title, text);
    };
  }
  // Build must run before NameControls, which names the widgets Build creates, and before the
  // connections below, which refer to those widgets.
  Build();
  NameControls();
  connect(&archive_, &ArchiveLink::Changed, this, &MissionWindow::FollowArchive);
  // The watchers' finished signals bring each background result back to the window's thread, where
  // the table and summary panel are updated.
  connect(&logReader_, &QFutureWatcher<teska::mission::LogReading>::finished, this,
          &MissionWindow::LogsArrived);
  connect(&summaryReader_, &QFutureWatcher<teska::mission::PassSummaryReading>::finished, this,
          &MissionWindow::PassSummaryArrived);
  connect(&follower_, &ArchiveFollower::ModelChanged, this, &MissionWindow::FollowedArchiveRead);
  connect(&frameWatch_, &QTimer::timeout, this, &MissionWindow::KeepFrameOnScreen);
  connect(&follower_, &ArchiveFollower::ReadingFailed, this, &MissionWindow::Tell);
  if (archive_.IsOpen()) {
    // The follower is pointed at the archive only when one is open, and a failure to follow is
    // shown in the status line.
    if (const auto failure = follower_.Follow(archive_.Name())) Tell(*failure);
  }
  follower_.Watch(true);
  // A first draw happens before any log list exists. The log summaries are read later, once the
  // event loop runs.
  Redraw(false);
  // Once the window stands: with a large archive the summaries take seconds on a thread of
  // their own, which the first channel drawn should not have to share the processor with.
  QTimer::singleShot(0, this, &MissionWindow::ReadLogs);
}

MissionWindow::~MissionWindow() {
  // Waiting for both futures means no background read is still running when the window's members
  // are torn down.
  logReader_.waitForFinished();
  summaryReader_.waitForFinished();
}

// The frame of a window of this program already shown is the best guess of this one's
// before the window manager has framed it.
void MissionWindow::PlaceOnScreen(const QWidget* beside) {
  // The window goes on the screen of the window it is placed beside, or on its own screen when
  // there is none.
  QScreen* shownOn = beside != nullptr ? beside->screen() : screen();
  if (shownOn == nullptr) return;
  setScreen(shownOn);
  // The least size the window's layout allows, once the style has had its say.
  ensurePolished();
  // Activating the layout makes minimumSizeHint reflect the child widgets before the size is
  // computed.
  if (layout() != nullptr) layout()->activate();
  const QMargins frame = FrameOf(beside != nullptr && beside->isVisible() ? *beside : *this);
  std::optional<QRect> besideFrame;
  if (beside != nullptr && beside->isVisible()) besideFrame = beside->frameGeometry();
  // The placement gets the screen's free area, the frame margins, the wanted and least sizes, and
  // the other window's frame when that window is visible.
  setGeometry(PlaceWindow(shownOn->availableGeometry(), frame, WantedSize, minimumSizeHint(), besideFrame));
}

// A window manager frames the window only once it is shown: where the frame it was placed
// with was a guess that fell short, the window is moved so that its frame stays on the
// screen's free area, status line and all.
void MissionWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Looking starts afresh at each show: the timer checks every 100 ms whether the frame has
  // appeared yet.
  frameLooks_ = 0;
  frameWatch_.start(100);
}

void MissionWindow::KeepFrameOnScreen() {
  const bool framed = frameGeometry() != geometry();
  // The wait is for the frame to differ from the client geometry, for at most 20 looks (about two
  // seconds). After the 20th look the check runs even if no frame appeared.
  if (!framed && ++frameLooks_ < 20) return;
  frameWatch_.stop();
  if (screen() == nullptr) return;
  const QRect area = screen()->availableGeometry();
  const QRect frame = frameGeometry();
  if (area.contains(frame)) return;
  // The client size is capped at the free area less the frame margins, but never below the minimum
  // size. The window may therefore still overhang the area when the minimum is too large to fit.
  const QSize inside = size().boundedTo(area.size().shrunkBy(FrameOf(*this)));
  if (inside != size()) resize(inside.expandedTo(minimumSize()));
  const QRect resized = frameGeometry();
  // Each edge is clamped so the frame lies inside the area. For example, with an area from 0 to
  // 1919 and a 1000-wide frame at left 1500, the left edge becomes 920. The max keeps the left and
  // top edges at the area's start when the frame is wider or taller than the area.
  move(std::clamp(resized.left(), area.left(), std::max(area.left(), area.right() + 1 - resized.width())),
       std::clamp(resized.top(), area.top(), std::max(area.top(), area.bottom() + 1 - resized.height())));
}

void MissionWindow::closeEvent(QCloseEvent* event) {
  // Closing stops the follower's watching of the archive. Only the constructor turns it on.
  follower_.Watch(false);
  QWidget::closeEvent(event);
}

// Left and Right in the channel list pan the plot, as they do in the plot: ticking channels
// leaves the focus in the list, where Up and Down still go from channel to channel.
bool MissionWindow::eventFilter(QObject* watched, QEvent* event) {
  // Only plain Left and Right are taken, and only when there is something to pan. Returning true
  // consumes the key, so the list does not also act on it.
  if (watched == channels_ && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool sideways = key->key() == Qt::Key_Left || key->key() == Qt::Key_Right;
    if (sideways && key->modifiers() == Qt::NoModifier && (plot_->IsScatter() || !plot_->Series().empty())) {
      QApplication::sendEvent(plot_, event);
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void MissionWindow::Build() {
  setWindowTitle(QStringLiteral("Mission: %1").arg(archive_.ShortName()));
  // A vertical splitter holds an upper row (logs beside the pass summary) above a lower row
  // (channels beside the plot and its buttons).
  auto* top = new QSplitter(Qt::Vertical, this);
  auto* upper = new QSplitter(Qt::Horizontal, top);
  upper->addWidget(BuildLogPanel());
  summary_ = new PassSummaryPanel(style_, upper);
  upper->addWidget(summary_);
  // The logs get three parts of the upper row's width and the summary two.
  upper->setStretchFactor(0, 3);
  upper->setStretchFactor(1, 2);
  top->addWidget(upper);
  auto* lower = new QSplitter(Qt::Horizontal, top);
  lower->addWidget(BuildChannelPanel());
  auto* plotPanel = new QWidget(lower);
  auto* plotLayout = new QVBoxLayout(plotPanel);
  plotLayout->setContentsMargins(0, 0, 0, 0);
  plot_ = new TrendPlot(style_, plotPanel);
  plot_->SetEmptyText(
      QStringLiteral("Tick channels on the left to plot them over the whole mission.\n"
                     "Choose logs above to plot only their frames."));
  plotLayout->addWidget(plot_, 1);
  auto* buttons = new QHBoxLayout();
  savePng_ = new QPushButton(QStringLiteral("Save as &PNG..."), plotPanel);
  saveSvg_ = new QPushButton(QStringLiteral("Save as S&VG..."), plotPanel);
  exportRange_ = new QPushButton(QStringLiteral("&Export Shown Range..."), plotPanel);
  buttons->addStretch(1);
  for (QPushButton* button : {savePng_, saveSvg_, exportRange_}) buttons->addWidget(button);
  plotLayout->addLayout(buttons);
  lower->addWidget(plotPanel);
  // Extra width of the lower row goes to the plot, and the vertical stretch below gives the lower
  // row the extra height.
  lower->setStretchFactor(1, 1);
  top->addWidget(lower);
  top->setStretchFactor(1, 1);
  note_ = new QLabel(this);
  note_->setWordWrap(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(top, 1);
  layout->addWidget(note_);
  // Placement comes after the layout is complete, so the least size it uses covers every panel.
  PlaceOnScreen(nullptr);

  connect(savePng_, &QPushButton::clicked, this, [this] { SaveThroughDialog(PlotImage::Png); });
  connect(saveSvg_, &QPushButton::clicked, this, [this] { SaveThroughDialog(PlotImage::Svg); });
  connect(exportRange_, &QPushButton::clicked, this, &MissionWindow::ExportThroughDialog);
  auto* savePicture = new QShortcut(QKeySequence::Save, this);
  // The Save shortcut and the context-menu entries click the buttons, so every way of saving runs
  // the same slot.
  connect(savePicture, &QShortcut::activated, savePng_, &QPushButton::click);
  connect(plot_->ContextMenu()->addAction(QStringLiteral("Save as PNG...")), &QAction::triggered, savePng_,
          &QPushButton::click);
  connect(plot_->ContextMenu()->addAction(QStringLiteral("Save as SVG...")), &QAction::triggered, saveSvg_,
          &QPushButton::click);
  connect(plot_->ContextMenu()->addAction(QStringLiteral("Export Shown Range...")), &QAction::triggered,
          exportRange_, &QPushButton::click);
  connect(plot_, &TrendPlot::ViewChanged, this, &MissionWindow::DescribePlot);
  // The plot asks for conflict text through this callback, which caches the last answer.
  plot_->SetConflictTeller([this](FrameKind kind, archive::BootId boot, double missionTime) {
    return TellConflict(kind, boot, missionTime);
  });
  connect(summary_, &PassSummaryPanel::ExportRequested, this, &MissionWindow::ExportPassSummary);
}

QWidget* MissionWindow::BuildLogPanel() {
  auto* box = new QGroupBox(QStringLiteral("Lo&gs"));
  auto* layout = new QVBoxLayout(box);
  auto* filterRow = new QHBoxLayout();
  logFilter_ = new QLineEdit(box);
  logFilter_->setPlaceholderText(QStringLiteral("log or station"));
  logFilter_->setClearButtonEnabled(true);
  auto* filterLabel = new QLabel(QStringLiteral("&Filter:"), box);
  filterLabel->setBuddy(logFilter_);
  filterRow->addWidget(filterLabel);
  filterRow->addWidget(logFilter_, 1);
  layout->addLayout(filterRow);
  logs_ = new LogTableModel(this);
  // The view sits on a proxy that sorts by SortRole, so times and counts sort as numbers while
  // cells still show text.
  logView_ = new QSortFilterProxyModel(this);
  logView_->setSourceModel(logs_);
  logView_->setSortRole(LogTableModel::SortRole);
  // Key column -1 lets the fixed filter text match the displayed text of any column, case ignored.
  logView_->setFilterKeyColumn(-1);
  logView_->setFilterCaseSensitivity(Qt::CaseInsensitive);
  logTable_ = new QTableView(box);
  logTable_->setModel(logView_);
  logTable_->setSortingEnabled(true);
  // At the start, logs are ordered by first mission time, and logs lacking one come first.
  logTable_->sortByColumn(LogTableModel::FirstMissionColumn, Qt::AscendingOrder);
  logTable_->setSelectionBehavior(QAbstractItemView::SelectRows);
  logTable_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  logTable_->verticalHeader()->hide();
  logTable_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  // Columns as wide as a hundred rows need: measuring every row of a thousand logs, each
  // time the archive changes, held the window for a tenth of a second and more.
  logTable_->horizontalHeader()->setResizeContentsPrecision(100);
  logTable_->horizontalHeader()->setStretchLastSection(true);
  layout->addWidget(logTable_);
  connect(logFilter_, &QLineEdit::textChanged, logView_, &QSortFilterProxyModel::setFilterFixedString);
  // Every change of the selected rows recomputes the chosen logs and, when they differ, redraws
  // and rereads the summary.
  connect(logTable_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &MissionWindow::LogSelectionChanged);
  return box;
}

QWidget* MissionWindow::BuildChannelPanel() {
  auto* box = new QGroupBox(QStringLiteral("&Channels"));
  auto* layout = new QVBoxLayout(box);
  channels_ = new ChannelList(box);
  layout->addWidget(channels_, 1);
  auto* form = new QFormLayout();
  timeAxis_ = new QComboBox(box);
  timeAxis_->addItems(
      {QStringLiteral("Mission time"), QStringLiteral("UTC"), QStringLiteral("On-board time (UTC)")});
  plotKind_ = new QComboBox(box);
  plotKind_->addItems({QStringLiteral("Trend over time"), QStringLiteral("One channel against another")});
  scatterX_ = new QComboBox(box);
  scatterY_ = new QComboBox(box);
  // Each channel is listed once as a possible X, labelled with its frame kind's keyword. The
  // channel number is stored as item data, which the slots read back.
  for (const int channel : channels_->Channels()) {
    scatterX_->addItem(QStringLiteral("%1 (%2)").arg(ChannelName(channel),
                                                     KeywordOf(teska::mission::KindOfChannel(channel))),
                       channel);
  }
  scatterX_->setCurrentIndex(scatterX_->findData(model_.ScatterX()));
  // Y is filled only after X is set, because Y lists only channels of X's frame kind.
  FillScatterY();
  // When the model's Y is not among the channels of that kind, the first entry is taken instead.
  scatterY_->setCurrentIndex(std::max(0, scatterY_->findData(model_.ScatterY())));
  // Writing the choice back makes the model hold exactly what the combos show.
  model_.SetScatterChannels(scatterX_->currentData().toInt(), scatterY_->currentData().toInt());
  // The scatter choices stay disabled until the scatter plot kind is chosen.
  for (QComboBox* combo : {scatterX_, scatterY_}) combo->setEnabled(false);
  form->addRow(QStringLiteral("T&ime axis:"), timeAxis_);
  form->addRow(QStringLiteral("P&lot:"), plotKind_);
  form->addRow(QStringLiteral("&X:"), scatterX_);
  form->addRow(QStringLiteral("&Y:"), scatterY_);
  layout->addLayout(form);
  box->setMinimumWidth(180);
  connect(channels_, &ChannelList::Toggled, this, &MissionWindow::ChannelToggled);
  // The filter passes plain Left and Right keys from the list to the plot.
  channels_->installEventFilter(this);
  // The combos are connected only after their initial setup, so filling them above does not fire
  // these slots.
  connect(timeAxis_, &QComboBox::currentIndexChanged, this, &MissionWindow::TimeAxisChanged);
  connect(plotKind_, &QComboBox::currentIndexChanged, this, &MissionWindow::PlotKindChanged);
  // A new X first refills Y with channels of its kind, and then the model takes both.
  connect(scatterX_, &QComboBox::currentIndexChanged, this, [this] {
    FillScatterY();
    ScatterChannelChanged();
  });
  connect(scatterY_, &QComboBox::currentIndexChanged, this, &MissionWindow::ScatterChannelChanged);
  return box;
}

// Every control says what it is to a screen reader, beyond its visible caption.
void MissionWindow::NameControls() {
  auto name = [](QWidget* widget, const QString& text, const QString& description) {
    widget->setAccessibleName(text);
    widget->setAccessibleDescription(description);
  };
  // Tests and automation find each control by its role.
  const std::pair<QWidget*, const char*> roles[] = {
      {logFilter_, "LogFilter"},     {logTable_, "LogTable"}, {channels_, "Channels"},
      {timeAxis_, "TimeAxis"},       {plotKind_, "PlotKind"}, {scatterX_, "ScatterX"},
      {scatterY_, "ScatterY"},       {savePng_, "SavePng"},   {saveSvg_, "SaveSvg"},
      {exportRange_, "ExportRange"}, {plot_, "Plot"},         {note_, "Note"}};
  // Object names are fixed strings independent of the captions, so renaming a caption does not
  // break lookups by role.
  for (const auto& [widget, role] : roles) widget->setObjectName(QLatin1String(role));
  name(logFilter_, QStringLiteral("Filter logs"),
       QStringLiteral("Shows only the logs whose name or station holds this text"));
  name(logTable_, QStringLiteral("Archived logs"),
       QStringLiteral("Choose logs to plot only their frames; none chosen plots the whole mission"));
  name(channels_, QStringLiteral("Channels"),
       QStringLiteral("Tick channels to plot them; at most two units at once"));
  name(timeAxis_, QStringLiteral("Time axis"),
       QStringLiteral("Mission time, each boot apart; UTC of each frame's earliest reception; or each "
                      "frame's on-board time in UTC, through reboots"));
  name(plotKind_, QStringLiteral("Plot"),
       QStringLiteral("The ticked channels over time, or one channel against another"));
  name(scatterX_, QStringLiteral("X channel"),
       QStringLiteral("The channel across, in the plot of one channel against another"));
  name(scatterY_, QStringLiteral("Y channel"),
       QStringLiteral("The channel up, of the same kind as the X channel"));
  name(savePng_, QStringLiteral("Save as PNG"), QStringLiteral("Saves a picture of the plot"));
  name(saveSvg_, QStringLiteral("Save as SVG"), QStringLiteral("Saves a drawing of the plot"));
  name(exportRange_, QStringLiteral("Export Shown Range"),
       QStringLiteral("Writes the frames of the shown time range with the ticked channels as CSV"));
  name(plot_, QStringLiteral("Mission plot"), QString());
  name(note_, QStringLiteral("Mission window status"), QString());
}

void MissionWindow::Tell(const QString& text) {
  note_->setText(text);
}

void MissionWindow::TellReadFailure(const ReadFailure& failure) {
  // A missing archive gets a fixed hint about how to open one; every other failure shows its own
  // message.
  Tell(failure.NoArchive ? QStringLiteral("No archive is open: File/Open Archive... opens one.")
                         : QString::fromStdString(failure.Message));
}

void MissionWindow::ReadLogs() {
  // Without an open archive there is nothing to read, and the table keeps whatever it last showed.
  if (!archive_.IsOpen()) return;
  if (logReader_.isRunning()) {
    // A request that arrives during a read is remembered, and LogsArrived starts one more read
    // afterwards. Several requests in that time collapse into a single rerun.
    readAgain_ = true;
    return;
  }
  const std::string name = archive_.Name().toStdString();
  // The archive name is copied into a std::string first, and the worker opens the archive by that
  // name.
  logReader_.setFuture(QtConcurrent::run(teska::mission::ReadLogSummaries, name));
}

void MissionWindow::LogsArrived() {
  // The chosen logs are taken before the model is reset, because the reset clears the table's
  // selection.
  const std::vector<archive::LogId> chosen = model_.ChosenLogs();
  {
    // With the selection model's signals blocked, rebuilding the selection row by row does not
    // call LogSelectionChanged once per row.
    const QSignalBlocker quiet(logTable_->selectionModel());
    teska::mission::LogReading reading = logReader_.result();
    if (!reading.Failure.empty()) Tell(QString::fromStdString(reading.Failure));
    logs_->SetLogs(std::move(reading.Logs));
    for (int row = 0; row < logs_->rowCount(); ++row) {
      const archive::LogId id = logs_->Logs()[static_cast<std::size_t>(row)].Log.Id;
      if (std::find(chosen.begin(), chosen.end(), id) == chosen.end()) continue;
      // The log's row is in source order, while the selection belongs to the sorted and filtered
      // view, hence the mapping.
      logTable_->selectionModel()->select(logView_->mapFromSource(logs_->index(row, 0)),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
  }
  logsRead_ = true;
  // A log taken out of the archive is no longer chosen.
  LogSelectionChanged();
  if (readAgain_) {
    // The flag is cleared before rereading, so that read starts at once instead of being deferred
    // again.
    readAgain_ = false;
    ReadLogs();
  }
}

void MissionWindow::LogSelectionChanged() {
  std::vector<archive::LogId> chosen;
  for (const QModelIndex& index : logTable_->selectionModel()->selectedRows()) {
    // Each view row is mapped back to the model's row before the log is looked up.
    const int row = logView_->mapToSource(index).row();
    if (row >= 0 && row < static_cast<int>(logs_->Logs().size()))
      chosen.push_back(logs_->Logs()[static_cast<std::size_t>(row)].Log.Id);
  }
  // Sorting and removing duplicates makes the list comparable with summaryLogs_ and usable by
  // binary_search when the summary arrives.
  std::sort(chosen.begin(), chosen.end());
  chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
  // ChooseLogs reports whether the choice changed, and only then is the plot redrawn, resetting
  // its view.
  if (model_.ChooseLogs(chosen, logs_->Logs().size())) Redraw(false);
  // An unchanged set of logs does not reread the summary.
  if (chosen == summaryLogs_) return;
  summaryLogs_ = std::move(chosen);
  ReadPassSummary();
}

// The summary of the chosen logs, read off the window's thread on a connection of its own.
void MissionWindow::ReadPassSummary() {
  // When no log is chosen or no archive is open, the panel shows that no choice was made and
  // nothing is read.
  if (summaryLogs_.empty() || !archive_.IsOpen()) {
    summary_->ShowNoChoice();
    return;
  }
  summary_->ShowReading();
  if (summaryReader_.isRunning()) {
    // The panel already shows reading, and the newest choice is read once the running read ends.
    summaryAgain_ = true;
    return;
  }
  summaryReader_.setFuture(
      QtConcurrent::run(teska::mission::ReadPassSummary, archive_.Name().toStdString(), summaryLogs_));
}

void MissionWindow::PassSummaryArrived() {
  teska::mission::PassSummaryReading reading = summaryReader_.result();
  // A result is stale if another request came in during the read or if it covers other logs than
  // the current choice. It is then dropped and the current choice is read instead. For example,
  // choosing A and then A and B during A's read discards A's summary and reads A and B.
  if (summaryAgain_ || reading.Summary.Logs != summaryLogs_) {
    summaryAgain_ = false;
    ReadPassSummary();
    return;
  }
  if (!reading.Failure.empty()) {
    summary_->ShowFailure(QString::fromStdString(reading.Failure));
    return;
  }
  QStringList names;
  // Names follow the table's model order, and binary_search works because the summary's logs equal
  // the sorted summaryLogs_.
  for (const archive::LogSummary& log : logs_->Logs()) {
    if (std::binary_search(reading.Summary.Logs.begin(), reading.Summary.Logs.end(), log.Log.Id))
      names.append(QFileInfo(QString::fromStdString(log.Log.Path)).fileName());
  }
  const QString scope = QStringLiteral("How each channel did over %1 %2: %3")
                            .arg(names.size())
                            .arg(names.size() == 1 ? QStringLiteral("log") : QStringLiteral("logs"),
                                 names.join(QStringLiteral(", ")));
  summary_->ShowSummary(std::move(reading.Summary), scope);
}

void MissionWindow::ExportPassSummary() {
  // The export needs a summary already shown in the panel.
  if (!summary_->Summary()) return;
  const QString path =
      hooks_.ChooseSaveFile(QStringLiteral("Export Pass Summary"), QStringLiteral("pass.csv"),
                            QStringLiteral("CSV files (*.csv);;All files (*)"));
  // An empty path means the save dialog was cancelled.
  if (path.isEmpty()) return;
  if (const auto failure = teska::mission::SavePassSummaryCsv(path.toStdString(), *summary_->Summary(),
                                                              summary_->ShownChannels(), style_)) {
    hooks_.ShowError(QStringLiteral("Cannot export the pass summary"), QString::fromStdString(*failure));
    return;
  }
  Tell(QStringLiteral("Exported the pass summary to %1").arg(path));
}

QColor MissionWindow::ColourOf(int channel) {
  // A channel keeps the colour it was first given for as long as it stays ticked.
  if (const auto found = colours_.find(channel); found != colours_.end()) return found->second;
  std::vector<QColor> used;
  for (const int ticked : model_.Ticked()) {
    if (ticked != channel && colours_.contains(ticked)) used.push_back(colours_[ticked]);
  }
  // The first palette colour not used by another ticked channel wins. The entry indexed by the
  // channel number is only a fallback when all 12 are in use: with 12 others ticked, channel 14
  // gets Palette[2].
  QColor colour = Palette[static_cast<std::size_t>(channel) % std::size(Palette)];
  for (const QColor& candidate : Palette) {
    if (std::find(used.begin(), used.end(), candidate) == used.end()) {
      colour = candidate;
      break;
    }
  }
  colours_[channel] = colour;
  return colour;
}

void MissionWindow::ChannelToggled(int channel, bool ticked) {
  if (!ticked) {
    // Unticking forgets the colour, so ticking the channel again picks a free one anew.
    colours_.erase(channel);
    model_.Untick(channel);
    summary_->SetTicked(model_.Ticked());
    Redraw(true);
    return;
  }
  std::optional<teska::mission::TickRefusal> refusal;
  {
    const WaitCursor reading(true);
    // Ticking may read the channel from the archive, hence the wait cursor around it.
    refusal = model_.Tick(channel);
  }
  if (!refusal) {
    ColourOf(channel);
    summary_->SetTicked(model_.Ticked());
    Redraw(true);
    return;
  }
  // A refused channel is unticked in the list again, so the list matches the model.
  channels_->Untick(channel);
  // A refusal without shown units is a read failure, not the two-unit limit.
  if (refusal->UnitsShown.empty()) {
    TellReadFailure(refusal->Failure);
    return;
  }
  // A channel without a unit is named "no unit" in the message instead of showing an empty string.
  auto shown = [](const QString& unit) { return unit.isEmpty() ? QStringLiteral("no unit") : unit; };
  Tell(QStringLiteral(
           "%1 (%2) is not plotted: a plot shows at most two units, one on each side, and %3 and %4 "
           "are shown. Untick the channels of one of them first.")
           .arg(ChannelName(channel), shown(ChannelUnit(channel)),
                shown(QString::fromStdString(refusal->UnitsShown[0])),
                shown(QString::fromStdString(refusal->UnitsShown[1]))));
}

void MissionWindow::TimeAxisChanged() {
  static constexpr trend::TimeScale Scales[] = {trend::TimeScale::Mission, trend::TimeScale::Utc,
                                                trend::TimeScale::OnBoard};
  // The scales follow the combo's item order, and the clamp turns an index of -1 (no item chosen)
  // into the first scale.
  const int chosen = std::clamp(timeAxis_->currentIndex(), 0, static_cast<int>(std::size(Scales)) - 1);
  model_.SetScale(Scales[chosen]);
  Redraw(false);
}

void MissionWindow::PlotKindChanged() {
  // Index 1 is the "One channel against another" item. The time axis is disabled for it, since a
  // scatter does not use it.
  const bool scatter = plotKind_->currentIndex() == 1;
  for (QComboBox* combo : {scatterX_, scatterY_}) combo->setEnabled(scatter);
  timeAxis_->setEnabled(!scatter);
  model_.SetKind(scatter ? PlotKind::Scatter : PlotKind::Trend);
  Redraw(false);
}

void MissionWindow::FillScatterY() {
  const int x = scatterX_->currentData().toInt();
  const int y = scatterY_->currentData().toInt();
  const FrameKind kind = teska::mission::KindOfChannel(x);
  // Signals are blocked while the list is rebuilt, so clearing and adding items does not send
  // half-built choices to the model.
  const QSignalBlocker quiet(scatterY_);
  scatterY_->clear();
  for (const int channel : channels_->Channels()) {
    if (teska::mission::KindOfChannel(channel) == kind) scatterY_->addItem(ChannelName(channel), channel);
  }
  // The previous Y is kept if it is still of X's kind; otherwise the first entry is chosen.
  scatterY_->setCurrentIndex(std::max(0, scatterY_->findData(y)));
}

void MissionWindow::ScatterChannelChanged() {
  model_.SetScatterChannels(scatterX_->currentData().toInt(), scatterY_->currentData().toInt());
  // The model always takes the choice, but only a shown scatter is redrawn.
  if (model_.Kind() == PlotKind::Scatter) Redraw(false);
}

PlotSeries MissionWindow::SeriesOf(const PlacedChannel& placed) {
  const int channel = placed.Channel;
  // ColourOf gives the channel a colour if it has none yet.
  return PlotSeries{channel,       ChannelName(channel), ChannelUnit(channel), ColourOf(channel),
                    placed.Frames, placed.Values,        placed.ValuesOwner,   placed.Limits,
                    placed.Alarms};
}

void MissionWindow::SetLimits(limits::LimitSet limits) {
  // Setting limits equal to the current ones is skipped, which avoids a redraw.
  if (limits == model_.Limits()) return;
  model_.SetLimits(std::move(limits));
  Redraw(true);
}

// The read-out asks at each move of the mouse: the archive is read once per conflict hovered.
std::optional<QString> MissionWindow::TellConflict(FrameKind kind, archive::BootId boot, double missionTime) {
  const ConflictAsked asked{kind, boot, missionTime};
  // Only the last question is cached, including a question with no answer. Redraw clears the
  // cache, because new content may describe conflicts differently.
  if (toldConflict_ && toldConflict_->first == asked) return toldConflict_->second;
  const std::optional<std::string> told = model_.DescribeConflict(kind, boot, missionTime);
  const std::optional<QString> text =
      told ? std::optional<QString>(QString::fromStdString(*told)) : std::nullopt;
  toldConflict_.emplace(asked, text);
  return text;
}

// Brings what the plot shows up to date, and draws it.
void MissionWindow::Redraw(bool keepView) {
  // The cached conflict text may belong to the old content, so it is dropped.
  toldConflict_.reset();
  std::variant<PlotContent, ReadFailure> drawn;
  {
    // A scatter reads the channels it draws where they are not held.
    const WaitCursor reading(model_.Kind() == PlotKind::Scatter);
    drawn = model_.Content();
  }
  if (const ReadFailure* failure = std::get_if<ReadFailure>(&drawn)) {
    // On a read failure only the status line changes, and the plot keeps what it showed.
    TellReadFailure(*failure);
    return;
  }
  const PlotContent& content = std::get<PlotContent>(drawn);
  // A failure carried inside the content is told, but the content is still drawn.
  if (content.Failure) Tell(QString::fromStdString(*content.Failure));
  std::vector<PlotSeries> shown;
  for (const PlacedChannel& placed : content.Channels) shown.push_back(SeriesOf(placed));
  if (content.Kind == PlotKind::Scatter) {
    // For a scatter, the first two placed channels are passed in the order the content lists them,
    // as X and then Y.
    plot_->ShowScatter(std::move(shown[0]), std::move(shown[1]), keepView);
  } else {
    plot_->ShowTrend(std::move(shown), content.Scale, keepView);
  }
  DescribePlot();
  emit PlotChanged();
}

// The plot in words, for the status line below it and for screen readers.
void MissionWindow::DescribePlot() {
  QStringList kinds;
  for (const FrameKind kind : {FrameKind::Syst, FrameKind::Mems}) {
    // A kind is counted only if the model has a placed count for it at the current scale and the
    // plot shows that kind. A scatter counts every kind that has a count.
    const std::optional<std::size_t> placed = model_.PlacedFrameCount(kind, model_.Scale());
    if (!placed) continue;
    bool shown = plot_->IsScatter();
    for (const PlotSeries& s : plot_->Series())
      shown = shown || teska::mission::KindOfChannel(s.Channel) == kind;
    if (!shown) continue;
    QString told = QStringLiteral("%1 %2 frames").arg(*placed).arg(KeywordOf(kind));
    const std::optional<std::size_t> leftOut = model_.LeftOutFrameCount(kind, model_.Scale());
    // Frames left out for lacking an on-board time are mentioned only on the on-board scale, and
    // only when there is at least one.
    if (model_.Scale() == trend::TimeScale::OnBoard && leftOut && *leftOut > 0)
      told += QStringLiteral(" (%1 without on-board time left out)").arg(*leftOut);
    kinds.append(told);
  }
  const std::size_t chosen = model_.ChosenLogs().size();
  // With no log chosen the scope is the whole mission; otherwise the text gives the chosen count
  // out of all rows of the table.
  const QString scope = chosen == 0
                            ? QStringLiteral("Whole mission")
                            : QStringLiteral("%1 of %2 logs chosen").arg(chosen).arg(logs_->rowCount());
  QString text = scope;
  if (!kinds.isEmpty()) text += QStringLiteral(": ") + kinds.join(QStringLiteral(", "));
  // The shown range is added only for a trend whose view has a span.
  if (!plot_->IsScatter() && plot_->ShownSpan()) text += QStringLiteral(" | shown: ") + ShownRangeText();
  text +=
      QStringLiteral(" | wheel or drag a box: zoom, Shift+drag or arrows: pan, double-click: whole mission");
  Tell(text);
  QStringList names;
  for (const PlotSeries& s : plot_->Series()) names.append(QStringLiteral("%1 (%2)").arg(s.Name, s.Unit));
  // Screen readers get the plotted channels and the scope, or a note that no channel is ticked.
  plot_->setAccessibleDescription(plot_->IsScatter() ? QStringLiteral("One channel against another; ") + scope
                                  : names.isEmpty()
                                      ? QStringLiteral("No channel ticked")
                                      : names.join(QStringLiteral(", ")) + QStringLiteral("; ") + scope);
}

// The frames' stretch of time in view, from the first frame's time at the most to the last
// one's: never the margin before the mission began.
QString MissionWindow::ShownRangeText() const {
  const std::optional<trend::Span> shown = plot_->ShownSpan();
  if (!shown) return {};
  const trend::TimeScale scale = model_.Scale();
  // An axis split at reboots needs each end told as a boot and its own mission time rather than a
  // raw axis value.
  if (const teska::mission::BootLayout* layout = plot_->SplitLayout()) {
    // A place on an axis split by reboots is a boot's mission time.
    // A place in a gap is the nearer end of the boot it is part of.
    auto place = [&](double x) {
      const teska::mission::BootSegment* segment = layout->SegmentAt(x);
      // A place outside every boot segment is written as a plain time on the current scale.
      if (segment == nullptr) return QString::fromStdString(trend::TimeText(x, scale, style_));
      // The place is clamped into the segment and the segment's offset is removed. For example,
      // with First 100, Last 200 and Offset 50, x = 230 gives a time of 150 within that boot.
      const double time = std::clamp(x, segment->First, segment->Last) - segment->Offset;
      return QStringLiteral("boot %1 %2")
          .arg(segment->Boot)
          .arg(QString::fromStdString(trend::TimeText(time, scale, style_)));
    };
    return QStringLiteral("%1 to %2").arg(place(shown->Left), place(shown->Right));
  }
  return QStringLiteral("%1 to %2")
      .arg(QString::fromStdString(trend::TimeText(shown->Left, scale, style_)),
           QString::fromStdString(trend::TimeText(shown->Right, scale, style_)));
}

// What a saved picture says it shows: the archive, the channels and the stretch of time.
QString MissionWindow::PictureTitle() const {
  QStringList names;
  if (plot_->IsScatter()) {
    // A scatter takes its title from the plot's first legend text, or an empty string if there is
    // none.
    names.append(plot_->LegendTexts().value(0));
  } else {
    for (const PlotSeries& s : plot_->Series())
      names.append(QStringLiteral("%1 (%2)").arg(s.Name, UnitTitle(s.Unit)));
  }
  QStringList parts{archive_.ShortName()};
  if (!names.isEmpty()) parts.append(names.join(QStringLiteral(", ")));
  const std::size_t chosen = model_.ChosenLogs().size();
  if (chosen > 0) parts.append(QStringLiteral("%1 of %2 logs").arg(chosen).arg(logs_->rowCount()));
  if (plot_->IsScatter()) {
    parts.append(QStringLiteral("every frame at mission time"));
  } else if (plot_->ShownSpan()) {
    // A UTC time says so itself.
    const trend::TimeScale scale = model_.Scale();
    // Mission and on-board ranges say which time they are in; a UTC range is left without a
    // prefix.
    parts.append((scale == trend::TimeScale::Mission   ? QStringLiteral("mission time ")
                  : scale == trend::TimeScale::OnBoard ? QStringLiteral("on board ")
                                                       : QString()) +
                 ShownRangeText());
  }
  return parts.join(QStringLiteral(" | "));
}

void MissionWindow::FollowArchive() {
  // The follower reads the archive again and reports through ModelChanged, which leads to
  // FollowedArchiveRead.
  follower_.ReadAgain();
}

// What the archive holds now: the plot keeps its zoom, and the logs are read again too.
void MissionWindow::FollowedArchiveRead() {
  Redraw(true);
  ReadLogs();
  // The summary is reread only when logs are chosen, so the no-choice panel stays as it is.
  if (!summaryLogs_.empty()) ReadPassSummary();
}

void MissionWindow::SaveThroughDialog(PlotImage kind) {
  const bool png = kind == PlotImage::Png;
  const QString path = hooks_.ChooseSaveFile(
      png ? QStringLiteral("Save as PNG") : QStringLiteral("Save as SVG"),
      png ? QStringLiteral("mission.png") : QStringLiteral("mission.svg"),
      png ? QStringLiteral("PNG image (*.png)") : QStringLiteral("SVG drawing (*.svg)"));
  if (path.isEmpty()) return;
  // A save that fails names the path in an error, and the status line is left unchanged.
  if (!plot_->SaveImage(path, kind, PictureTitle())) {
    hooks_.ShowError(QStringLiteral("Cannot save the plot"),
                     QStringLiteral("%1 cannot be written.").arg(path));
    return;
  }
  Tell(QStringLiteral("Saved %1").arg(path));
}

// The shown range of the shown channels: of the view of a trend, of every frame of a scatter.
void MissionWindow::ExportThroughDialog() {
  const QString path =
      hooks_.ChooseSaveFile(QStringLiteral("Export Shown Range"), QStringLiteral("mission.csv"),
                            QStringLiteral("CSV files (*.csv);;All files (*)"));
  if (path.isEmpty()) return;
  // A trend exports the span now in view, while a scatter passes no span, which covers every
  // frame.
  const std::optional<trend::Span> view = plot_->IsScatter() ? std::nullopt : std::optional(plot_->View());
  const auto written = model_.ExportShownRange(path.toStdString(), view, style_);
  if (const std::string* failure = std::get_if<std::string>(&written)) {
    hooks_.ShowError(QStringLiteral("Cannot export the shown range"), QString::fromStdString(*failure));
    return;
  }
  QStringList files;
  // The export may write several files, and all of them are named in the status line.
  for (const std::string& file : std::get<std::vector<std::string>>(written))
    files.append(QString::fromStdString(file));
  Tell(QStringLiteral("Exported to %1").arg(files.join(QStringLiteral(", "))));
}

}  // namespace teska::ui::mission
