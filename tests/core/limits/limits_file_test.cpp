// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/limits/limits_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/ingest.h"
#include "core/io_failure.h"
#include "core/limits/excursions.h"
#include "support/test_support.h"

#if defined(__SANITIZE_ADDRESS__)
// A process memory limit must make an allocation fail with std::bad_alloc, as it does
// without the sanitizer, rather than end the test program.
extern "C" const char* __asan_default_options() {
  // The sanitizer runtime reads this hook at start-up, so the option holds for every test in this
  // program, not only the one that sets a memory limit.
  return "allocator_may_return_null=1";
}
#endif

namespace teska::limits {
namespace {

using teska::testing::CurrentAddressSpace;
using teska::testing::RunInChild;
using teska::testing::TempDir;
using teska::testing::WriteBytes;

// Channel numbers the limits set uses for "Battery Voltage" and "Temp Sensor 2"; the first test
// checks that the names land under them.
constexpr int BatteryVoltage = 18;
constexpr int TempSensor2 = 7;

// Every parsed text is labelled limits.toml, so each expected message below starts with that name
// and not with a path.
LimitsReading Parse(std::string_view text) {
  return ParseLimitsText(text, "limits.toml");
}

// The expectations show the defaults: Temp Sensor 2 writes no frame counts and gets {1, 1}, while
// Battery Voltage writes only min_violations = 2 and gets min_conformance 2 as well.
TEST(LimitsFile, ReadsTheFormOfTheIssuesExample) {
  const LimitsReading reading = Parse(
      "[\"Battery Voltage\"]\n"
      "warning  = { min = 7.0, max = 8.3 }\n"
      "critical = { min = 6.6, max = 8.5, max_exclusive = true }\n"
      "min_violations = 2\n"
      "\n"
      "[\"Temp Sensor 2\"]\n"
      "critical = { max = 60 }\n");
  // The streamed message is evaluated only when the assertion fails, so Failure is dereferenced
  // only when the reading failed.
  ASSERT_TRUE(reading.Read()) << reading.Failure->Message();
  EXPECT_EQ(reading.Limits.Count(), 2);
  // Range holds min, max, min-exclusive and max-exclusive in that order; ChannelLimits holds the
  // warning range, the critical range and the two frame counts.
  const ChannelLimits battery{Range{7.0, 8.3, false, false}, Range{6.6, 8.5, false, true}, {2, 2}};
  const ChannelLimits temperature{std::nullopt, Range{std::nullopt, 60.0, false, false}, {1, 1}};
  ASSERT_NE(reading.Limits.Of(BatteryVoltage), nullptr);
  EXPECT_EQ(*reading.Limits.Of(BatteryVoltage), battery);
  ASSERT_NE(reading.Limits.Of(TempSensor2), nullptr);
  EXPECT_EQ(*reading.Limits.Of(TempSensor2), temperature);
}

// Dotted keys, a sub-table header and an inline table all fill the same structure; SYST Time,
// Battery Current and MEMS Time land under channels 0, 20 and 21.
TEST(LimitsFile, ReadsEveryFormOfATableAndBothMissionTimes) {
  const LimitsReading reading = Parse(
      "[\"SYST Time\"]\n"
      "critical.min = 0\n"
      "critical.min_exclusive = true\n"
      "[\"MEMS Time\".warning]\n"
      "max = 1e9\n"
      "max_exclusive = false\n"
      "[\"Battery Current\"]\n"
      "warning = { min = -400, max = 600 }\n"
      "min_violations = 3\n"
      "min_conformance = 5\n");
  ASSERT_TRUE(reading.Read()) << reading.Failure->Message();
  // critical.min = 0 with min_exclusive gives a range with no upper end that excludes 0 itself.
  EXPECT_EQ(*reading.Limits.Of(0),
            (ChannelLimits{std::nullopt, Range{0.0, std::nullopt, true, false}, {1, 1}}));
  EXPECT_EQ(*reading.Limits.Of(21),
            (ChannelLimits{Range{std::nullopt, 1e9, false, false}, std::nullopt, {1, 1}}));
  EXPECT_EQ(*reading.Limits.Of(20),
            (ChannelLimits{Range{-400.0, 600.0, false, false}, std::nullopt, {3, 5}}));
}

// A file holding only a comment is read, not refused: no limits at all is a valid outcome.
TEST(LimitsFile, AnEmptyFileLimitsNothing) {
  const LimitsReading reading = Parse("# no limits yet\n");
  ASSERT_TRUE(reading.Read());
  EXPECT_TRUE(reading.Limits.Empty());
}

struct BadFileCase {
  const char* name;
  const char* text;
  const char* message;
};
void PrintTo(const BadFileCase& row, std::ostream* out) {
  *out << row.name;
}

// Each row is one file text with the exact message its first mistake must give.
class BadLimitsFile : public ::testing::TestWithParam<BadFileCase> {};

// Refused whole: the first mistake in reading order, where it stands and what it is, and
// nothing of the file in the limits.
TEST_P(BadLimitsFile, IsRefusedWholeWithItsFirstMistakeAndWhereItStands) {
  const BadFileCase& c = GetParam();
  const LimitsReading reading = Parse(c.text);
  ASSERT_FALSE(reading.Read());
  EXPECT_EQ(reading.Failure->Message(), c.message);
  // Texts that are not TOML or not UTF-8 carry the same Mistake code as mistakes of meaning;
  // TooLarge and I/O errors are the other codes seen further down.
  EXPECT_EQ(reading.Failure->Code, LimitsError::Mistake);
  // GOOD alone would have given one channel, so an empty set shows the refusal dropped it too.
  EXPECT_TRUE(reading.Limits.Empty());
}

// A good channel first, so that a refusal visibly drops it too.
#define GOOD "[\"Bus Voltage\"]\ncritical = { min = 3.0, max = 3.6 }\n"

INSTANTIATE_TEST_SUITE_P(
    Cases, BadLimitsFile,
    ::testing::Values(
        BadFileCase{"NotToml", GOOD "[\"Battery Voltage\"\nwarning = { min = 7.0 }\n",
                    "limits.toml:3:19: not TOML: Error while parsing table header: expected ']', saw '\\n'"},
        BadFileCase{"NotUtf8", GOOD "# \xff\n",
                    "limits.toml:3:2: not TOML: Encountered invalid utf-8 sequence"},
        BadFileCase{"ChannelTwice", GOOD "[\"Bus Voltage\"]\n",
                    "limits.toml:3:1: not TOML: Error while parsing table header: cannot redefine existing "
                    "table"},
        BadFileCase{"UnknownChannel", GOOD "[\"Batery Voltage\"]\ncritical = { max = 9 }\n",
                    "limits.toml:3:2: unknown channel \"Batery Voltage\""},
        BadFileCase{"TimeWithoutItsKind", GOOD "[Time]\ncritical = { min = 0 }\n",
                    "limits.toml:3:2: unknown channel \"Time\": the two mission times are \"SYST Time\" and "
                    "\"MEMS Time\""},
        BadFileCase{
            "LetterCaseDiffers", GOOD "[\"battery voltage\"]\ncritical = { max = 9 }\n",
            "limits.toml:3:2: unknown channel \"battery voltage\": the name is \"Battery Voltage\", as "
            "the exports write it"},
        BadFileCase{
            "PaddedAsTheCsvHeader", GOOD "[\"Battery Voltage    \"]\ncritical = { max = 9 }\n",
            "limits.toml:3:2: unknown channel \"Battery Voltage    \": the name is \"Battery Voltage\", "
            "as the exports write it"},
        BadFileCase{"TheUnusedChannel", GOOD "[\"not used\"]\ncritical = { max = 9 }\n",
                    "limits.toml:3:2: channel \"not used\" carries no value to limit"},
        BadFileCase{
            "RangeBeforeAnyChannel", "critical = { max = 9 }\n" GOOD,
            "limits.toml:1:1: critical stands outside any channel's table: write it under its channel's "
            "name, such as [\"Battery Voltage\"]"},
        BadFileCase{"ControlCharactersInAName", GOOD "[\"Bat\\ttery\\u0000\"]\ncritical = { max = 9 }\n",
                    "limits.toml:3:2: unknown channel \"Bat\\x09tery\\x00\""},
        BadFileCase{"ChannelNotATable", "\"Battery Voltage\" = 7.5\n",
                    "limits.toml:1:21: \"Battery Voltage\" must be a table of its limits"},
        BadFileCase{
            "UnknownKey", GOOD "[\"Battery Voltage\"]\ncritical = { max = 9 }\nmin_violation = 2\n",
            "limits.toml:5:1: unknown key \"min_violation\" for \"Battery Voltage\": expected warning, "
            "critical, min_violations or min_conformance"},
        BadFileCase{
            "LevelOtherThanTheTwo", GOOD "[\"Battery Voltage\"]\nalarm = { max = 9 }\n",
            "limits.toml:4:1: unknown level \"alarm\" for \"Battery Voltage\": the levels are warning and "
            "critical"},
        BadFileCase{
            "LevelInCapitals", GOOD "[\"Battery Voltage\".WARNING]\nmax = 9\n",
            "limits.toml:3:20: unknown level \"WARNING\" for \"Battery Voltage\": the levels are warning "
            "and critical"},
        BadFileCase{"LevelNotATable", GOOD "[\"Battery Voltage\"]\nwarning = 8.3\n",
                    "limits.toml:4:11: warning must be a table such as { min = 7.0, max = 8.3 }"},
        BadFileCase{"UnknownKeyInARange",
                    GOOD "[\"Battery Voltage\"]\nwarning = { min = 7.0, maximum = 8.3 }\n",
                    "limits.toml:4:24: unknown key \"maximum\" in the warning range: expected min, max, "
                    "min_exclusive or max_exclusive"},
        BadFileCase{"MinAboveMax", GOOD "[\"Battery Voltage\"]\ncritical = { min = 8.5, max = 6.6 }\n",
                    "limits.toml:4:1: min 8.5 is above max 6.6 in the critical range"},
        BadFileCase{
            "RangeThatHoldsNoValue",
            GOOD "[\"Battery Voltage\"]\ncritical = { min = 7, max = 7, "
                 "min_exclusive = true }\n",
            "limits.toml:4:1: the critical range holds no value: min and max are both 7 and an end is "
            "exclusive"},
        BadFileCase{"RangeWithoutEnds", GOOD "[\"Battery Voltage\"]\nwarning = {}\n",
                    "limits.toml:4:1: the warning range sets neither min nor max"},
        BadFileCase{"ExclusiveWithoutItsEnd",
                    GOOD "[\"Battery Voltage\"]\nwarning = { min = 7, max_exclusive = "
                         "true }\n",
                    "limits.toml:4:1: max_exclusive without max in the warning range"},
        BadFileCase{"NoRangeAtAll", GOOD "[\"Battery Voltage\"]\nmin_violations = 2\n",
                    "limits.toml:3:2: \"Battery Voltage\" sets neither a warning nor a critical range"},
        BadFileCase{"EndAsText", GOOD "[\"Battery Voltage\"]\nwarning = { min = \"7.0\" }\n",
                    "limits.toml:4:19: min must be a number"},
        BadFileCase{"EndNotFinite", GOOD "[\"Battery Voltage\"]\nwarning = { max = inf }\n",
                    "limits.toml:4:19: max must be a finite number"},
        BadFileCase{"EndNotANumber", GOOD "[\"Battery Voltage\"]\nwarning = { max = nan }\n",
                    "limits.toml:4:19: max must be a finite number"},
        BadFileCase{"FlagAsNumber", GOOD "[\"Battery Voltage\"]\nwarning = { min = 7, min_exclusive = 1 }\n",
                    "limits.toml:4:38: min_exclusive must be true or false"},
        BadFileCase{"FramesAsFraction",
                    GOOD "[\"Battery Voltage\"]\ncritical = { max = 9 }\nmin_violations = "
                         "2.5\n",
                    "limits.toml:5:18: min_violations must be a whole number from 1 to 1000000"},
        BadFileCase{"FramesZero", GOOD "[\"Battery Voltage\"]\ncritical = { max = 9 }\nmin_conformance = 0\n",
                    "limits.toml:5:19: min_conformance must be a whole number from 1 to 1000000"},
        BadFileCase{"FramesAsText",
                    GOOD "[\"Battery Voltage\"]\ncritical = { max = 9 }\nmin_violations = "
                         "\"2\"\n",
                    "limits.toml:5:18: min_violations must be a whole number from 1 to 1000000"},
        // Keys come sorted from the parser ("Battery..." before "Temp..."); the message is
        // still the first mistake as the file reads.
        BadFileCase{"FirstMistakeAsTheFileReads",
                    "[\"Temp Sensor 2\"]\ncritical = { max = \"60\" }\n[\"Battery Voltage\"]\nbogus = 1\n",
                    "limits.toml:2:20: max must be a number"},
        BadFileCase{"FirstMistakeWithinATable",
                    "[\"Battery Voltage\"]\nwarning = { min = 9, max = 7 }\ncritical = { mx = 1 }\n",
                    "limits.toml:2:1: min 9 is above max 7 in the warning range"}),
    [](const auto& row) { return std::string(row.param.name); });

#undef GOOD

// 5000 characters shrink to the first 60 and "...", so a message stays short however long the
// name.
TEST(LimitsFile, ALongNameIsCutInTheMessage) {
  const std::string name(5000, 'x');
  const LimitsReading reading = Parse("[\"" + name + "\"]\ncritical = { max = 1 }\n");
  ASSERT_FALSE(reading.Read());
  EXPECT_EQ(reading.Failure->Message(),
            "limits.toml:1:2: unknown channel \"" + std::string(60, 'x') + "...\"");
}

TEST(LimitsFile, TheExampleIsAcceptedAndSaysItIsAnExample) {
  // The test reads the shipped example itself, so any edit to it that breaks parsing or Battery
  // Voltage's limits fails here.
  const std::string path = TESKA_SOURCE_DIR "/examples/limits_example.toml";
  const LimitsReading reading = ReadLimitsFile(path);
  ASSERT_TRUE(reading.Read()) << reading.Failure->Message();
  EXPECT_GE(reading.Limits.Count(), 10);
  EXPECT_EQ(*reading.Limits.Of(BatteryVoltage),
            (ChannelLimits{Range{7.0, 8.3, false, false}, Range{6.6, 8.5, false, true}, {2, 2}}));
  // Its first line must carry the word EXAMPLE, so that whoever copies the file sees it is an
  // example.
  std::ifstream in(path);
  std::string first;
  std::getline(in, first);
  EXPECT_NE(first.find("EXAMPLE"), std::string::npos) << first;
}

// The example's limits are plausible: the shipped sample pass raises no alarm under them.
TEST(LimitsFile, TheSamplePassRaisesNoAlarmUnderTheExample) {
  const LimitsReading reading = ReadLimitsFile(TESKA_SOURCE_DIR "/examples/limits_example.toml");
  ASSERT_TRUE(reading.Read());
  TempDir dir;
  // The sample log is copied into a temporary folder and loaded from there; at least 11 SYST and
  // 21 MEMS records must come out for the check to mean anything.
  std::filesystem::copy_file(TESKA_SOURCE_DIR "/examples/sample_pass.txt", dir.File("pass.txt"));
  LoadState load;
  ASSERT_TRUE(LoadLogFile(load, dir.File("pass.txt")).Loaded());
  ASSERT_GT(load.SystCount(), 10);
  ASSERT_GT(load.MemsCount(), 20);
  ExcursionFinder finder(reading.Limits);
  for (const FrameKind kind : {FrameKind::Syst, FrameKind::Mems}) {
    // Record numbers run from 1 to Count(kind) for each kind and serve as the frame index, so the
    // two kinds' indices overlap; each channel takes only frames of its own kind.
    for (int n = 1; n <= load.Count(kind); ++n) finder.Feed(kind, load.Records(kind)(n), n);
  }
  // Highest keeps the most severe level reached even after an alarm clears, so None means no alarm
  // was raised over the whole pass.
  EXPECT_EQ(finder.Highest(), AlarmLevel::None);
  EXPECT_TRUE(finder.TakeClosed().empty());
}

TEST(LimitsFile, ReadsAFileThroughALink) {
  TempDir dir;
  WriteBytes(dir.File("limits.toml"), "[\"Battery Voltage\"]\ncritical = { max = 9 }\n");
  // The link points at a regular file, so following it is accepted even though paths that are not
  // regular files are refused further down.
  ASSERT_EQ(::symlink(dir.File("limits.toml").c_str(), dir.File("link.toml").c_str()), 0);
  const LimitsReading reading = ReadLimitsFile(dir.File("link.toml"));
  ASSERT_TRUE(reading.Read()) << reading.Failure->Message();
  EXPECT_EQ(reading.Limits.Count(), 1);
}

TEST(LimitsFile, AMistakeNamesTheFilesPath) {
  TempDir dir;
  WriteBytes(dir.File("limits.toml"), "[\"Battery Voltage\"]\ncritical = { max = 9 }\nbogus = 1\n");
  const LimitsReading reading = ReadLimitsFile(dir.File("limits.toml"));
  ASSERT_FALSE(reading.Read());
  EXPECT_EQ(
      reading.Failure->Message(),
      dir.File("limits.toml") +
          ":3:1: unknown key \"bogus\" for \"Battery Voltage\": expected warning, critical, min_violations "
          "or min_conformance");
}

// Up to 1 MiB is read; one byte more is refused before it is parsed.
TEST(LimitsFile, ReadsUpToOneMebibyteAndRefusesMore) {
  TempDir dir;
  const std::string head = "[\"Battery Voltage\"]\ncritical = { max = 9 }\n";
  // Size check: head, one '#', MaxLimitsFileBytes - head - 2 'x's and a newline add up to exactly
  // MaxLimitsFileBytes, and the x's sit in a TOML comment so the file still parses.
  std::string text = head + "#" + std::string(MaxLimitsFileBytes - head.size() - 2, 'x') + "\n";
  ASSERT_EQ(text.size(), MaxLimitsFileBytes);
  WriteBytes(dir.File("full.toml"), text);
  const LimitsReading full = ReadLimitsFile(dir.File("full.toml"));
  ASSERT_TRUE(full.Read()) << full.Failure->Message();
  EXPECT_EQ(full.Limits.Count(), 1);

  // One more byte: the message carries no line or column, as the size is refused before any
  // parsing.
  WriteBytes(dir.File("over.toml"), text + "\n");
  const LimitsReading over = ReadLimitsFile(dir.File("over.toml"));
  ASSERT_FALSE(over.Read());
  EXPECT_EQ(over.Failure->Code, LimitsError::TooLarge);
  EXPECT_EQ(over.Failure->Message(), dir.File("over.toml") + ": too large for a limits file (over 1 MiB)");
  EXPECT_TRUE(over.Limits.Empty());
}

// A FIFO, a folder, a device or a socket is refused at once: reading a FIFO would wait for
// a writer, and /dev/zero would never end.
TEST(LimitsFile, RefusesWhatIsNoRegularFileWithoutBlocking) {
  TempDir dir;
  ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0644), 0);
  std::filesystem::create_directory(dir.File("folder"));
  teska::testing::MakeSocketAt(dir.File("socket"));
  for (const std::string& path :
       {dir.File("fifo"), dir.File("folder"), dir.File("socket"), std::string("/dev/zero")}) {
    // Each path is opened in a child process, which reports 1 for a NotARegularFile refusal, 0 for
    // a reading that succeeded and 2 for any other failure.
    const auto code = RunInChild<int>([&] {
      const LimitsReading reading = ReadLimitsFile(path);
      return reading.Read() ? 0 : reading.Failure->Code == IoError::NotARegularFile ? 1 : 2;
    });
    EXPECT_EQ(code, 1) << path;
  }
  // The FIFO once more in this process, now that the child showed it returns, to check the
  // message: the path, then "not a regular file".
  const LimitsReading fifo = ReadLimitsFile(dir.File("fifo"));
  ASSERT_FALSE(fifo.Read());
  EXPECT_EQ(fifo.Failure->Message(), dir.File("fifo") + ": not a regular file");
}

// The largest file of many small tables parses into a tree of some tens of MiB: with less
// memory than that left, the file is refused and the program goes on.
TEST(LimitsFile, AFileLargerThanTheMemoryLeftIsRefusedAndTheProgramGoesOn) {
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer's allocator holds its memory reserved from the start, beyond any limit
  // set later, and ends the program where an allocation fails instead of throwing.
  GTEST_SKIP() << "runs without AddressSanitizer only (a build with tests and without TESKA_SANITIZE)";
#endif
  TempDir dir;
  std::string text = "a = [{}";
  while (text.size() + 5 < MaxLimitsFileBytes) text += ", {}";
  text += "]\n";
  WriteBytes(dir.File("limits.toml"), text);
  const auto code = RunInChild<int>([&] {
    // Address space is capped at what the child already uses plus 8 MiB (8 << 20), below the tree
    // this file parses into.
    const rlim_t bytes = CurrentAddressSpace() + (rlim_t{8} << 20);
    const rlimit limit{bytes, bytes};
    // A failed setrlimit returns -2, which the expectation of 1 reports as a failure rather than a
    // pass.
    if (::setrlimit(RLIMIT_AS, &limit) != 0) return -2;
    const LimitsReading limited = ReadLimitsFile(dir.File("limits.toml"));
    // 1 only for the not_enough_memory code, which shows the memory failure came back as a refusal
    // and the child went on to return.
    return limited.Read() ? 0 : limited.Failure->Code == std::errc::not_enough_memory ? 1 : 2;
  });
  EXPECT_EQ(code, 1);
  // With memory enough, the same file is read and refused for what it says.
  const LimitsReading unlimited = ReadLimitsFile(dir.File("limits.toml"));
  ASSERT_FALSE(unlimited.Read());
  EXPECT_EQ(unlimited.Failure->Message(), dir.File("limits.toml") + ":1:1: unknown channel \"a\"");
}

TEST(LimitsFile, SaysWhyAFileCannotBeRead) {
  TempDir dir;
  const LimitsReading missing = ReadLimitsFile(dir.File("missing.toml"));
  ASSERT_FALSE(missing.Read());
  EXPECT_EQ(missing.Failure->Code, std::errc::no_such_file_or_directory);
  EXPECT_EQ(missing.Failure->Line, 0u);

  // Root reads any file: the case then runs as nobody.
  const bool asNobody = ::geteuid() == 0;
  if (asNobody && !teska::testing::NobodyCanEnter(dir.Path()))
    GTEST_SKIP() << teska::testing::NobodyCannotEnter(dir.Path());
  WriteBytes(dir.File("closed.toml"), "[\"Battery Voltage\"]\ncritical = { max = 9 }\n");
  // Mode 0 removes every permission from the file, while the folder gets 0755 so the lookup
  // succeeds and the refusal comes from the file itself.
  ASSERT_EQ(::chmod(dir.File("closed.toml").c_str(), 0), 0);
  ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
  const auto code = RunInChild<int>([&] {
    // -1 for a failed drop to nobody; otherwise the child returns the error's value, or 0 for a
    // reading that succeeded.
    if (asNobody && !teska::testing::DropToNobody()) return -1;
    const LimitsReading reading = ReadLimitsFile(dir.File("closed.toml"));
    return reading.Read() ? 0 : reading.Failure->Code.value();
  });
  EXPECT_EQ(code, EACCES);
}

}  // namespace
}  // namespace teska::limits
