// SPDX-License-Identifier: GPL-3.0-or-later
// Filing an import's frame copies on a PostgreSQL server in bulk, and the key a frame
// text is known by there.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "archive/archive_store.h"
#include "archive/postgres/postgres_connection.h"

namespace teska::archive::pg {

// The unique key of a frame text: its first bytes, so that the frames of a log read in
// order sit side by side in the index, then its SHA-256, so that a line of any length
// has a key of bounded size and two texts share a key only if they are the same.
class TextKeys {
 public:
  TextKeys();
  ~TextKeys();
  TextKeys(const TextKeys&) = delete;
  TextKeys& operator=(const TextKeys&) = delete;

  // Appends the key of text to key.
  void Append(std::string_view text, std::string& key);
  std::string Of(std::string_view text) {
    std::string key;
    Append(text, key);
    return key;
  }

 private:
  struct Digest;
  std::unique_ptr<Digest> digest_;
};

// How many bytes of a text begin its key.
inline constexpr std::size_t TextKeyPrefix = 16;

// The temporary tables an import's filing needs on this connection.
void PrepareFilingTables(Connection& connection);

// Files the copies of one import, bytes long, by the same rule as a file archive
// applies. A short one's copies are told apart when they are all there: the new frames
// go in with COPY, the copies of known texts in a few statements, those of frames that
// share kind and mission time with another one by one through store, in reading order.
// A long one holds every range of mission time while it reads, and sends each copy that
// is a new frame for certain with COPY at once; the others are filed as a short one's.
std::unique_ptr<CopyFiling> BulkFiling(Connection& connection, ArchiveStore& store, LogId log, TextKeys& keys,
                                       std::uint64_t bytes);

}  // namespace teska::archive::pg
