// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/user_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace teska {
namespace {

constexpr std::string_view ProgramFolders = "teska/teska-decoder";

bool IsAbsolute(std::string_view path) {
  return !path.empty() && path.front() == '/';
}

std::string Joined(std::string_view base, std::string_view rest) {
  // Trailing slashes are dropped before exactly one is added, but a lone "/" stays:
  // Joined("/home/a//", "x") gives "/home/a/x" and Joined("/", "x") gives "/x".
  std::string path(base);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (path != "/") path += '/';
  return path + std::string(rest);
}

// An unset variable reads as empty, just like an empty one.
std::string_view Variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string_view(value) : std::string_view();
}

// The home folder the password database gives this process's user; empty when none.
std::string HomeOfThisUser() {
  // sysconf gives -1 when the system sets no limit, so the buffer then falls back to 16384 bytes.
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // A failed lookup and a user with no entry both give an empty home.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      found->pw_dir == nullptr)
    return {};
  return found->pw_dir;
}

}  // namespace

std::string UserDataFolder(std::string_view xdgDataHome, std::string_view home) {
  if (IsAbsolute(xdgDataHome)) return Joined(xdgDataHome, ProgramFolders);
  if (IsAbsolute(home)) return Joined(Joined(home, ".local/share"), ProgramFolders);
  return {};
}

std::string UserDataFolderOfThisProcess() {
  std::string home(Variable("HOME"));
  if (home.empty()) home = HomeOfThisUser();
  // XDG_DATA_HOME, when absolute, wins even over a home found in the password database.
  return UserDataFolder(Variable("XDG_DATA_HOME"), home);
}

}  // namespace teska
