// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive/postgres/postgres_filing.h"

#include <openssl/evp.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "archive/frame_filing.h"
#include "archive/frame_identity.h"
#include "archive/postgres/postgres_locks.h"
#include "archive/stored_rows.h"

namespace teska::archive::pg {

struct TextKeys::Digest {
  EVP_MD* Sha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  EVP_MD_CTX* Context = EVP_MD_CTX_new();
  ~Digest() {
    EVP_MD_CTX_free(Context);
    EVP_MD_free(Sha256);
  }
};

TextKeys::TextKeys() : digest_(std::make_unique<Digest>()) {
  if (digest_->Sha256 == nullptr || digest_->Context == nullptr) throw std::bad_alloc();
}

TextKeys::~TextKeys() = default;

void TextKeys::Append(std::string_view text, std::string& key) {
  key.append(text.substr(0, TextKeyPrefix));
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned size = 0;
  if (EVP_DigestInit_ex2(digest_->Context, digest_->Sha256, nullptr) != 1 ||
      EVP_DigestUpdate(digest_->Context, text.data(), text.size()) != 1 ||
      EVP_DigestFinal_ex(digest_->Context, digest, &size) != 1) {
    throw std::bad_alloc();
  }
  key.append(reinterpret_cast<const char*>(digest), size);
}

namespace {

using stored::KindNumber;

// From this many bytes to read on, an import files its new frames in bulk.
constexpr std::uint64_t BulkFrom = 1 << 20;
// Rows gathered before COPY hands them on.
constexpr std::size_t CopyPiece = 1 << 20;

constexpr std::string_view CopyHeader("PGCOPY\n\377\r\n\0\0\0\0\0\0\0\0\0", 19);

const char* const ValueColumns =
    "v0, v1, v2, v3, v4, v5, v6, v7, v8, v9, v10, v11, v12, v13, v14, v15, v16, v17, v18, v19, v20";

template <typename T>
void AppendNetwork(std::string& out, T value) {
  value = NetworkOrder(value);
  char bytes[sizeof value];
  std::memcpy(bytes, &value, sizeof value);
  out.append(bytes, sizeof value);
}

void AppendField(std::string& out, std::int64_t value) {
  AppendNetwork<std::int32_t>(out, 8);
  AppendNetwork(out, value);
}

void AppendField(std::string& out, double value) {
  AppendNetwork<std::int32_t>(out, 8);
  AppendNetwork(out, std::bit_cast<std::uint64_t>(value));
}

void AppendSmall(std::string& out, std::int16_t value) {
  AppendNetwork<std::int32_t>(out, 2);
  AppendNetwork(out, value);
}

void AppendNull(std::string& out) {
  AppendNetwork<std::int32_t>(out, -1);
}

void AppendOptional(std::string& out, const std::optional<std::int64_t>& value) {
  if (value) {
    AppendField(out, *value);
  } else {
    AppendNull(out);
  }
}

void AppendBytes(std::string& out, std::string_view bytes) {
  AppendNetwork(out, static_cast<std::int32_t>(bytes.size()));
  out.append(bytes);
}

std::uint64_t Mixed(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// Whether a value was seen before in this import: no misses, and false alarms rare
// enough (about one in a hundred) to cost little, in memory bounded by the log's size.
// A blocked Bloom filter: each value sets six bits within one 512-bit block.
class SeenBefore {
 public:
  explicit SeenBefore(std::uint64_t bytes)
      : words_(8 * std::clamp<std::uint64_t>(bytes / 2048, 8, std::uint64_t{1} << 17)) {}

  // Marks hash as seen; true when it may have been seen before.
  bool Mark(std::uint64_t hash) {
    const std::uint64_t blocks = words_.size() / 8;
    std::uint64_t* block = words_.data() + 8 * (((hash >> 32) * blocks) >> 32);
    bool seen = true;
    for (int i = 0; i < 6; ++i) {
      const unsigned bit = static_cast<unsigned>(hash >> (9 * i)) & 511u;
      const std::uint64_t mask = std::uint64_t{1} << (bit % 64);
      seen = seen && (block[bit / 64] & mask) != 0;
      block[bit / 64] |= mask;
    }
    return seen;
  }

 private:
  std::vector<std::uint64_t> words_;
};

// An unnamed temporary file that bytes wait in, read back in order: memory stays flat
// however long the log.
class Spool {
 public:
  explicit Spool(const std::string& archive) : archive_(archive), file_(std::tmpfile()) {
    if (file_ == nullptr) Fail();
  }
  ~Spool() {
    if (file_ != nullptr) std::fclose(file_);
  }
  Spool(const Spool&) = delete;
  Spool& operator=(const Spool&) = delete;

  void Write(std::string_view bytes) {
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) Fail();
  }
  template <typename T>
  void Put(const T& value) {
    Write(std::string_view(reinterpret_cast<const char*>(&value), sizeof value));
  }
  // Up to size bytes; fewer only at the end.
  std::size_t Read(void* bytes, std::size_t size) {
    const std::size_t got = std::fread(bytes, 1, size, file_);
    if (got != size && std::ferror(file_) != 0) Fail();
    return got;
  }
  template <typename T>
  bool Get(T& value) {
    return Read(&value, sizeof value) == sizeof value;
  }
  void Rewind() {
    if (std::fflush(file_) != 0 || std::fseek(file_, 0, SEEK_SET) != 0) Fail();
  }

 private:
  [[noreturn]] void Fail() {
    throw ArchiveFailure(archive_, ArchiveError::Failed,
                         std::string("the import's temporary copy: ") + std::strerror(errno));
  }

  std::string archive_;
  std::FILE* file_;
};

// A copy kept for filing one by one: what its reception needs, then its text.
struct WaitingCopy {
  std::int32_t Kind = 0;
  std::int32_t Blanks = 0;
  std::int64_t Log = 0;
  std::int64_t Station = 0;
  std::uint64_t Line = 0;
  std::int64_t Time = 0;
  std::int8_t HasTime = 0;
  std::int8_t Role = 0;
  std::int8_t HasOffset = 0;
  std::int8_t HasRunning = 0;
  std::int64_t Cluster = 0;
  std::int64_t Target = 0;
  std::int64_t Offset = 0;
  std::int64_t Running = 0;
  std::uint32_t TextSize = 0;
  // Offered to the set-based filing of copies of known frames first: filed there, it is
  // passed over here.
  std::int8_t Offered = 0;
};

constexpr const char* NewRows =
    "CREATE TEMPORARY TABLE IF NOT EXISTS teska_new("
    "id bigint NOT NULL, kind smallint NOT NULL, boot bigint NOT NULL, time_key double precision NOT NULL, "
    "marks smallint NOT NULL, "
    "v0 double precision, v1 double precision, v2 double precision, v3 double precision, "
    "v4 double precision, v5 double precision, v6 double precision, v7 double precision, "
    "v8 double precision, v9 double precision, v10 double precision, v11 double precision, "
    "v12 double precision, v13 double precision, v14 double precision, v15 double precision, "
    "v16 double precision, v17 double precision, v18 double precision, v19 double precision, "
    "v20 double precision, text bytea NOT NULL, text_key bytea NOT NULL, blanks integer NOT NULL, "
    "station bigint NOT NULL, time bigint, cluster bigint NOT NULL, role smallint NOT NULL, offset_ns "
    "bigint, "
    "running_t0 bigint, log bigint NOT NULL, line bigint NOT NULL) ON COMMIT DELETE ROWS";
// The fields of a row of teska_new.
constexpr std::int16_t NewRowFields = 5 + ValueCount + 11;

// Copies that may be another reception of a frame the archive holds, numbered in reading
// order among the copies that wait, and what of them was filed so.
constexpr const char* KnownRows =
    "CREATE TEMPORARY TABLE IF NOT EXISTS teska_known("
    "seq bigint NOT NULL, id bigint NOT NULL, kind smallint NOT NULL, boot bigint NOT NULL, "
    "time_key double precision NOT NULL, text bytea NOT NULL, station bigint NOT NULL, time bigint NOT NULL, "
    "cluster bigint NOT NULL, role smallint NOT NULL, offset_ns bigint, running_t0 bigint, log bigint NOT "
    "NULL, line bigint NOT NULL) ON COMMIT DELETE ROWS;"
    "CREATE TEMPORARY TABLE IF NOT EXISTS teska_known_filed(seq bigint NOT NULL) ON COMMIT DELETE ROWS";
constexpr std::int16_t KnownRowFields = 14;

// Of each copy offered, the frame and copy that filing it one by one would find: the first
// frame at its kind, boot and mission time (in the order of Slot) holding a copy of its very
// text, and of those copies the first; where its station already heard that frame at that
// time, the copy is left to be filed one by one. Each found is a new reception of that copy,
// with its line, and gives the frame its earliest reception and marks as that reception makes
// them; no two copies offered find one frame, as no two share a mission time. One statement,
// so that the server finds them once: what it filed is numbered in teska_known_filed.
constexpr const char* FileKnownRows =
    "WITH m AS MATERIALIZED (SELECT * FROM ("
    "SELECT DISTINCT ON (n.seq) n.seq, n.id, n.station, n.time, n.cluster, n.role, n.offset_ns, "
    "n.running_t0, "
    "n.log, n.line, f.id AS frame, c.id AS copy, f.first_reception, f.marks "
    "FROM teska_known n JOIN frames f ON f.kind = n.kind AND f.boot = n.boot AND f.time_key = n.time_key "
    "JOIN copies c ON c.frame = f.id AND c.text = n.text "
    "ORDER BY n.seq, f.first_reception IS NULL, f.first_reception, f.id, c.id) d "
    "WHERE NOT EXISTS (SELECT 1 FROM copies o JOIN receptions r ON r.copy = o.id "
    "WHERE o.frame = d.frame AND r.station = d.station AND r.time = d.time)), "
    "r AS (INSERT INTO receptions(id, copy, station, time, cluster, role, offset_ns, running_t0) "
    "SELECT id, copy, station, time, cluster, role, offset_ns, running_t0 FROM m), "
    "l AS (INSERT INTO lines(log, line, reception) SELECT log, line, id FROM m ON CONFLICT DO NOTHING), "
    "u AS (UPDATE frames f SET first_reception = LEAST(f.first_reception, m.time), "
    "marks = CASE WHEN m.role = $2 THEN f.marks & ~$1::smallint ELSE f.marks END FROM m "
    "WHERE f.id = m.frame AND (m.first_reception IS NULL OR m.time < m.first_reception "
    "OR (m.role = $2 AND m.marks & $1::smallint <> 0))) "
    "INSERT INTO teska_known_filed(seq) SELECT seq FROM m";

class Bulk final : public CopyFiling {
 public:
  Bulk(Connection& connection, ArchiveStore& store, TextKeys& keys, std::uint64_t bytes,
       std::function<std::int64_t()> nextBlock)
      : connection_(connection),
        keys_(keys),
        nextBlock_(std::move(nextBlock)),
        rows_(connection.Name()),
        known_(connection.Name()),
        waiting_(connection.Name()),
        slots_(bytes),
        oneByOne_(store, false) {}

  void Add(const FrameCopy& copy, bool decisionFinal) override;
  FilingCounts Finish() override;

 private:
  enum class Way { NewFrame, MaybeKnown, OneByOne };

  void Start();
  Way WayOf(const FrameCopy& copy, bool decisionFinal);
  std::int64_t NextRowId() { return base_ + static_cast<std::int64_t>(++idsUsed_); }
  void AppendRow(const FrameCopy& copy);
  void AppendReception(const FrameCopy& copy);
  void AppendKnown(const FrameCopy& copy);
  void Wait(const FrameCopy& copy, bool offered);
  void SendSpool(Spool& spool, const std::string& copyStatement);
  FilingCounts InsertNew();
  FilingCounts FileKnown();
  FilingCounts FileWaiting();

  Connection& connection_;
  TextKeys& keys_;
  std::function<std::int64_t()> nextBlock_;
  Spool rows_;
  Spool known_;
  Spool waiting_;
  SeenBefore slots_;
  OneByOneFiling oneByOne_;
  bool started_ = false;
  std::int64_t base_ = 0;
  std::uint64_t idsUsed_ = 0;
  std::uint64_t newRows_ = 0;
  std::uint64_t knownRows_ = 0;
  std::uint64_t knownFiled_ = 0;
  std::uint64_t waitingCopies_ = 0;
  std::string row_;
  std::string key_;
  // Of each kind and boot: the latest mission time the archive held, then this import's.
  std::map<std::pair<int, BootId>, double> latest_;
};

// The import holds every range of mission time (no other import files meanwhile) and learns
// how far each boot's frames reach.
void Bulk::Start() {
  started_ = true;
  connection_.Run("SELECT pg_advisory_xact_lock($1, $2)",
                  Params().Int32(ArchiveLocks).Int32(static_cast<std::int32_t>(ArchiveLock::TimeRanges)));
  base_ = nextBlock_();
  const Result held =
      connection_.Run("SELECT kind, boot, max(time_key) FROM frames WHERE boot <> 0 GROUP BY kind, boot");
  for (int i = 0; i < held.Rows(); ++i)
    latest_[{static_cast<int>(held.Int(i, 0)), held.Int(i, 1)}] = held.Double(i, 2);
  rows_.Write(CopyHeader);
  known_.Write(CopyHeader);
}

// A new frame for certain: its boot final, its mission time beyond every frame of its boot, no
// earlier copy of the import at its time. Maybe a known frame's: a timed reception that leaves
// the frame's marks as they are or clears them, at a time that no earlier copy of the import
// took and at or below the latest frame of its boot, whatever its boot's decision (the copies
// are filed as one by one in either case, and its boot taken again after, as ever).
Bulk::Way Bulk::WayOf(const FrameCopy& copy, bool decisionFinal) {
  const TelemetryRecord& record = *copy.Record;
  if (copy.Target == 0 || !record.Has(0)) return Way::OneByOne;
  const double time = record.Value[0];
  const int kind = KindNumber(copy.Kind);
  // Every copy marks its place, so that a later copy at the same time is told.
  const std::uint64_t place =
      Mixed(std::bit_cast<std::uint64_t>(time + 0.0) ^ Mixed(static_cast<std::uint64_t>(copy.Target)) ^
            static_cast<std::uint64_t>(kind));
  const bool seen = slots_.Mark(place);
  const auto key = std::pair(kind, copy.Target);
  const auto found = latest_.find(key);
  const bool beyond = found == latest_.end() || time > found->second;
  if (seen) return Way::OneByOne;
  if (beyond && decisionFinal) {
    latest_[key] = time;
    return Way::NewFrame;
  }
  const bool keepsMarks =
      copy.Boot.Role == ReceptionRole::Member || copy.Boot.Role == ReceptionRole::Implausible;
  return !beyond && copy.Time && keepsMarks ? Way::MaybeKnown : Way::OneByOne;
}

// A new frame, its copy, its reception and its line, as one row of teska_new.
void Bulk::AppendRow(const FrameCopy& copy) {
  const TelemetryRecord& record = *copy.Record;
  FrameRow frame;
  frame.Kind = copy.Kind;
  frame.Record.Value = record.Value;
  frame.Record.Present = record.Present;
  row_.clear();
  AppendNetwork<std::int16_t>(row_, NewRowFields);
  // Counted in filing order, not taken from the line: the copies of one filing may come from
  // several logs (an older archive brought up to date), whose line numbers repeat.
  AppendField(row_, NextRowId());
  AppendSmall(row_, static_cast<std::int16_t>(KindNumber(copy.Kind)));
  AppendField(row_, std::int64_t{copy.Target});
  AppendField(row_, record.Value[0]);
  AppendSmall(
      row_, MarksOf(frame, copy.Boot.Role == ReceptionRole::Member, copy.Boot.Role == ReceptionRole::Ahead));
  for (std::size_t i = 0; i < ValueCount; ++i) {
    if (record.Has(i)) {
      AppendField(row_, record.Value[i]);
    } else {
      AppendNull(row_);
    }
  }
  AppendBytes(row_, copy.Text);
  key_.clear();
  keys_.Append(copy.Text, key_);
  AppendBytes(row_, key_);
  AppendNetwork<std::int32_t>(row_, 4);
  AppendNetwork(row_, static_cast<std::int32_t>(copy.Blanks));
  AppendReception(copy);
  rows_.Write(row_);
  ++newRows_;
}

// The fields of a copy's reception and its line that end a row of teska_new and teska_known:
// station, time, cluster, role, offset_ns, running_t0, log, line.
void Bulk::AppendReception(const FrameCopy& copy) {
  AppendField(row_, std::int64_t{copy.Station});
  AppendOptional(row_, copy.Time);
  AppendField(row_, std::int64_t{copy.Boot.Cluster});
  AppendSmall(row_, static_cast<std::int16_t>(copy.Boot.Role));
  AppendOptional(row_, copy.Boot.Offset);
  AppendOptional(row_, copy.Boot.Running);
  AppendField(row_, std::int64_t{copy.Log});
  AppendField(row_, static_cast<std::int64_t>(copy.Line));
}

// A copy that may be another reception of a known frame, as one row of teska_known.
void Bulk::AppendKnown(const FrameCopy& copy) {
  row_.clear();
  AppendNetwork<std::int16_t>(row_, KnownRowFields);
  AppendField(row_, static_cast<std::int64_t>(waitingCopies_));
  AppendField(row_, NextRowId());
  AppendSmall(row_, static_cast<std::int16_t>(KindNumber(copy.Kind)));
  AppendField(row_, std::int64_t{copy.Target});
  AppendField(row_, copy.Record->Value[0]);
  AppendBytes(row_, copy.Text);
  AppendReception(copy);
  known_.Write(row_);
  ++knownRows_;
}

void Bulk::Wait(const FrameCopy& copy, bool offered) {
  WaitingCopy w;
  w.Kind = KindNumber(copy.Kind);
  w.Blanks = copy.Blanks;
  w.Log = copy.Log;
  w.Station = copy.Station;
  w.Line = copy.Line;
  w.HasTime = copy.Time ? 1 : 0;
  w.Time = copy.Time.value_or(0);
  w.Role = static_cast<std::int8_t>(copy.Boot.Role);
  w.Cluster = copy.Boot.Cluster;
  w.Target = copy.Target;
  w.HasOffset = copy.Boot.Offset ? 1 : 0;
  w.Offset = copy.Boot.Offset.value_or(0);
  w.HasRunning = copy.Boot.Running ? 1 : 0;
  w.Running = copy.Boot.Running.value_or(0);
  w.TextSize = static_cast<std::uint32_t>(copy.Text.size());
  w.Offered = offered ? 1 : 0;
  waiting_.Put(w);
  waiting_.Write(copy.Text);
  ++waitingCopies_;
}

void Bulk::Add(const FrameCopy& copy, bool decisionFinal) {
  if (!started_) Start();
  const Way way = WayOf(copy, decisionFinal);
  if (way == Way::NewFrame) {
    AppendRow(copy);
    return;
  }
  if (way == Way::MaybeKnown) AppendKnown(copy);
  Wait(copy, way == Way::MaybeKnown);
}

// The rows spooled, ended by the binary format's trailer, sent through copyStatement.
void Bulk::SendSpool(Spool& spool, const std::string& copyStatement) {
  connection_.StartCopy(copyStatement);
  std::string trailer;
  AppendNetwork<std::int16_t>(trailer, -1);
  spool.Write(trailer);
  spool.Rewind();
  std::vector<char> piece(CopyPiece);
  while (const std::size_t got = spool.Read(piece.data(), piece.size())) {
    connection_.PutCopyData(std::string_view(piece.data(), got));
  }
  connection_.EndCopy();
}

FilingCounts Bulk::InsertNew() {
  FilingCounts counts;
  if (newRows_ == 0) return counts;
  connection_.Execute(NewRows);
  SendSpool(rows_,
            std::string("COPY teska_new(id, kind, boot, time_key, marks, ") + ValueColumns +
                ", text, text_key, blanks, station, time, cluster, role, offset_ns, running_t0, log, line) "
                "FROM STDIN (FORMAT binary)");
  counts.NewFrames =
      connection_
          .Run(std::string("INSERT INTO frames(id, kind, boot, time_key, first_reception, marks, ") +
               ValueColumns + ") SELECT id, kind, boot, time_key, time, marks, " + ValueColumns +
               " FROM teska_new")
          .Changed();
  connection_.Run(
      "INSERT INTO copies(id, frame, text, text_key, blanks, untimed) SELECT id, id, text, text_key, blanks, "
      "false "
      "FROM teska_new");
  counts.NewReceptions =
      connection_
          .Run(
              "INSERT INTO receptions(id, copy, station, time, cluster, role, offset_ns, running_t0) "
              "SELECT id, id, station, time, cluster, role, offset_ns, running_t0 FROM teska_new")
          .Changed();
  connection_.Run("INSERT INTO lines(log, line, reception) SELECT log, line, id FROM teska_new");
  connection_.Execute("TRUNCATE teska_new");
  return counts;
}

// The copies offered as known frames' that are, filed as FileKnownRows tells. Such a copy's
// mission time is its own in this import, so that no copy filed one by one after it could have
// met its frame first.
FilingCounts Bulk::FileKnown() {
  FilingCounts counts;
  if (knownRows_ == 0) return counts;
  connection_.Execute(KnownRows);
  SendSpool(known_,
            "COPY teska_known(seq, id, kind, boot, time_key, text, station, time, cluster, role, offset_ns, "
            "running_t0, log, line) FROM STDIN (FORMAT binary)");
  connection_.Execute("ANALYZE teska_known");
  knownFiled_ = connection_
                    .Run(FileKnownRows, Params()
                                            .Int32(static_cast<std::int32_t>(MarkAhead))
                                            .Int32(static_cast<std::int32_t>(ReceptionRole::Member)))
                    .Changed();
  counts.NewReceptions = knownFiled_;
  return counts;
}

// The copies that are no new frame for certain, nor filed as a known frame's, in reading
// order, each by the rule.
FilingCounts Bulk::FileWaiting() {
  if (waitingCopies_ == 0) return oneByOne_.Finish();
  waiting_.Rewind();
  // The copies filed as known frames', in reading order.
  std::optional<Result> filed;
  int filedRow = 0;
  if (knownFiled_ > 0) {
    connection_.Run(
        "DECLARE teska_known_seqs NO SCROLL CURSOR FOR SELECT seq FROM teska_known_filed ORDER BY seq");
  }
  const auto wasFiled = [&](std::uint64_t seq) {
    while (knownFiled_ > 0) {
      if (!filed || filedRow == filed->Rows()) {
        filed = connection_.Run("FETCH FORWARD 10000 FROM teska_known_seqs");
        filedRow = 0;
        if (filed->Rows() == 0) return false;
      }
      const auto next = static_cast<std::uint64_t>(filed->Int(filedRow, 0));
      if (next > seq) return false;
      ++filedRow;
      if (next == seq) return true;
    }
    return false;
  };
  WaitingCopy w;
  std::string text;
  TelemetryRecord record;
  for (std::uint64_t seq = 0; waiting_.Get(w); ++seq) {
    text.resize(w.TextSize);
    if (w.TextSize > 0 && waiting_.Read(text.data(), w.TextSize) != w.TextSize) break;
    if (w.Offered != 0 && wasFiled(seq)) continue;
    FrameCopy copy;
    copy.Kind = stored::KindOf(w.Kind);
    copy.Log = w.Log;
    copy.Station = w.Station;
    copy.Line = w.Line;
    if (w.HasTime != 0) copy.Time = w.Time;
    copy.Text = text;
    copy.Blanks = w.Blanks;
    DecodeCopy(copy.Kind, text, w.Blanks, record);
    copy.Record = &record;
    copy.Boot.Cluster = w.Cluster;
    copy.Boot.Role = stored::RoleOf(w.Role);
    if (w.HasOffset != 0) copy.Boot.Offset = w.Offset;
    if (w.HasRunning != 0) copy.Boot.Running = w.Running;
    copy.Target = w.Target;
    oneByOne_.Add(copy, false);
  }
  if (knownFiled_ > 0) connection_.Execute("CLOSE teska_known_seqs");
  return oneByOne_.Finish();
}

FilingCounts Bulk::Finish() {
  if (!started_) return {};
  FilingCounts counts = InsertNew();
  counts.NewReceptions += FileKnown().NewReceptions;
  const FilingCounts more = FileWaiting();
  if (knownRows_ > 0) connection_.Execute("TRUNCATE teska_known, teska_known_filed");
  counts.NewFrames += more.NewFrames;
  counts.NewReceptions += more.NewReceptions;
  counts.CompletedFrames += more.CompletedFrames;
  counts.NewConflicts += more.NewConflicts;
  return counts;
}

}  // namespace

std::unique_ptr<CopyFiling> BulkFiling(Connection& connection, ArchiveStore& store, TextKeys& keys,
                                       std::uint64_t bytes, std::function<std::int64_t()> nextBlock) {
  if (bytes < BulkFrom) return std::make_unique<OneByOneFiling>(store, false);
  return std::make_unique<Bulk>(connection, store, keys, bytes, std::move(nextBlock));
}

}  // namespace teska::archive::pg
