// SPDX-License-Identifier: GPL-3.0-or-later
// The one road from an archive's name, as an operator gives it, to its store: a file path
// (the embedded SQLite archive of one station) or a postgresql:// URI (a station
// network's shared archive on a server). Callers hold the store by its interface alone.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "archive/archive_store.h"

namespace teska::archive {

// Where an archive's name says the archive lies: a file on this machine, named by its
// path, or a server, named by its address. A front end offers each kind of name in a
// dialog of its own and remembers each apart.
enum class ArchiveLocation { File, Server };

ArchiveLocation LocationOf(std::string_view name);

// Opens the archive that name names.
std::unique_ptr<ArchiveStore> OpenArchiveStore(const std::string& name, OpenMode mode,
                                               const StoreSettings& settings = {});

// What an archive is called in a status line: a file's name without its folder; a
// server's archive by its URI, never with a password.
std::string ArchiveShortName(const std::string& name);

// text with every server archive's name in it (a postgresql:// URI, up to a blank or a
// quote) shown without its password, for a message that may quote what an operator typed.
std::string WithoutPasswords(std::string_view text);

}  // namespace teska::archive
