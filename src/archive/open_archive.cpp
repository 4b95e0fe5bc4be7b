// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive/open_archive.h"

#include <filesystem>

namespace teska::archive {

std::unique_ptr<ArchiveStore> OpenArchiveStore(const std::string& name, OpenMode mode,
                                               const StoreSettings& settings) {
  return OpenSqliteStore(name, mode, settings);
}

std::string ArchiveShortName(const std::string& name) {
  const std::string file = std::filesystem::path(name).filename().string();
  return file.empty() ? name : file;
}

}  // namespace teska::archive
