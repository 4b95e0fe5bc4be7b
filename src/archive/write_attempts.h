// SPDX-License-Identifier: GPL-3.0-or-later
// How the archive's own writes run: each in one transaction of the whole archive, tried again
// from its start when a shared server gave it up for another writer's sake, and stopped by
// the cancel flag between its steps.
#pragma once

#include <atomic>
#include <chrono>
#include <random>
#include <string>
#include <thread>

#include "archive/archive_error.h"
#include "archive/archive_store.h"

namespace teska::archive {

inline void StopIfCancelled(const ArchiveStore& store, const std::atomic<int>* cancel) {
  if (cancel != nullptr && cancel->load(std::memory_order_relaxed) != 0) {
    throw ArchiveFailure(store.Name(), ArchiveError::Interrupted);
  }
}

// How often a write is tried while other stations' imports get in its way.
inline constexpr int WriteAttempts = 10;

// Runs a write transaction, again from its start when the database gave it up for
// another's sake (a deadlock, or another import filing the same frame first): such a
// transaction was rolled back whole, so trying again is safe. Only a shared server
// gives writes up this way.
template <typename Attempt>
auto WithRetries(const ArchiveStore& store, const std::atomic<int>* cancel, Attempt&& attempt) {
  std::minstd_rand random(std::random_device{}());
  for (int tried = 1;; ++tried) {
    try {
      return attempt();
    } catch (const ArchiveFailure& failure) {
      if (failure.Code() != ArchiveError::Conflict) throw;
      if (tried == WriteAttempts) {
        throw ArchiveFailure(
            failure.Name(), ArchiveError::Conflict,
            "gave up after " + std::to_string(tried) + " attempts; the last: " + failure.Detail());
      }
      StopIfCancelled(store, cancel);
      // Apart at random, so that the ones that met do not meet again.
      std::uniform_int_distribution<int> pause(10, 50 * tried);
      std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
      StopIfCancelled(store, cancel);
    }
  }
}

template <typename Work>
auto InOneTransaction(ArchiveStore& store, const std::atomic<int>* cancel, Work&& work) {
  return WithRetries(store, cancel, [&] {
    Transaction write = store.BeginWrite();
    auto result = work();
    write.Commit();
    return result;
  });
}

}  // namespace teska::archive
