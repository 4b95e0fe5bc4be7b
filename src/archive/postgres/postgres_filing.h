// SPDX-License-Identifier: GPL-3.0-or-later
// Filing an import's frame copies on a PostgreSQL server in bulk, and the key a frame
// text is known by there.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "archive/archive_store.h"
#include "archive/postgres/postgres_connection.h"

namespace teska::archive::pg {

// The key of a text too long for an index entry: its first bytes, so that the texts of a log
// read in order sit side by side in an index, then its SHA-256, so that a line of any length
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

// Files the copies of one import, bytes long, by the rule the store's plain methods apply
// one by one. A long one holds every range of mission time while it reads; each copy that is
// a new frame for certain (its boot final, its mission time beyond every frame of its boot, no
// earlier copy of the import at its time) goes in with one COPY and a few statements once all
// are read. So does each that is another plain reception of a frame the archive holds (its very
// text, no earlier copy of the import at its time, a station that had not heard it then), its
// boot final or not: it is filed as one by one, and a boot taken again after moves it as it
// would move that. The others are filed one by one after them, in reading order. nextBlock
// gives a block of ids.
std::unique_ptr<CopyFiling> BulkFiling(Connection& connection, ArchiveStore& store, TextKeys& keys,
                                       std::uint64_t bytes, std::function<std::int64_t()> nextBlock);

}  // namespace teska::archive::pg
