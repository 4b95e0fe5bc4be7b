// SPDX-License-Identifier: GPL-3.0-or-later
// A server archive's name (a postgresql:// URI) as text: what the programs tell about it
// without the PostgreSQL client, which only opening the archive loads.
#pragma once

#include <string>
#include <string_view>

namespace teska::archive::pg {

// Whether name is a server's archive (a postgresql:// URI) rather than a file.
bool IsServerArchiveName(std::string_view name);

// uri for messages: the password of its user part and the value of every parameter
// whose name, percent-decoded and in any letter case, speaks of a password (or cannot be
// decoded at all) blanked out.
std::string WithoutPassword(const std::string& uri);

// Whether the user part of uri ("user:secret@") holds a password, even an empty one.
bool UserPartHoldsPassword(const std::string& uri);

}  // namespace teska::archive::pg
