// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/user_folders.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace teska {
namespace {

// One row: the XDG_DATA_HOME and HOME values passed in, and the folder expected back. An empty
// Folder means no folder can be placed.
struct FolderCase {
  const char* Name;
  std::string XdgDataHome;
  std::string Home;
  std::string Folder;
};

// Prints only the row's name, so failure output shows the case rather than the struct's bytes.
void PrintTo(const FolderCase& row, std::ostream* out) {
  *out << row.Name;
}

class UserDataFolderRule : public ::testing::TestWithParam<FolderCase> {};

// An absolute data home has its trailing slashes trimmed and "teska/teska-decoder" appended.
// Otherwise the home plus ".local/share" is used. With no usable data home, a relative or empty
// home yields "": "op" gives "".
TEST_P(UserDataFolderRule, PlacesTheProgramsFoldersAsTheXdgRuleAsks) {
  EXPECT_EQ(UserDataFolder(GetParam().XdgDataHome, GetParam().Home), GetParam().Folder);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, UserDataFolderRule,
    ::testing::Values(
        FolderCase{"DataHomeGiven", "/srv/data", "/home/op", "/srv/data/teska/teska-decoder"},
        FolderCase{"DataHomeWithTrailingSlashes", "/srv/data//", "/home/op", "/srv/data/teska/teska-decoder"},
        FolderCase{"DataHomeTheRoot", "/", "/home/op", "/teska/teska-decoder"},
        FolderCase{"NoDataHome", "", "/home/op", "/home/op/.local/share/teska/teska-decoder"},
        FolderCase{"RelativeDataHomeIgnored", "data", "/home/op",
                   "/home/op/.local/share/teska/teska-decoder"},
        FolderCase{"HomeWithTrailingSlash", "", "/home/op/", "/home/op/.local/share/teska/teska-decoder"},
        FolderCase{"RelativeHome", "", "op", ""}, FolderCase{"Nothing", "", "", ""}),
    [](const auto& row) { return std::string(row.param.Name); });

// Sets an environment variable for the scope, putting back what was there.
class EnvironmentSetting {
 public:
  // The old value is copied into old_ before setenv or unsetenv runs, since the pointer getenv
  // returned need not stay valid once the environment changes. A null value unsets the variable
  // for the scope.
  EnvironmentSetting(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  // Puts back the value seen at construction, or unsets the variable if it was absent. Locals are
  // destroyed in reverse order, so stacked settings on one variable unwind correctly.
  ~EnvironmentSetting() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// noData clears the XDG_DATA_HOME that data set, so HOME decides the second result. Destruction in
// reverse restores HOME, then "/srv/station", then the original value.
TEST(UserDataFolderOfThisProcess, ReadsTheEnvironment) {
  const EnvironmentSetting data("XDG_DATA_HOME", "/srv/station");
  EXPECT_EQ(UserDataFolderOfThisProcess(), "/srv/station/teska/teska-decoder");
  const EnvironmentSetting noData("XDG_DATA_HOME", nullptr);
  const EnvironmentSetting home("HOME", "/home/station");
  EXPECT_EQ(UserDataFolderOfThisProcess(), "/home/station/.local/share/teska/teska-decoder");
}

// The expected folder is computed from the password database entry before HOME is removed. The
// test is skipped when that entry is missing or not absolute, because no folder could then be
// expected.
TEST(UserDataFolderOfThisProcess, TakesTheHomeOfThePasswordDatabaseWithoutHome) {
  const passwd* user = ::getpwuid(::getuid());
  if (user == nullptr || user->pw_dir == nullptr || user->pw_dir[0] != '/')
    GTEST_SKIP() << "this user has no home folder in the password database";
  const std::string expected = UserDataFolder("", user->pw_dir);
  const EnvironmentSetting noData("XDG_DATA_HOME", nullptr);
  // With both variables unset, a match shows that the home came from the password database entry.
  const EnvironmentSetting noHome("HOME", nullptr);
  EXPECT_EQ(UserDataFolderOfThisProcess(), expected);
}

}  // namespace
}  // namespace teska
