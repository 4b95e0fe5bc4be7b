// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive/server_store_module.h"

#include <dlfcn.h>

#include <filesystem>
#include <string_view>

#include "archive/archive_error.h"
#include "archive/server_archive_name.h"

namespace teska::archive {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void FailToLoad(const std::string& name, const std::string& module, const std::string& why) {
  throw ArchiveFailure(pg::WithoutPassword(name), ArchiveError::CannotOpen,
                       "the PostgreSQL store " + module + " cannot be loaded: " + why +
                           "; it comes with the teska-decoder package (install it again), or from the build "
                           "target teska_archive_postgres_module");
}

#ifdef TESKA_BUILD_TREE
// Whether program lies in the build tree these programs were built in.
bool InBuildTree(const fs::path& program) {
  const std::string_view tree = TESKA_BUILD_TREE "/";
  return program.native().starts_with(tree);
}
#endif

// Where the module is: beside the running program's own file as the package lays them out
// (bin/ and lib/<triplet>/teska-decoder/), or, for a program in the build tree, in the build's own
// output folder. Never the current folder, nor a path the environment could change.
fs::path ModulePath(const std::string& name) {
  std::error_code error;
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  if (error || !program.is_absolute())
    FailToLoad(name, ServerStoreModuleFile,
               "where this program lies is unknown (/proc/self/exe: " + error.message() + ")");
#ifdef TESKA_BUILD_TREE
  if (InBuildTree(program)) return fs::path(TESKA_BUILD_MODULE_DIR) / ServerStoreModuleFile;
#endif
  return (program.parent_path() / TESKA_MODULE_DIR_FROM_PROGRAM / ServerStoreModuleFile).lexically_normal();
}

std::string LoaderError() {
  const char* text = ::dlerror();
  return text != nullptr ? text : "unknown failure";
}

}  // namespace

const ServerStoreModule& LoadServerStoreModule(const std::string& name) {
  const std::string path = ModulePath(name).string();
  // Loading again only counts the module once more; it is never unloaded, since the stores
  // it makes run its code.
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) FailToLoad(name, path, LoaderError());
  const auto entry = reinterpret_cast<ServerStoreModuleEntry>(::dlsym(handle, ServerStoreModuleSymbol));
  if (entry == nullptr) FailToLoad(name, path, LoaderError());
  const ServerStoreModule* module = entry();
  if (std::string_view(module->Version) != TESKA_VERSION)
    FailToLoad(name, path,
               std::string("it belongs to version ") + module->Version + ", not " + TESKA_VERSION);
  return *module;
}

}  // namespace teska::archive
