// SPDX-License-Identifier: GPL-3.0-or-later
#include "present/regional_style.h"

#include <gtest/gtest.h>
#include <locale.h>

#include <clocale>
#include <cstdlib>
#include <optional>
#include <string>

namespace teska {
namespace {

// Sets the locale variables for one case and puts the old ones back after it.
class LocaleEnvironment {
 public:
  // Checks ReadRegionalStyle, which takes the decimal separator from the locale the environment
  // names and reports one it cannot load. LocaleEnvironment saves and clears LC_ALL, LC_NUMERIC
  // and LANG, sets LC_ALL for one case, and restores each in its destructor, so each test sees
  // only the locale it chose. Installed asks newlocale whether a locale can load, so the comma
  // case is skipped where it cannot. ProcessLocale reads the process's current locale name to show
  // that reading the style leaves it as it was.
  explicit LocaleEnvironment(const std::string& lcAll) {
    for (const char* name : Names) {
      const char* value = std::getenv(name);
      saved_[Index(name)] = value != nullptr ? std::optional<std::string>(value) : std::nullopt;
      ::unsetenv(name);
    }
    ::setenv("LC_ALL", lcAll.c_str(), 1);
  }
  // A variable that was unset before is unset again, not left empty.
  ~LocaleEnvironment() {
    for (const char* name : Names) {
      if (const auto& value = saved_[Index(name)]) {
        ::setenv(name, value->c_str(), 1);
      } else {
        ::unsetenv(name);
      }
    }
  }

 private:
  // LC_ALL overrides both others, so clearing all three leaves only the locale each test sets.
  static constexpr const char* Names[] = {"LC_ALL", "LC_NUMERIC", "LANG"};
  // Maps a name to its slot in saved_; every caller passes a name from Names, so the fallback 0 is
  // not reached.
  static std::size_t Index(const char* name) {
    for (std::size_t i = 0; i < std::size(Names); ++i)
      if (std::string(Names[i]) == name) return i;
    return 0;
  }
  std::optional<std::string> saved_[std::size(Names)];
};

bool Installed(const char* locale) {
  // newlocale returns null for a locale it cannot load without touching the process locale, and a
  // loaded one is freed at once.
  const locale_t loaded = ::newlocale(LC_ALL_MASK, locale, nullptr);
  if (loaded == nullptr) return false;
  ::freelocale(loaded);
  return true;
}

std::string ProcessLocale() {
  // A null name only queries, giving the name of the current LC_ALL locale.
  return std::setlocale(LC_ALL, nullptr);
}

TEST(ReadRegionalStyle, TheCLocaleWritesAFullStopWithoutComplaint) {
  const LocaleEnvironment environment("C");
  const RegionalStyle regional = ReadRegionalStyle();
  EXPECT_EQ(regional.Style.DecimalSeparator, ".");
  EXPECT_EQ(regional.Problem, "");
}

TEST(ReadRegionalStyle, ALocaleThatCannotBeLoadedIsNamedAndGivesAFullStop) {
  const LocaleEnvironment environment("xx_NOWHERE.UTF-8");
  const RegionalStyle regional = ReadRegionalStyle();
  EXPECT_EQ(regional.Style.DecimalSeparator, ".");
  EXPECT_EQ(regional.Problem,
            "the regional settings name the locale \"xx_NOWHERE.UTF-8\", which this system cannot load; "
            "numbers are written with \".\"");
}

TEST(ReadRegionalStyle, AnInstalledCommaLocaleGivesItsComma) {
  if (!Installed("de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 is not generated on this machine";
  const LocaleEnvironment environment("de_DE.UTF-8");
  const RegionalStyle regional = ReadRegionalStyle();
  EXPECT_EQ(regional.Style.DecimalSeparator, ",");
  EXPECT_EQ(regional.Problem, "");
}

TEST(ReadRegionalStyle, LeavesTheProcessLocaleAsItWas) {
  const std::string before = ProcessLocale();
  // Each case, the failing and comma ones too, must leave the process locale untouched.
  for (const char* name : {"C", "xx_NOWHERE.UTF-8", "de_DE.UTF-8", "C.UTF-8"}) {
    const LocaleEnvironment environment(name);
    ReadRegionalStyle();
    EXPECT_EQ(ProcessLocale(), before) << name;
  }
}

}  // namespace
}  // namespace teska
