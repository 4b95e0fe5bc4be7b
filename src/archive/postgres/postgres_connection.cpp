// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive/postgres/postgres_connection.h"

#include <arpa/inet.h>
#include <libpq-fe.h>
#include <poll.h>
#include <sys/stat.h>

#include <array>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

namespace teska::archive::pg {
namespace {

using Clock = std::chrono::steady_clock;

// Type numbers of the server's built-in types that values are bound as.
constexpr unsigned Int8Oid = 20;
constexpr unsigned Int4Oid = 23;
constexpr unsigned Float8Oid = 701;
constexpr unsigned ByteaOid = 17;

// How long a connection may take when neither the URI nor the environment says.
constexpr std::chrono::seconds DefaultConnectTimeout{30};
// How often a wait looks at the cancel flag.
constexpr int PollMilliseconds = 100;

// substr clamps to the text's length, so a text shorter than prefix never matches.
bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

namespace {

// A password in the user part ("user:secret@") or among the parameters.
bool HoldsPassword(const std::string& uri, const PQconninfoOption* options) {
  // A password or sslpassword keyword with any value counts, whether it came from the query part
  // or elsewhere in the parsed options.
  for (const PQconninfoOption* o = options; o->keyword != nullptr; ++o) {
    const std::string_view keyword = o->keyword;
    if ((keyword == "password" || keyword == "sslpassword") && o->val != nullptr) return true;
  }
  // libpq keeps an empty password ("user:@host") as none; it is refused all the same.
  return UserPartHoldsPassword(uri);
}

std::string OptionValue(const PQconninfoOption* options, std::string_view keyword) {
  for (const PQconninfoOption* o = options; o->keyword != nullptr; ++o) {
    // A keyword that is absent and one set without a value both give an empty string.
    if (keyword == o->keyword && o->val != nullptr) return o->val;
  }
  return {};
}

// The options libpq will use for a connection it has begun.
class UsedOptions {
 public:
  // PQconninfo may return null, in which case every lookup gives an empty string; the options are
  // freed with PQconninfoFree.
  explicit UsedOptions(pg_conn* conn) : options_(PQconninfo(conn), PQconninfoFree) {}
  std::string operator[](std::string_view keyword) const {
    return options_ ? OptionValue(options_.get(), keyword) : std::string();
  }

 private:
  std::unique_ptr<PQconninfoOption, void (*)(PQconninfoOption*)> options_;
};

std::vector<std::string> SplitCommas(const std::string& list) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = list.find(',', start);
    // Empty parts are kept: "a,,b" gives a, an empty part and b, and an empty list gives one empty
    // part.
    parts.push_back(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) return parts;
    start = comma + 1;
  }
}

// A Unix socket (a folder, or an abstract name), or the machine's own loopback address.
bool IsLocalHost(const std::string& host) {
  // An empty host, a socket folder, an abstract socket name and "localhost" count as this machine;
  // any other name, even one that resolves to a loopback address, does not.
  if (host.empty() || host.front() == '/' || host.front() == '@' || host == "localhost") return true;
  in_addr v4{};
  if (::inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (::inet_pton(AF_INET6, host.c_str(), &v6) != 1) return false;
  // ::ffff:127.x.y.z is the IPv4 loopback written as an IPv6 address.
  return IN6_IS_ADDR_LOOPBACK(&v6) || (IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127);
}

// libpq leaves the timeout of a connection made step by step to its caller.
std::chrono::seconds ConnectTimeout(const UsedOptions& used) {
  const std::string text = used["connect_timeout"];
  if (text.empty()) return DefaultConnectTimeout;
  const long seconds = std::strtol(text.c_str(), nullptr, 10);
  // An empty option gives the default; zero, a negative number or text strtol cannot read gives 0,
  // which AwaitConnection takes as no deadline; 1 is raised to 2. Example: "15" gives 15 s, "1"
  // gives 2 s.
  return std::chrono::seconds(seconds <= 0 ? 0 : std::max(seconds, 2L));
}

// Why libpq found no password to send: the file it reads them from, where that file is
// there but ignored because others may read it, or where it holds none for this login.
std::string MissingPasswordReason(const std::string& who, const std::string& passFile) {
  struct stat info {};
  // Three cases: a regular password file open to group or others, a regular file with no entry for
  // the login, and no file found at all.
  if (!passFile.empty() && ::stat(passFile.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
      char mode[8];
      // The mode is masked to its permission bits, at most four octal digits plus the terminator,
      // so eight bytes always suffice; a mode of 0644 is shown as 0644.
      std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
      return "the server asks for the password of " + who + ", and the password file " + passFile +
             " is ignored because others may read it (mode " + mode +
             "): make it readable by you alone, "
             "chmod 0600 " +
             passFile;
    }
    return "the server asks for the password of " + who + ", and the password file " + passFile +
           " holds none for it: add a line host:port:database:user:password";
  }
  return "the server asks for the password of " + who +
         ", and none was found for it: put it in ~/.pgpass (a line "
         "host:port:database:user:password, the file readable by you alone), in "
         "the file PGPASSFILE names, or in a service file";
}

// Installed as the notice processor, so server notices are neither printed nor kept.
void IgnoreNotice(void*, const char*) {}

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// What a failed statement's SQLSTATE means for the archive.
ArchiveError ErrorOfState(std::string_view state) {
  // PostgreSQL SQLSTATEs: serialization failure, deadlock and unique violation are conflicts
  // another try may resolve; 57014 is a cancelled statement, 53100 a full disk, 42501 and 25006 a
  // denied privilege and a read-only transaction, 55P03 an unavailable lock, XX001 and XX002
  // corrupt data or index.
  if (state == "40001" || state == "40P01" || state == "23505") return ArchiveError::Conflict;
  if (state == "57014") return ArchiveError::Interrupted;
  if (state == "53100") return ArchiveError::DiskFull;
  if (state == "42501" || state == "25006") return ArchiveError::ReadOnly;
  if (state == "55P03") return ArchiveError::Busy;
  if (state == "XX001" || state == "XX002") return ArchiveError::Corrupt;
  // Class 08 is a connection exception and 57P an operator intervention such as a server shutdown;
  // any state not listed, the empty one included, is a plain failure.
  if (StartsWith(state, "08") || StartsWith(state, "57P")) return ArchiveError::ConnectionLost;
  return ArchiveError::Failed;
}

// Reads a binary field of T's width, which must hold at least sizeof(T) bytes, converting it from
// network byte order.
template <typename T>
T FromNetwork(const char* bytes) {
  T value;
  std::memcpy(&value, bytes, sizeof value);
  value = NetworkOrder(value);
  return value;
}

template <typename T>
std::string ToNetwork(T value) {
  value = NetworkOrder(value);
  std::string bytes(sizeof value, '\0');
  std::memcpy(bytes.data(), &value, sizeof value);
  return bytes;
}

}  // namespace

bool GoesOnlyToThisMachine(const Destination& destination) {
  const std::vector<std::string> hosts = SplitCommas(destination.Hosts);
  const std::vector<std::string> addresses =
      destination.Addresses.empty() ? std::vector<std::string>{} : SplitCommas(destination.Addresses);
  // libpq pairs the n-th address with the n-th host; an address, where given, is where it goes.
  for (std::size_t i = 0; i < std::max(hosts.size(), addresses.size()); ++i) {
    const std::string address = i < addresses.size() ? addresses[i] : std::string();
    const std::string host = i < hosts.size() ? hosts[i] : std::string();
    if (!IsLocalHost(address.empty() ? host : address)) return false;
  }
  return true;
}

ConnectionTarget TargetOf(const std::string& uri) {
  ConnectionTarget target;
  char* error = nullptr;
  const std::unique_ptr<PQconninfoOption, void (*)(PQconninfoOption*)> options(
      PQconninfoParse(uri.c_str(), &error), PQconninfoFree);
  // The error text is freed unread, so none of the URI it may quote reaches a message.
  if (!options) {
    // libpq's own words quote the part it could not read, which may be a password.
    PQfreemem(error);
    throw ArchiveFailure(WithoutPassword(uri), ArchiveError::CannotOpen,
                         "not a connection URI that libpq can read: look at its percent signs (%XX), "
                         "its parameter names and its host and port");
  }
  if (HoldsPassword(uri, options.get()))
    throw ArchiveFailure(WithoutPassword(uri), ArchiveError::PasswordInName);
  // Shown is the only form of the URI kept for messages; the URI itself travels as the dbname
  // value.
  target.Shown = WithoutPassword(uri);
  // Keywords before the URI are what it may override; those after it, what it may not.
  auto add = [&](const char* keyword, std::string value) {
    target.Keywords.emplace_back(keyword);
    target.Values.push_back(std::move(value));
  };
  // These keywords precede the URI and are only defaults, so the URI may set its own application
  // name or keepalives; client_encoding follows it and always wins.
  add("fallback_application_name", "teska");
  // A server that vanishes without a word is noticed within a minute or two.
  add("keepalives_idle", "30");
  add("keepalives_interval", "10");
  add("keepalives_count", "6");
  // The whole URI is passed as dbname; Begin passes expand_dbname 1, so libpq reads it as a full
  // connection string.
  add("dbname", uri);
  add("client_encoding", "UTF8");
  // Remembers whether the URI itself named an sslmode; the constructor then never forces
  // certificate checking.
  target.ModeNamed = !OptionValue(options.get(), "sslmode").empty();
  return target;
}

// Every parameter is sent in binary format (format 1) with its byte length; a null gets type 0, so
// the server infers its type.
Params& Params::Add(unsigned type, std::string bytes, bool null) {
  types_.push_back(type);
  lengths_.push_back(static_cast<int>(bytes.size()));
  formats_.push_back(1);
  null_.push_back(null);
  data_.push_back(std::move(bytes));
  return *this;
}

Params& Params::Int(std::int64_t value) {
  return Add(Int8Oid, ToNetwork(value), false);
}
Params& Params::Int32(std::int32_t value) {
  return Add(Int4Oid, ToNetwork(value), false);
}
Params& Params::Double(double value) {
  // The double's bit pattern is sent as an 8-byte integer in network order, as float8's binary
  // form expects.
  return Add(Float8Oid, ToNetwork(std::bit_cast<std::uint64_t>(value)), false);
}
Params& Params::Bytes(std::string_view bytes) {
  return Add(ByteaOid, std::string(bytes), false);
}
Params& Params::Null() {
  return Add(0, {}, true);
}

// A null parameter becomes a null pointer; the other pointers point into data_ and hold only while
// this Params is not added to or destroyed.
std::vector<const char*> Params::Values() const {
  std::vector<const char*> values;
  for (std::size_t i = 0; i < data_.size(); ++i) values.push_back(null_[i] ? nullptr : data_[i].data());
  return values;
}

// Owns the pg_result and clears it on destruction; a moved-from Result holds null.
Result::Result(pg_result* result) : result_(result) {}
Result::~Result() {
  PQclear(result_);
}
Result::Result(Result&& other) noexcept : result_(std::exchange(other.result_, nullptr)) {}
Result& Result::operator=(Result&& other) noexcept {
  if (this != &other) {
    PQclear(result_);
    result_ = std::exchange(other.result_, nullptr);
  }
  return *this;
}

int Result::Rows() const {
  return PQntuples(result_);
}

int Result::Columns() const {
  return PQnfields(result_);
}

std::uint64_t Result::Changed() const {
  // PQcmdTuples gives an empty string for commands without a row count, which strtoull turns into
  // 0.
  return std::strtoull(PQcmdTuples(result_), nullptr, 10);
}
bool Result::IsNull(int row, int column) const {
  return PQgetisnull(result_, row, column) != 0;
}
std::int64_t Result::Int(int row, int column) const {
  const char* bytes = PQgetvalue(result_, row, column);
  // The field's length picks the width, so int2, int4 and int8 columns all read; any other length
  // gives 0. Values are binary because every statement asks for binary results.
  switch (PQgetlength(result_, row, column)) {
    case 2:
      return FromNetwork<std::int16_t>(bytes);
    case 4:
      return FromNetwork<std::int32_t>(bytes);
    case 8:
      return FromNetwork<std::int64_t>(bytes);
    default:
      return 0;
  }
}
double Result::Double(int row, int column) const {
  // A float8 arrives as its 8 bit-pattern bytes in network order, turned back into a double
  // unchanged.
  return std::bit_cast<double>(FromNetwork<std::uint64_t>(PQgetvalue(result_, row, column)));
}
bool Result::Bool(int row, int column) const {
  return PQgetvalue(result_, row, column)[0] != 0;
}
std::string_view Result::Bytes(int row, int column) const {
  // The view points into the result's memory and lasts only as long as this Result.
  return {PQgetvalue(result_, row, column), static_cast<std::size_t>(PQgetlength(result_, row, column))};
}
std::optional<std::int64_t> Result::OptionalInt(int row, int column) const {
  return IsNull(row, column) ? std::nullopt : std::optional<std::int64_t>(Int(row, column));
}
std::optional<double> Result::OptionalDouble(int row, int column) const {
  return IsNull(row, column) ? std::nullopt : std::optional<double>(Double(row, column));
}

Connection::Connection(const ConnectionTarget& target, const StoreSettings& settings)
    : name_(target.Shown), settings_(settings) {
  // Only begun here, with no certificate check; whatever libpq has applied from the URI, a service
  // file and the environment can be read before anything of ours is sent.
  pg_conn* conn = Begin(target, false);
  // What libpq will use is known only now, the URI, a service file and the environment
  // applied; nothing of ours has been sent yet. A host elsewhere is begun again, checked.
  const UsedOptions used(conn);
  // The URI naming no sslmode, the mode in use not being verify-full and any host lying elsewhere:
  // the begun connection is dropped and begun again with sslmode=verify-full, and
  // certificateChecked_ records this for FailToConnect's message.
  if (!target.ModeNamed && used["sslmode"] != "verify-full" &&
      !GoesOnlyToThisMachine({used["host"], used["hostaddr"], used["sslmode"]})) {
    PQfinish(conn);
    conn = Begin(target, true);
    certificateChecked_ = true;
  }
  // The timeout is read from the connection actually awaited, the second one where it was begun
  // again.
  AwaitConnection(conn, ConnectTimeout(UsedOptions(conn)));
  conn_ = conn;
  PQsetNoticeProcessor(conn_, IgnoreNotice, nullptr);
}

Connection::~Connection() {
  if (conn_ != nullptr) PQfinish(conn_);
}

// Begins a connection as target says, with the certificate checked where asked.
pg_conn* Connection::Begin(const ConnectionTarget& target, bool checkCertificate) const {
  // Builds null-terminated parallel arrays of the target's keywords and values; the pointers point
  // into target, which must outlive the call.
  std::vector<const char*> keywords;
  std::vector<const char*> values;
  for (std::size_t i = 0; i < target.Keywords.size(); ++i) {
    keywords.push_back(target.Keywords[i].c_str());
    values.push_back(target.Values[i].c_str());
  }
  if (checkCertificate) {
    // Appended last, after the URI, so it overrides any sslmode taken from the URI's expansion.
    keywords.push_back("sslmode");
    values.push_back("verify-full");
  }
  keywords.push_back(nullptr);
  values.push_back(nullptr);
  pg_conn* conn = PQconnectStartParams(keywords.data(), values.data(), 1);
  if (conn == nullptr) throw ArchiveFailure(name_, ArchiveError::Failed, "out of memory");
  return conn;
}

// Drives the connection to its end, telling why it failed: no server answered, the
// login was refused (no password found, or a wrong one), or the server said no.
void Connection::AwaitConnection(pg_conn* conn, std::chrono::seconds timeout) {
  // The owner finishes the connection on every throw and on failure; it is released only on
  // PGRES_POLLING_OK, and FailToConnect still reads the connection before the owner finishes it.
  std::unique_ptr<pg_conn, void (*)(pg_conn*)> owner(conn, PQfinish);
  const auto deadline = Clock::now() + timeout;
  bool reached = false;
  // Polling starts as though PQconnectPoll had asked to write, which is how a connection begun
  // with PQconnectStartParams is driven.
  PostgresPollingStatusType polling = PGRES_POLLING_WRITING;
  while (polling != PGRES_POLLING_OK && polling != PGRES_POLLING_FAILED) {
    const ConnStatusType status = PQstatus(conn);
    // reached turns true once the status has got past starting, needing and bad, that is once some
    // server has answered; it picks CannotOpen over Unreachable.
    if (status != CONNECTION_STARTED && status != CONNECTION_NEEDED && status != CONNECTION_BAD)
      reached = true;
    pollfd wait{PQsocket(conn), static_cast<short>(polling == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
    // Waits at most PollMilliseconds for the socket; a quiet wait only checks the cancel flag and
    // the deadline, which counts from the start of the call, and loops without calling
    // PQconnectPoll.
    if (wait.fd >= 0 && ::poll(&wait, 1, PollMilliseconds) == 0) {
      if (settings_.Cancel != nullptr && settings_.Cancel->load() != 0)
        throw ArchiveFailure(name_, ArchiveError::Interrupted);
      if (timeout.count() > 0 && Clock::now() > deadline) {
        throw ArchiveFailure(name_, reached ? ArchiveError::CannotOpen : ArchiveError::Unreachable,
                             "no answer within " + std::to_string(timeout.count()) + " s");
      }
      continue;
    }
    // A ready socket, a failed poll or no socket yet all lead to the next connection step.
    polling = PQconnectPoll(conn);
  }
  if (polling == PGRES_POLLING_OK) {
    owner.release();
    return;
  }
  FailToConnect(conn, reached);
}

void Connection::FailToConnect(pg_conn* conn, bool reached) const {
  std::string said = Trimmed(PQerrorMessage(conn));
  const char* user = PQuser(conn);
  const std::string who = std::string(user != nullptr ? user : "");
  // Tried in order: no password found, then a password sent and refused, then the server's own
  // words, with a note where the certificate was to be checked.
  if (PQconnectionNeedsPassword(conn) != 0) {
    throw ArchiveFailure(name_, ArchiveError::LoginRefused,
                         MissingPasswordReason(who, UsedOptions(conn)["passfile"]));
  }
  if (PQconnectionUsedPassword(conn) != 0) {
    throw ArchiveFailure(name_, ArchiveError::LoginRefused,
                         "the password of " + who +
                             " (from ~/.pgpass, PGPASSFILE or a service file) was "
                             "not accepted: " +
                             said);
  }
  if (certificateChecked_) {
    said +=
        "; its certificate was to be checked (sslmode=verify-full, against ~/.postgresql/root.crt), "
        "as for every host other than this machine";
  }
  throw ArchiveFailure(name_, reached ? ArchiveError::CannotOpen : ArchiveError::Unreachable, said);
}

void Connection::WaitForSocket(bool write) {
  // Waits at most PollMilliseconds and ignores the outcome; the caller loops and checks again.
  pollfd wait{PQsocket(conn_), static_cast<short>(write ? POLLOUT : POLLIN), 0};
  if (wait.fd < 0) return;
  ::poll(&wait, 1, PollMilliseconds);
}

// The statement's result, waited for in short steps: a cancel flag that comes up asks
// the server to stop it, and the server's refusal then ends the wait.
pg_result* Connection::AwaitResult() {
  bool cancelled = false;
  while (PQisBusy(conn_) != 0) {
    // The cancel request is sent once per statement on a connection of its own; its error text is
    // ignored, and the server then ends the statement with an error that Fail reports as
    // Interrupted.
    if (!cancelled && settings_.Cancel != nullptr && settings_.Cancel->load() != 0) {
      if (PGcancel* cancel = PQgetCancel(conn_)) {
        std::array<char, 256> ignored{};
        PQcancel(cancel, ignored.data(), static_cast<int>(ignored.size()));
        PQfreeCancel(cancel);
      }
      cancelled = true;
    }
    WaitForSocket(false);
    // A failed read means the connection is in trouble; PQgetResult then gives the error result or
    // null.
    if (PQconsumeInput(conn_) == 0) break;
  }
  // Notifications that arrived with the result are counted before the result is handed over; once
  // all results are read, null is returned.
  CountNotifications();
  return PQgetResult(conn_);
}

// Reads any results still coming, so that the connection takes the next statement.
void Connection::Discard() {
  while (pg_result* rest = PQgetResult(conn_)) {
    const ExecStatusType status = PQresultStatus(rest);
    PQclear(rest);
    // Stops at a copy state, where further PQgetResult calls would keep returning copy results and
    // never null.
    if (status == PGRES_COPY_IN || status == PGRES_COPY_OUT || status == PGRES_COPY_BOTH) break;
  }
}

void Connection::Fail(pg_result* result) {
  // Takes ownership of result, which may be null, and always throws.
  const Result owner(result);
  const bool cancelled = settings_.Cancel != nullptr && settings_.Cancel->load() != 0;
  // A connection that has gone comes first; a raised cancel flag turns it and any SQLSTATE into
  // Interrupted.
  if (PQstatus(conn_) == CONNECTION_BAD) {
    throw ArchiveFailure(name_, cancelled ? ArchiveError::Interrupted : ArchiveError::ConnectionLost,
                         Trimmed(PQerrorMessage(conn_)) + "; nothing of the unfinished work was kept");
  }
  const char* state = result != nullptr ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
  const char* message = result != nullptr ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
  // The server's primary message is preferred; without a result, libpq's message for the
  // connection is used.
  std::string detail = message != nullptr ? message : Trimmed(PQerrorMessage(conn_));
  const ArchiveError error =
      cancelled ? ArchiveError::Interrupted : ErrorOfState(state != nullptr ? state : "");
  if (error == ArchiveError::ConnectionLost) detail += "; nothing of the unfinished work was kept";
  throw ArchiveFailure(name_, error, detail);
}

Result Connection::Run(std::string_view sql, const Params& params) {
  // A copy still open is ended and its whole transaction rolled back before the statement is sent.
  if (copying_) RollbackQuietly();
  const std::string text(sql);
  const std::vector<const char*> values = params.Values();
  // Parameters go in binary, and the final 1 asks for binary results, which the Result readers
  // rely on.
  if (PQsendQueryParams(conn_, text.c_str(), params.Count(), params.Types(), values.data(), params.Lengths(),
                        params.Formats(), 1) == 0) {
    Fail(nullptr);
  }
  pg_result* result = AwaitResult();
  const ExecStatusType status = PQresultStatus(result);
  if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
    // Remaining results are drained before Fail throws, so the connection can take the next
    // statement.
    Discard();
    Fail(result);
  }
  Discard();
  return Result(result);
}

// The text may hold several statements, sent without parameters; every result is read, the first
// failure kept and the others cleared, and Fail throws only once the connection is idle.
void Connection::Execute(const std::string& sql) {
  if (PQsendQuery(conn_, sql.c_str()) == 0) Fail(nullptr);
  pg_result* failed = nullptr;
  while (pg_result* result = AwaitResult()) {
    const ExecStatusType status = PQresultStatus(result);
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK && failed == nullptr) {
      failed = result;
    } else {
      PQclear(result);
    }
  }
  if (failed != nullptr) Fail(failed);
}

bool Connection::InTransaction() const {
  const PGTransactionStatusType status = PQtransactionStatus(conn_);
  // A transaction that has failed and awaits its rollback, and a statement still running, both
  // count as inside a transaction.
  return status == PQTRANS_INTRANS || status == PQTRANS_INERROR || status == PQTRANS_ACTIVE;
}

// Never throws: a lost connection is left as it is and every result is cleared unread.
void Connection::RollbackQuietly() {
  if (PQstatus(conn_) == CONNECTION_BAD) return;
  if (copying_) {
    copying_ = false;
    // Ending the copy with an error message makes the server abandon it, which aborts the
    // transaction; draining the results leaves the connection ready for ROLLBACK.
    PQputCopyEnd(conn_, "the import was stopped");
    while (pg_result* result = AwaitResult()) PQclear(result);
  }
  // Sends ROLLBACK only where a transaction is open, so calling this outside one costs nothing.
  if (PQtransactionStatus(conn_) == PQTRANS_IDLE) return;
  if (PQsendQuery(conn_, "ROLLBACK") == 0) return;
  while (pg_result* result = AwaitResult()) PQclear(result);
}

void Connection::Commit() {
  if (PQsendQuery(conn_, "COMMIT") == 0) Fail(nullptr);
  pg_result* result = AwaitResult();
  const ExecStatusType status = PQresultStatus(result);
  if (status == PGRES_COMMAND_OK) {
    PQclear(result);
    Discard();
    return;
  }
  // A connection lost during COMMIT leaves the outcome unknown, so ConnectionLost says so instead
  // of claiming nothing was kept; a refused commit, such as a serialization failure, goes through
  // Fail with its SQLSTATE.
  if (PQstatus(conn_) == CONNECTION_BAD) {
    PQclear(result);
    throw ArchiveFailure(name_, ArchiveError::ConnectionLost,
                         Trimmed(PQerrorMessage(conn_)) +
                             "; it went while the work was being committed, so it may or may not have "
                             "been kept (an import done again adds only what is missing)");
  }
  Discard();
  Fail(result);
}

void Connection::StartCopy(std::string_view sql) {
  const std::string text(sql);
  if (PQsendQueryParams(conn_, text.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 1) == 0) Fail(nullptr);
  pg_result* result = AwaitResult();
  // The statement must be a COPY ... FROM STDIN; any other result fails. copying_ is set only once
  // the server has accepted the copy, so Run and RollbackQuietly know to end it.
  if (PQresultStatus(result) != PGRES_COPY_IN) {
    Discard();
    Fail(result);
  }
  PQclear(result);
  copying_ = true;
}

void Connection::PutCopyData(std::string_view bytes) {
  // Any return but 1 fails; copying_ is cleared first, so no later rollback tries to end the copy
  // again.
  if (PQputCopyData(conn_, bytes.data(), static_cast<int>(bytes.size())) != 1) {
    copying_ = false;
    Fail(PQgetResult(conn_));
  }
}

std::uint64_t Connection::EndCopy() {
  // Cleared before ending, so a failed end is not followed by a second end from RollbackQuietly.
  copying_ = false;
  if (PQputCopyEnd(conn_, nullptr) != 1) Fail(nullptr);
  pg_result* result = AwaitResult();
  if (PQresultStatus(result) != PGRES_COMMAND_OK) {
    Discard();
    Fail(result);
  }
  const Result owner(result);
  Discard();
  // The count of rows the COPY command tag reports.
  return owner.Changed();
}

void Connection::CountNotifications() {
  // Each notification is counted and freed; channel and payload are not kept.
  while (PGnotify* notification = PQnotifies(conn_)) {
    ++notifications_;
    PQfreemem(notification);
  }
}

// Reads while the socket has something (libpq's socket never blocks), so that a server that
// has gone, whose last words and end arrive apart, is seen as gone at once.
std::optional<std::uint64_t> Connection::Notifications() {
  constexpr int MostReads = 16;
  for (int read = 0; read < MostReads && PQstatus(conn_) != CONNECTION_BAD; ++read) {
    pollfd ready{PQsocket(conn_), POLLIN, 0};
    // The first read is unconditional; further reads, at most MostReads in all, follow only while
    // poll reports data at once, with no wait.
    if (read > 0 && (ready.fd < 0 || ::poll(&ready, 1, 0) <= 0)) break;
    if (PQconsumeInput(conn_) == 0) break;
  }
  // Null once the connection has gone; otherwise the running count of notifications received since
  // the connection was opened.
  if (PQstatus(conn_) == CONNECTION_BAD) return std::nullopt;
  CountNotifications();
  return notifications_;
}

}  // namespace teska::archive::pg
