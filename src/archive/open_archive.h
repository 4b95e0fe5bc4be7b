// SPDX-License-Identifier: GPL-3.0-or-later
// An archive by its name: a file path (the embedded SQLite archive of one station) or a
// postgresql:// URI (a station network's shared archive on a server).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "archive/archive_store.h"

namespace teska::archive {

// Whether name is a server's archive rather than a file.
bool IsServerArchive(std::string_view name);

std::unique_ptr<ArchiveStore> OpenArchive(const std::string& name, OpenMode mode,
                                          const StoreSettings& settings = {});

}  // namespace teska::archive
