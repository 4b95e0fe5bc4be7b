// SPDX-License-Identifier: GPL-3.0-or-later
// A transaction is ended by its owner: what it wrote is kept only once committed, and
// however it ends, the archive is free at once for the next writer, of this store or
// another.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "support/archive_fixture.h"

namespace teska::testing {
namespace {

LogRow LogAt(const std::string& path) {
  LogRow log;
  log.Station = "alpha";
  log.Path = path;
  return log;
}

std::vector<std::string> LogPaths(ArchiveStore& store) {
  const Transaction reading = store.BeginRead();
  std::vector<std::string> paths;
  for (const LogSummary& summary : store.Logs()) paths.push_back(summary.Log.Path);
  return paths;
}

void AddLogRow(ArchiveStore& store, const std::string& path) {
  Transaction write = store.BeginWrite();
  store.InsertLog(LogAt(path));
  write.Commit();
}

struct EndingCase {
  const char* Name;
  // Ends a transaction without its commit: one that wrote the log row "lost.txt", or a reading.
  std::function<void(ArchiveStore&)> Write;
};

class UncommittedTransaction : public ::testing::TestWithParam<EndingCase> {};

TEST_P(UncommittedTransaction, IsUndoneAndLeavesTheArchiveFreeAtOnce) {
  TempDir dir;
  const std::string archive = NewArchive(dir);
  const auto store = OpenStore(archive);
  AddLogRow(*store, "kept.txt");
  GetParam().Write(*store);
  EXPECT_EQ(LogPaths(*store), std::vector<std::string>{"kept.txt"});
  // Another connection that waits for nobody writes at once, and so does this store.
  const auto other = OpenImpatientStore(archive);
  EXPECT_NO_THROW(AddLogRow(*other, "other.txt"));
  EXPECT_NO_THROW(AddLogRow(*store, "again.txt"));
  EXPECT_EQ(LogPaths(*other), (std::vector<std::string>{"kept.txt", "other.txt", "again.txt"}));
}

void EndedByReturn(ArchiveStore& store) {
  Transaction write = store.BeginWrite();
  store.InsertLog(LogAt("lost.txt"));
}

void EndedByAThrow(ArchiveStore& store) {
  try {
    Transaction import = store.BeginImport("alpha");
    store.InsertLog(LogAt("lost.txt"));
    throw std::runtime_error("the caller gave up");
  } catch (const std::runtime_error&) {
  }
}

// A reading that ends by a throw: the writes after it are not taken for parts of it.
void ReadingEndedByAThrow(ArchiveStore& store) {
  try {
    const Transaction reading = store.BeginRead();
    store.ForEachFrame({}, [](const StoredFrame&) {});
    throw std::runtime_error("the reader gave up");
  } catch (const std::runtime_error&) {
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, UncommittedTransaction,
                         ::testing::Values(EndingCase{"EndedByReturn", EndedByReturn},
                                           EndingCase{"EndedByAThrow", EndedByAThrow},
                                           EndingCase{"AReadingEndedByAThrow", ReadingEndedByAThrow}),
                         [](const auto& row) { return std::string(row.param.Name); });

}  // namespace
}  // namespace teska::testing
