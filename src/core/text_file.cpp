#include "core/text_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace teska {
namespace {

namespace fs = std::filesystem;

IoFailure FailureFromErrno(const std::string& path, int error) {
  return {path, std::generic_category().message(error)};
}

// Writes all bytes to an already opened stream and closes it; returns the errno of
// the first failure, 0 on success. Closing is checked too: a full disk often
// surfaces only when the last buffer is flushed.
int WriteAndClose(std::FILE* file, std::string_view bytes) {
  int error = 0;
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) error = errno;
  if (std::fflush(file) != 0 && error == 0) error = errno;
  if (std::fclose(file) != 0 && error == 0) error = errno;
  return error;
}

std::optional<IoFailure> WriteInPlace(const std::string& path, std::string_view bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return FailureFromErrno(path, errno);
  if (const int error = WriteAndClose(file, bytes); error != 0) return FailureFromErrno(path, error);
  return std::nullopt;
}

// The file a write to path lands on: a symbolic link is followed, so that the
// rename replaces the file it points to rather than the link.
std::string WriteTarget(const std::string& path) {
  std::error_code ec;
  if (!fs::is_symlink(fs::symlink_status(path, ec))) return path;
  const fs::path resolved = fs::weakly_canonical(path, ec);
  return ec ? path : resolved.string();
}

}  // namespace

std::optional<IoFailure> ReplaceFileContents(const std::string& path, std::string_view bytes) {
  const std::string target = WriteTarget(path);
  std::error_code ec;
  const fs::file_status existing = fs::status(target, ec);
  if (fs::is_directory(existing)) return FailureFromErrno(path, EISDIR);
  if (fs::exists(existing) && !fs::is_regular_file(existing)) return WriteInPlace(target, bytes);

  const std::string temp = target + "." + std::to_string(::getpid()) + ".tmp";
  std::FILE* file = std::fopen(temp.c_str(), "wb");
  if (file == nullptr) return FailureFromErrno(path, errno);
  if (const int error = WriteAndClose(file, bytes); error != 0) {
    std::remove(temp.c_str());
    return FailureFromErrno(path, error);
  }
  if (fs::exists(existing)) fs::permissions(temp, existing.permissions(), ec);
  if (std::rename(temp.c_str(), target.c_str()) != 0) {
    const int error = errno;
    std::remove(temp.c_str());
    return FailureFromErrno(path, error);
  }
  return std::nullopt;
}

}  // namespace teska
