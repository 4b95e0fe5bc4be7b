// SPDX-License-Identifier: GPL-3.0-or-later
// The mission archive in one SQLite file.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include "archive/archive_store.h"

namespace teska::archive {

enum class OpenMode {
  Read,    // an existing archive, read only
  Write,   // an existing archive
  Create,  // created when missing
};

struct StoreSettings {
  // How long a write waits while another program writes the archive.
  std::chrono::milliseconds BusyWait{std::chrono::minutes(10)};
  // Nonzero stops a wait (and lets the caller stop its work): set from a signal handler.
  const std::atomic<int>* Cancel = nullptr;
  // For a window's readers: a small page cache and no memory map of the file, so that
  // reading through a large archive adds little to the window's resident memory.
  bool Lean = false;
};

// Opens (or creates) the archive at path: a file that is not an archive, or one of
// a newer schema, is refused before anything in it changes.
std::unique_ptr<ArchiveStore> OpenSqliteStore(const std::string& path, OpenMode mode,
                                              const StoreSettings& settings = {});

}  // namespace teska::archive
