// SPDX-License-Identifier: GPL-3.0-or-later
// One connection to a PostgreSQL server through libpq: how an archive's URI becomes
// a connection (credentials only from libpq's own files, certificates checked for
// other hosts), statements with bound binary values, COPY, and failures as
// ArchiveFailure. Every wait can be cut short by the store's cancel flag.
#pragma once

#include <bit>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "archive/archive_error.h"
#include "archive/archive_store.h"
#include "archive/server_archive_name.h"

struct pg_conn;
struct pg_result;

namespace teska::archive::pg {

// An integer in network byte order (big-endian), as the server's binary forms take it.
template <typename T>
T NetworkOrder(T value) {
  static_assert(std::is_integral_v<T>);
  if constexpr (std::endian::native == std::endian::big || sizeof(T) == 1) {
    return value;
  } else if constexpr (sizeof(T) == 2) {
    return static_cast<T>(__builtin_bswap16(static_cast<std::uint16_t>(value)));
  } else if constexpr (sizeof(T) == 4) {
    return static_cast<T>(__builtin_bswap32(static_cast<std::uint32_t>(value)));
  } else {
    return static_cast<T>(__builtin_bswap64(static_cast<std::uint64_t>(value)));
  }
}

// What a URI asks for, checked before anything is sent: never a password.
struct ConnectionTarget {
  std::string Shown;                  // the server and database, for messages: no secret in it
  std::vector<std::string> Keywords;  // for libpq, the URI itself among them
  std::vector<std::string> Values;
  bool ModeNamed = false;  // the URI names its own sslmode, which then stands for any host
};

// Reads uri; throws ArchiveFailure (PasswordInName, CannotOpen) when it cannot be used.
ConnectionTarget TargetOf(const std::string& uri);

// Where a connection goes, as libpq reports it for a connection it has begun: its
// options after the URI, a service file and the environment were applied.
struct Destination {
  std::string Hosts;      // "host": names, addresses or socket folders, comma-separated
  std::string Addresses;  // "hostaddr": numeric addresses that stand for the hosts
  std::string SslMode;
};

// Whether every host of destination is this machine: a Unix socket (a folder, an abstract
// name, or libpq's default socket when no host is named) or a loopback address, by its
// address where one is given, else by its host; "localhost" is this machine, any other
// name is not.
bool GoesOnlyToThisMachine(const Destination& destination);

// Values bound to a statement's $1, $2, ...: sent in binary, never pasted into its text.
class Params {
 public:
  Params& Int(std::int64_t value);
  Params& Int32(std::int32_t value);
  Params& Double(double value);
  Params& Bytes(std::string_view bytes);
  Params& Null();
  template <typename T>
  Params& Optional(const std::optional<T>& value) {
    if (!value) return Null();
    if constexpr (std::is_floating_point_v<T>) {
      return Double(*value);
    } else {
      return Int(*value);
    }
  }

  int Count() const { return static_cast<int>(types_.size()); }
  const unsigned* Types() const { return types_.data(); }
  std::vector<const char*> Values() const;
  const int* Lengths() const { return lengths_.data(); }
  const int* Formats() const { return formats_.data(); }

 private:
  Params& Add(unsigned type, std::string bytes, bool null);

  std::vector<unsigned> types_;
  std::vector<std::string> data_;
  std::vector<bool> null_;
  std::vector<int> lengths_;
  std::vector<int> formats_;
};

// A statement's rows, in binary.
class Result {
 public:
  explicit Result(pg_result* result);
  ~Result();
  Result(Result&& other) noexcept;
  Result& operator=(Result&& other) noexcept;
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;

  int Rows() const;
  int Columns() const;
  // Rows a command changed ("INSERT 0 n" gives n).
  std::uint64_t Changed() const;
  bool IsNull(int row, int column) const;
  std::int64_t Int(int row, int column) const;  // int2, int4 or int8
  double Double(int row, int column) const;
  bool Bool(int row, int column) const;
  std::string_view Bytes(int row, int column) const;
  std::optional<std::int64_t> OptionalInt(int row, int column) const;
  std::optional<double> OptionalDouble(int row, int column) const;

 private:
  pg_result* result_;
};

class Connection {
 public:
  // Connects as target says; throws ArchiveFailure (Unreachable, LoginRefused, CannotOpen,
  // Interrupted) naming the server by target.Shown. A host other than this machine, however
  // libpq learnt it (the URI, a service file, the environment), is reached with its
  // certificate checked (sslmode=verify-full) unless the URI names the mode.
  Connection(const ConnectionTarget& target, const StoreSettings& settings);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  const std::string& Name() const { return name_; }
  // Whether this program asked for the server's certificate to be checked.
  bool CertificateChecked() const { return certificateChecked_; }
  const StoreSettings& Settings() const { return settings_; }

  // A statement with bound values; rows come back in binary.
  Result Run(std::string_view sql, const Params& params = {});
  // Several statements without values (schema changes, transaction control).
  void Execute(const std::string& sql);

  bool InTransaction() const;
  // Ends whatever is under way (a COPY, a failed transaction) with a rollback, and tells
  // no failure: what did not reach the server was never kept.
  void RollbackQuietly();
  // COMMIT: a connection lost here leaves unknown whether the work was kept.
  void Commit();

  // COPY ... FROM STDIN: Put sends rows in the COPY's own format; End returns the rows taken.
  void StartCopy(std::string_view sql);
  void PutCopyData(std::string_view bytes);
  std::uint64_t EndCopy();
  bool Copying() const { return copying_; }

  // How many notifications (of the channels this connection listens to) the server has sent
  // it so far, with what has arrived read without waiting; none once the connection is gone.
  std::optional<std::uint64_t> Notifications();

 private:
  pg_conn* Begin(const ConnectionTarget& target, bool checkCertificate) const;
  void AwaitConnection(pg_conn* conn, std::chrono::seconds timeout);
  [[noreturn]] void FailToConnect(pg_conn* conn, bool reached) const;
  pg_result* AwaitResult();
  void WaitForSocket(bool write);
  [[noreturn]] void Fail(pg_result* result);
  void Discard();
  // Counts the notifications libpq has kept and lets them go, so that a connection that
  // never asks for them keeps no memory for them.
  void CountNotifications();

  std::string name_;
  StoreSettings settings_;
  pg_conn* conn_ = nullptr;
  bool certificateChecked_ = false;
  bool copying_ = false;
  std::uint64_t notifications_ = 0;
};

}  // namespace teska::archive::pg
