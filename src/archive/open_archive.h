// SPDX-License-Identifier: GPL-3.0-or-later
// The one road from an archive's name, as an operator gives it, to its store: a file path
// (the embedded SQLite archive of one station) or a postgresql:// URI (a station
// network's shared archive on a server).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "archive/archive_store.h"

namespace teska::archive {

// Whether name is a server's archive rather than a file.
bool IsServerArchive(std::string_view name);

// Opens the archive that name names.
std::unique_ptr<ArchiveStore> OpenArchiveStore(const std::string& name, OpenMode mode,
                                               const StoreSettings& settings = {});

// What an archive is called in a status line: a file's name without its folder; a
// server's archive by its URI, never with a password.
std::string ArchiveShortName(const std::string& name);

}  // namespace teska::archive
