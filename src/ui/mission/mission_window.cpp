// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/mission/mission_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QShortcut>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrent>
#include <algorithm>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <cmath>
#include <sstream>

#include "archive/archive_error.h"
#include "archive/archive_export.h"
#include "archive/open_archive.h"
#include "core/atomic_file.h"
#include "ui/dialogs/file_dialogs.h"

namespace teska::ui::mission {
namespace {

// Colours told apart at a glance, on white and when printed.
const QColor Palette[] = {{31, 119, 180},  {214, 39, 40},  {44, 160, 44},   {255, 127, 14},
                          {148, 103, 189}, {140, 86, 75},  {227, 119, 194}, {100, 100, 100},
                          {188, 189, 34},  {23, 190, 207}, {0, 0, 128},     {128, 0, 0}};

int KindIndex(FrameKind kind) {
  return kind == FrameKind::Syst ? 0 : 1;
}

// The logs' summaries, read on a connection of their own: with passes of a million frames
// they take a while, and the window answers meanwhile.
LogReading ReadLogSummaries(const std::string& name) {
  LogReading reading;
  try {
    archive::StoreSettings settings;
    settings.Lean = true;
    const auto store = archive::OpenArchiveStore(name, archive::OpenMode::Read, settings);
    reading.Logs = store->Logs();
  } catch (const archive::ArchiveFailure& failure) {
    reading.Failure = QString::fromStdString(failure.what());
  }
  return reading;
}

// path with "_syst" or "_mems" before its extension.
QString PathForKind(const QString& path, FrameKind kind) {
  const QFileInfo info(path);
  const QString suffix = kind == FrameKind::Syst ? QStringLiteral("_syst") : QStringLiteral("_mems");
  const QString name = info.suffix().isEmpty()
                           ? info.fileName() + suffix
                           : info.completeBaseName() + suffix + QLatin1Char('.') + info.suffix();
  return info.dir().filePath(name);
}

// A second on the UTC scale as a reception limit, in nanoseconds, kept within their range.
archive::UtcNanos NanosOf(double seconds, bool upper) {
  const double nanos = upper ? std::floor(seconds * 1e9) : std::ceil(seconds * 1e9);
  constexpr double Limit = 9.2e18;
  return static_cast<archive::UtcNanos>(std::clamp(nanos, -Limit, Limit));
}

}  // namespace

MissionWindow::MissionWindow(ArchiveLink& archive, NumberStyle style, MissionHooks hooks, QWidget* parent)
    : QWidget(parent, Qt::Window), archive_(archive), style_(std::move(style)), hooks_(std::move(hooks)) {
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
  Build();
  NameControls();
  connect(&archive_, &ArchiveLink::Changed, this, &MissionWindow::FollowArchive);
  connect(&logReader_, &QFutureWatcher<LogReading>::finished, this, &MissionWindow::LogsArrived);
  archive_.WatchOtherWriters(true);
  Redraw(false);
  // Once the window stands: with a large archive the summaries take seconds on a thread of
  // their own, which the first channel drawn should not have to share the processor with.
  QTimer::singleShot(0, this, &MissionWindow::ReadLogs);
}

MissionWindow::~MissionWindow() {
  logReader_.waitForFinished();
}

void MissionWindow::closeEvent(QCloseEvent* event) {
  archive_.WatchOtherWriters(false);
  QWidget::closeEvent(event);
}

void MissionWindow::Build() {
  setWindowTitle(QStringLiteral("Mission: %1").arg(archive_.ShortName()));
  auto* top = new QSplitter(Qt::Vertical, this);
  top->addWidget(BuildLogPanel());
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
  lower->setStretchFactor(1, 1);
  top->addWidget(lower);
  top->setStretchFactor(1, 1);
  note_ = new QLabel(this);
  note_->setWordWrap(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(top, 1);
  layout->addWidget(note_);
  resize(1180, 780);

  connect(savePng_, &QPushButton::clicked, this, [this] { SaveThroughDialog(PlotImage::Png); });
  connect(saveSvg_, &QPushButton::clicked, this, [this] { SaveThroughDialog(PlotImage::Svg); });
  connect(exportRange_, &QPushButton::clicked, this, &MissionWindow::ExportThroughDialog);
  auto* savePicture = new QShortcut(QKeySequence::Save, this);
  connect(savePicture, &QShortcut::activated, savePng_, &QPushButton::click);
  connect(plot_->ContextMenu()->addAction(QStringLiteral("Save as PNG...")), &QAction::triggered, savePng_,
          &QPushButton::click);
  connect(plot_->ContextMenu()->addAction(QStringLiteral("Save as SVG...")), &QAction::triggered, saveSvg_,
          &QPushButton::click);
  connect(plot_->ContextMenu()->addAction(QStringLiteral("Export Shown Range...")), &QAction::triggered,
          exportRange_, &QPushButton::click);
  connect(plot_, &TrendPlot::ViewChanged, this, &MissionWindow::DescribePlot);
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
  logs_ = new LogTableModel(style_, this);
  logView_ = new QSortFilterProxyModel(this);
  logView_->setSourceModel(logs_);
  logView_->setSortRole(LogTableModel::SortRole);
  logView_->setFilterKeyColumn(-1);
  logView_->setFilterCaseSensitivity(Qt::CaseInsensitive);
  logTable_ = new QTableView(box);
  logTable_->setModel(logView_);
  logTable_->setSortingEnabled(true);
  logTable_->sortByColumn(LogTableModel::FirstMissionColumn, Qt::AscendingOrder);
  logTable_->setSelectionBehavior(QAbstractItemView::SelectRows);
  logTable_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  logTable_->verticalHeader()->hide();
  logTable_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  logTable_->horizontalHeader()->setStretchLastSection(true);
  layout->addWidget(logTable_);
  connect(logFilter_, &QLineEdit::textChanged, logView_, &QSortFilterProxyModel::setFilterFixedString);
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
  timeAxis_->addItems({QStringLiteral("Mission time"), QStringLiteral("UTC")});
  plotKind_ = new QComboBox(box);
  plotKind_->addItems({QStringLiteral("Trend over time"), QStringLiteral("One channel against another")});
  scatterX_ = new QComboBox(box);
  scatterY_ = new QComboBox(box);
  for (const int channel : channels_->Channels()) {
    const std::string_view keyword = FrameKeyword(archive::KindOfChannel(channel));
    scatterX_->addItem(
        QStringLiteral("%1 (%2)").arg(ChannelName(channel),
                                      QLatin1String(keyword.data(), static_cast<qsizetype>(keyword.size()))),
        channel);
  }
  scatterX_->setCurrentIndex(scatterX_->findData(18));
  FillScatterY();
  scatterY_->setCurrentIndex(std::max(0, scatterY_->findData(20)));
  for (QComboBox* combo : {scatterX_, scatterY_}) combo->setEnabled(false);
  form->addRow(QStringLiteral("T&ime axis:"), timeAxis_);
  form->addRow(QStringLiteral("P&lot:"), plotKind_);
  form->addRow(QStringLiteral("&X:"), scatterX_);
  form->addRow(QStringLiteral("&Y:"), scatterY_);
  layout->addLayout(form);
  box->setMinimumWidth(260);
  connect(channels_, &ChannelList::Toggled, this, &MissionWindow::ChannelToggled);
  connect(timeAxis_, &QComboBox::currentIndexChanged, this, &MissionWindow::TimeAxisChanged);
  connect(plotKind_, &QComboBox::currentIndexChanged, this, &MissionWindow::PlotKindChanged);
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
  name(logFilter_, QStringLiteral("Filter logs"),
       QStringLiteral("Shows only the logs whose name or station holds this text"));
  name(logTable_, QStringLiteral("Archived logs"),
       QStringLiteral("Choose logs to plot only their frames; none chosen plots the whole mission"));
  name(channels_, QStringLiteral("Channels"),
       QStringLiteral("Tick channels to plot them; at most two units at once"));
  name(timeAxis_, QStringLiteral("Time axis"),
       QStringLiteral("Mission time, or UTC of each frame's earliest reception"));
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

trend::TimeScale MissionWindow::Scale() const {
  return timeAxis_->currentIndex() == 1 ? trend::TimeScale::Utc : trend::TimeScale::Mission;
}

void MissionWindow::Tell(const QString& text) {
  note_->setText(text);
}

void MissionWindow::ReadLogs() {
  if (!archive_.IsOpen()) return;
  if (logReader_.isRunning()) {
    readAgain_ = true;
    return;
  }
  const std::string name = archive_.Name().toStdString();
  logReader_.setFuture(QtConcurrent::run(ReadLogSummaries, name));
}

void MissionWindow::LogsArrived() {
  const std::vector<archive::LogId> chosen = chosenLogs_;
  {
    const QSignalBlocker quiet(logTable_->selectionModel());
    LogReading reading = logReader_.result();
    if (!reading.Failure.isEmpty()) Tell(reading.Failure);
    logs_->SetLogs(std::move(reading.Logs));
    for (int row = 0; row < logs_->rowCount(); ++row) {
      const archive::LogId id = logs_->Logs()[static_cast<std::size_t>(row)].Log.Id;
      if (std::find(chosen.begin(), chosen.end(), id) == chosen.end()) continue;
      logTable_->selectionModel()->select(logView_->mapFromSource(logs_->index(row, 0)),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
  }
  logsRead_ = true;
  // A log taken out of the archive is no longer chosen.
  LogSelectionChanged();
  if (readAgain_) {
    readAgain_ = false;
    ReadLogs();
  }
}

void MissionWindow::LogSelectionChanged() {
  std::vector<archive::LogId> chosen;
  for (const QModelIndex& index : logTable_->selectionModel()->selectedRows()) {
    const int row = logView_->mapToSource(index).row();
    if (row >= 0 && row < static_cast<int>(logs_->Logs().size()))
      chosen.push_back(logs_->Logs()[static_cast<std::size_t>(row)].Log.Id);
  }
  std::sort(chosen.begin(), chosen.end());
  // Every log chosen is the whole mission, read without a look at each frame.
  if (!chosen.empty() && chosen.size() == logs_->Logs().size()) chosen.clear();
  if (chosen == chosenLogs_) return;
  chosenLogs_ = std::move(chosen);
  kept_ = {};
  placed_.clear();
  Redraw(false);
}

const std::vector<std::uint8_t>& MissionWindow::KeptFrames(FrameKind kind) {
  static const std::vector<std::uint8_t> every;
  if (chosenLogs_.empty()) return every;
  auto& kept = kept_[static_cast<std::size_t>(KindIndex(kind))];
  if (!kept) {
    std::vector<archive::FrameId> frames;
    try {
      if (archive::ArchiveStore* store = archive_.Reader())
        frames = archive::FramesOfLogs(*store, kind, chosenLogs_);
    } catch (const archive::ArchiveFailure& failure) {
      Tell(QString::fromStdString(failure.what()));
    }
    const archive::Timeline& timeline = series_.TimelineOf(kind);
    kept.emplace(timeline.Size());
    for (std::size_t i = 0; i < timeline.Size(); ++i)
      (*kept)[i] = std::binary_search(frames.begin(), frames.end(), timeline.Frame[i]) ? 1 : 0;
  }
  return *kept;
}

std::shared_ptr<const PlacedFrames> MissionWindow::Placed(FrameKind kind, trend::TimeScale scale) {
  const std::pair<int, int> key{KindIndex(kind), scale == trend::TimeScale::Utc ? 1 : 0};
  auto& placed = placed_[key];
  if (!placed) {
    const archive::Timeline& timeline = series_.TimelineOf(kind);
    auto frames = std::make_shared<PlacedFrames>();
    frames->Place = trend::PlaceFrames(timeline.MissionTime, timeline.Reception, archive::NoReceptionTime,
                                       KeptFrames(kind), scale);
    if (frames->Place.AtMissionTime) {
      frames->Timeline = series_.SharedTimeline(kind);
      frames->X = frames->Timeline->MissionTime;
    } else {
      frames->X = frames->Place.X;
    }
    frames->Spacing = trend::TypicalSpacing(frames->X);
    frames->Gap = trend::GapSpacing(frames->Spacing);
    placed = std::move(frames);
  }
  return placed;
}

// Reads a channel's values over the mission; what the frames of its kind were made from
// is made again where its timeline changed.
bool MissionWindow::ReadChannel(int channel) {
  archive::ArchiveStore* store = archive_.Reader();
  if (store == nullptr) {
    Tell(QStringLiteral("No archive is open: File/Open Archive... opens one."));
    return false;
  }
  const FrameKind kind = archive::KindOfChannel(channel);
  const std::uint64_t before = series_.Revision(kind);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  bool read = true;
  try {
    series_.Read(*store, channel);
  } catch (const archive::ArchiveFailure& failure) {
    Tell(QString::fromStdString(failure.what()));
    read = false;
  }
  QApplication::restoreOverrideCursor();
#if defined(__GLIBC__)
  // A channel of a million frames passed through buffers of that size, which the allocator
  // would otherwise keep: the window holds only what it draws.
  malloc_trim(0);
#endif
  if (series_.Revision(kind) != before) {
    kept_[static_cast<std::size_t>(KindIndex(kind))].reset();
    placed_.erase({KindIndex(kind), 0});
    placed_.erase({KindIndex(kind), 1});
  }
  return read;
}

std::vector<int> MissionWindow::ShownChannels() const {
  if (plotKind_->currentIndex() == 1)
    return {scatterX_->currentData().toInt(), scatterY_->currentData().toInt()};
  return channels_->Ticked();
}

// Channels that are neither ticked nor drawn against each other need no memory.
void MissionWindow::ForgetUnshown() {
  const std::vector<int> ticked = channels_->Ticked();
  const std::vector<int> shown = ShownChannels();
  for (const int channel : series_.Channels()) {
    const bool kept = std::find(ticked.begin(), ticked.end(), channel) != ticked.end() ||
                      std::find(shown.begin(), shown.end(), channel) != shown.end();
    if (kept) continue;
    const FrameKind kind = archive::KindOfChannel(channel);
    series_.Forget(channel);
    if (series_.TimelineOf(kind).Size() == 0) {
      kept_[static_cast<std::size_t>(KindIndex(kind))].reset();
      placed_.erase({KindIndex(kind), 0});
      placed_.erase({KindIndex(kind), 1});
    }
  }
}

QColor MissionWindow::ColourOf(int channel) {
  if (const auto found = colours_.find(channel); found != colours_.end()) return found->second;
  std::vector<QColor> used;
  for (const int ticked : channels_->Ticked()) {
    if (ticked != channel && colours_.contains(ticked)) used.push_back(colours_[ticked]);
  }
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
    colours_.erase(channel);
    ForgetUnshown();
    Redraw(true);
    return;
  }
  QStringList units;
  for (const int other : channels_->Ticked()) {
    if (other != channel && !units.contains(ChannelUnit(other))) units.append(ChannelUnit(other));
  }
  const QString unit = ChannelUnit(channel);
  if (!units.contains(unit) && units.size() >= MostUnits) {
    channels_->Untick(channel);
    auto shown = [](const QString& u) { return u.isEmpty() ? QStringLiteral("no unit") : u; };
    Tell(QStringLiteral(
             "%1 (%2) is not plotted: a plot shows at most two units, one on each side, and %3 and %4 "
             "are shown. Untick the channels of one of them first.")
             .arg(ChannelName(channel), shown(unit), shown(units[0]), shown(units[1])));
    return;
  }
  if (!ReadChannel(channel)) {
    channels_->Untick(channel);
    return;
  }
  ColourOf(channel);
  Redraw(true);
}

void MissionWindow::TimeAxisChanged() {
  Redraw(false);
}

void MissionWindow::PlotKindChanged() {
  const bool scatter = plotKind_->currentIndex() == 1;
  for (QComboBox* combo : {scatterX_, scatterY_}) combo->setEnabled(scatter);
  timeAxis_->setEnabled(!scatter);
  ForgetUnshown();
  Redraw(false);
}

void MissionWindow::FillScatterY() {
  const int x = scatterX_->currentData().toInt();
  const int y = scatterY_->currentData().toInt();
  const FrameKind kind = archive::KindOfChannel(x);
  const QSignalBlocker quiet(scatterY_);
  scatterY_->clear();
  for (const int channel : channels_->Channels()) {
    if (archive::KindOfChannel(channel) == kind) scatterY_->addItem(ChannelName(channel), channel);
  }
  scatterY_->setCurrentIndex(std::max(0, scatterY_->findData(y)));
}

void MissionWindow::ScatterChannelChanged() {
  if (plotKind_->currentIndex() != 1) return;
  ForgetUnshown();
  Redraw(false);
}

// A channel at its kind's placed frames: its values as read where the frames stand at
// mission time, picked out where they do not.
PlotSeries MissionWindow::SeriesOf(int channel, std::shared_ptr<const PlacedFrames> frames) {
  PlotSeries series{channel, ChannelName(channel), ChannelUnit(channel), ColourOf(channel), frames, {}, {}};
  series.ValuesOwner = frames->Place.AtMissionTime
                           ? series_.SharedValues(channel)
                           : std::make_shared<const std::vector<double>>(
                                 trend::ValuesAt(series_.Values(channel), frames->Place));
  if (series.ValuesOwner) series.Values = *series.ValuesOwner;
  return series;
}

void MissionWindow::Redraw(bool keepView) {
  if (plotKind_->currentIndex() == 1) {
    const int x = scatterX_->currentData().toInt();
    const int y = scatterY_->currentData().toInt();
    for (const int channel : {x, y}) {
      if (!series_.Holds(channel) && !ReadChannel(channel)) return;
    }
    const auto frames = Placed(archive::KindOfChannel(x), trend::TimeScale::Mission);
    plot_->ShowScatter(SeriesOf(x, frames), SeriesOf(y, frames), keepView);
  } else {
    std::vector<PlotSeries> shown;
    for (const int channel : channels_->Ticked()) {
      if (!series_.Holds(channel)) continue;
      shown.push_back(SeriesOf(channel, Placed(archive::KindOfChannel(channel), Scale())));
    }
    plot_->ShowTrend(std::move(shown), Scale(), keepView);
  }
  DescribePlot();
  emit PlotChanged();
}

// The plot in words, for the status line below it and for screen readers.
void MissionWindow::DescribePlot() {
  QStringList kinds;
  for (const FrameKind kind : {FrameKind::Syst, FrameKind::Mems}) {
    const auto found = placed_.find({KindIndex(kind), Scale() == trend::TimeScale::Utc ? 1 : 0});
    if (found == placed_.end() || !found->second) continue;
    bool shown = plot_->IsScatter();
    for (const PlotSeries& s : plot_->Series()) shown = shown || archive::KindOfChannel(s.Channel) == kind;
    const std::string_view keyword = FrameKeyword(kind);
    if (shown) {
      kinds.append(QStringLiteral("%1 %2 frames")
                       .arg(found->second->X.size())
                       .arg(QString::fromLatin1(keyword.data(), static_cast<qsizetype>(keyword.size()))));
    }
  }
  const QString scope =
      chosenLogs_.empty()
          ? QStringLiteral("Whole mission")
          : QStringLiteral("%1 of %2 logs chosen").arg(chosenLogs_.size()).arg(logs_->rowCount());
  QString text = scope;
  if (!kinds.isEmpty()) text += QStringLiteral(": ") + kinds.join(QStringLiteral(", "));
  if (!plot_->IsScatter() && !plot_->Series().empty()) {
    text += QStringLiteral(" | shown: %1 to %2")
                .arg(QString::fromStdString(trend::TimeText(plot_->View().Left, Scale(), style_)),
                     QString::fromStdString(trend::TimeText(plot_->View().Right, Scale(), style_)));
  }
  text +=
      QStringLiteral(" | wheel or drag a box: zoom, Shift+drag or arrows: pan, double-click: whole mission");
  Tell(text);
  QStringList names;
  for (const PlotSeries& s : plot_->Series()) names.append(QStringLiteral("%1 (%2)").arg(s.Name, s.Unit));
  plot_->setAccessibleDescription(plot_->IsScatter() ? QStringLiteral("One channel against another; ") + scope
                                  : names.isEmpty()
                                      ? QStringLiteral("No channel ticked")
                                      : names.join(QStringLiteral(", ")) + QStringLiteral("; ") + scope);
}

void MissionWindow::FollowArchive() {
  ReadLogs();
  archive::ArchiveStore* store = archive_.Reader();
  if (store == nullptr) return;
  try {
    series_.ReadAgain(*store);
  } catch (const archive::ArchiveFailure& failure) {
    Tell(QString::fromStdString(failure.what()));
    return;
  }
  // The chosen logs may have grown too.
  kept_ = {};
  placed_.clear();
  Redraw(true);
}

void MissionWindow::SaveThroughDialog(PlotImage kind) {
  const bool png = kind == PlotImage::Png;
  const QString path = hooks_.ChooseSaveFile(
      png ? QStringLiteral("Save as PNG") : QStringLiteral("Save as SVG"),
      png ? QStringLiteral("mission.png") : QStringLiteral("mission.svg"),
      png ? QStringLiteral("PNG image (*.png)") : QStringLiteral("SVG drawing (*.svg)"));
  if (path.isEmpty()) return;
  if (!plot_->SaveImage(path, kind)) {
    hooks_.ShowError(QStringLiteral("Cannot save the plot"),
                     QStringLiteral("%1 cannot be written.").arg(path));
    return;
  }
  Tell(QStringLiteral("Saved %1").arg(path));
}

void MissionWindow::ExportThroughDialog() {
  const QString path =
      hooks_.ChooseSaveFile(QStringLiteral("Export Shown Range"), QStringLiteral("mission.csv"),
                            QStringLiteral("CSV files (*.csv);;All files (*)"));
  if (path.isEmpty()) return;
  const auto written = ExportShownRange(path);
  if (const QString* failure = std::get_if<QString>(&written)) {
    hooks_.ShowError(QStringLiteral("Cannot export the shown range"), *failure);
    return;
  }
  Tell(QStringLiteral("Exported to %1").arg(std::get<QStringList>(written).join(QStringLiteral(", "))));
}

std::variant<QStringList, QString> MissionWindow::ExportShownRange(const QString& path) {
  archive::ArchiveStore* store = archive_.Reader();
  if (store == nullptr) return QStringLiteral("No archive is open.");
  std::map<FrameKind, std::vector<int>> byKind;
  for (const int channel : ShownChannels()) byKind[archive::KindOfChannel(channel)].push_back(channel);
  if (byKind.empty()) return QStringLiteral("Tick a channel first: the export holds the ticked channels.");
  QStringList written;
  for (const auto& [kind, channels] : byKind) {
    archive::FrameQuery query;
    query.Kind = kind;
    query.Logs = chosenLogs_;
    if (!plot_->IsScatter()) {
      const trend::Span view = plot_->View();
      if (Scale() == trend::TimeScale::Mission) {
        query.FromTime = view.Left;
        query.ToTime = view.Right;
      } else {
        query.FromUtc = NanosOf(view.Left, false);
        query.ToUtc = NanosOf(view.Right, true);
      }
    }
    std::ostringstream text;
    try {
      archive::WriteChannelExport(*store, query, channels, style_, text);
    } catch (const archive::ArchiveFailure& failure) {
      return QString::fromStdString(failure.what());
    }
    const QString target = byKind.size() > 1 ? PathForKind(path, kind) : path;
    if (const auto failure = ReplaceFileAtomically(target.toStdString(), text.str(), std::nullopt))
      return QString::fromStdString(failure->Message());
    written.append(target);
  }
  return written;
}

}  // namespace teska::ui::mission
