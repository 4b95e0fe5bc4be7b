// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive/archive_store.h"

namespace teska::archive {

void Transaction::Commit() {
  if (store_ == nullptr) return;
  store_->CommitTransaction();
  store_ = nullptr;
}

void Transaction::Rollback() noexcept {
  if (store_ == nullptr) return;
  std::exchange(store_, nullptr)->RollbackTransaction();
}

// The owner comes first, so that a start that fails half way (a server that took the
// BEGIN and then refused a lock) leaves no transaction open behind it.
template <typename Start>
Transaction ArchiveStore::Owned(Start&& start) {
  Transaction transaction(*this);
  start();
  return transaction;
}

Transaction ArchiveStore::BeginWrite() {
  return Owned([&] { StartWrite(); });
}

Transaction ArchiveStore::BeginImport(const std::string& station) {
  return Owned([&] { StartImport(station); });
}

Transaction ArchiveStore::BeginRead() {
  return Owned([&] { StartRead(); });
}

Transaction ArchiveStore::BeginReadUnlessOpen() {
  if (InTransaction()) return {};
  return BeginRead();
}

}  // namespace teska::archive
