// SPDX-License-Identifier: GPL-3.0-or-later
// How each channel did over a pass: lowest, highest and mean of the frames of the chosen
// logs that carried it, those that did not, each frame once however often it was heard;
// and the summary as CSV.
#include "mission/pass_summary.h"

#include <gtest/gtest.h>

#include <sstream>

#include "support/archive_fixture.h"

namespace teska::testing {
namespace {

using namespace teska::mission;

// The MEMS frame at mission time t with the X gyro's temperature (channel 25) written as temperature.
std::string MemsWith(int t, const std::string& temperature) {
  return WithValue(MemsLineAt(t), 4, temperature);
}

std::string Lines(std::initializer_list<std::string> frames) {
  std::string log;
  for (const std::string& frame : frames) log += "DATA " + frame + "\r\n";
  return log;
}

// One pass whose temperatures are 20.5, 30.5 and 25, one frame whose temperature is no
// number and one cut short before it; one frame heard twice. A second log heard one
// of the pass's frames too, and a hotter frame of its own.
struct PassArchive {
  PassArchive() {
    pass = Log(archive.Add(
        "pass.txt", Lines({MemsWith(100, "20.5"), MemsWith(160, "30.5"), MemsWith(220, "25.0"),
                           MemsWith(280, "ZZZZ"), FirstValues(MemsLineAt(340), 3), MemsWith(100, "20.5"),
                           SystLineAt(400), FirstValues(SystLineAt(460), 10)})));
    other = Log(archive.Add("other.txt", Lines({MemsWith(100, "20.5"), MemsWith(1000, "99.0")})));
  }

  LogId Log(const std::string& path) { return archive.store->FindLogsByPath(path).at(0).Id; }

  MissionArchive archive;
  LogId pass = 0;
  LogId other = 0;
};

TEST(PassSummary, TellsEachChannelOverTheFramesOfTheChosenLogs) {
  PassArchive f;
  const PassSummary summary = SummarizePass(*f.archive.store, {f.pass});
  EXPECT_EQ(summary.Logs, std::vector<LogId>{f.pass});
  EXPECT_EQ(summary.Channels.size(), 40u);
  EXPECT_EQ(summary.Of(17), nullptr);  // the placeholder carries nothing

  const ChannelSummary* temperature = summary.Of(25);
  ASSERT_NE(temperature, nullptr);
  EXPECT_EQ(temperature->Lowest, 20.5);
  EXPECT_EQ(temperature->Highest, 30.5);
  ASSERT_TRUE(temperature->Mean);
  EXPECT_DOUBLE_EQ(*temperature->Mean, (20.5 + 30.5 + 25.0) / 3);
  EXPECT_EQ(temperature->WithValue, 3u);  // the frame heard twice counts once
  EXPECT_EQ(temperature->Damaged, 2u);    // no number, and cut short

  // A value before the cut is there in every frame.
  const ChannelSummary* gyro = summary.Of(22);
  ASSERT_NE(gyro, nullptr);
  EXPECT_EQ(gyro->WithValue, 5u);
  EXPECT_EQ(gyro->Damaged, 0u);
  EXPECT_EQ(gyro->Lowest, 0.5);
  EXPECT_EQ(gyro->Mean, 0.5);

  // SYST channels over the pass's SYST frames: one whole, one cut before its voltages.
  EXPECT_EQ(summary.Of(18)->WithValue, 1u);
  EXPECT_EQ(summary.Of(18)->Damaged, 1u);
  EXPECT_EQ(summary.Of(18)->Lowest, summary.Of(18)->Highest);
  EXPECT_EQ(summary.Of(0)->WithValue, 2u);
  EXPECT_EQ(summary.Of(0)->Lowest, 400.0);
  EXPECT_EQ(summary.Of(0)->Highest, 460.0);
}

TEST(PassSummary, TakesEveryChosenLogAndNothingElse) {
  PassArchive f;
  const PassSummary other = SummarizePass(*f.archive.store, {f.other});
  EXPECT_EQ(other.Of(25)->WithValue, 2u);
  EXPECT_EQ(other.Of(25)->Lowest, 20.5);
  EXPECT_EQ(other.Of(25)->Highest, 99.0);
  // No SYST frame: nothing to tell but that.
  EXPECT_EQ(other.Of(18)->WithValue, 0u);
  EXPECT_EQ(other.Of(18)->Damaged, 0u);
  EXPECT_FALSE(other.Of(18)->Lowest || other.Of(18)->Highest || other.Of(18)->Mean);

  // The frame both logs heard is one frame of the two together.
  const PassSummary both = SummarizePass(*f.archive.store, {f.pass, f.other});
  EXPECT_EQ(both.Of(25)->WithValue, 4u);
  EXPECT_EQ(both.Of(25)->Highest, 99.0);
  EXPECT_EQ(both.Of(25)->Damaged, 2u);
}

TEST(PassSummary, IsReadOnAConnectionOfItsOwn) {
  PassArchive f;
  const PassSummaryReading reading = ReadPassSummary(f.archive.Path(), {f.pass});
  EXPECT_EQ(reading.Failure, "");
  EXPECT_EQ(reading.Summary.Channels, SummarizePass(*f.archive.store, {f.pass}).Channels);
  const PassSummaryReading missing = ReadPassSummary(f.archive.dir.File("no-such.teska"), {f.pass});
  EXPECT_NE(missing.Failure, "");
  EXPECT_TRUE(missing.Summary.Channels.empty());
}

TEST(PassSummary, IsWrittenAsTheWindowsCsvFiles) {
  PassArchive f;
  const PassSummary summary = SummarizePass(*f.archive.store, {f.other});
  std::ostringstream csv;
  WritePassSummaryCsv(summary, {25, 18, 22, 17}, NumberStyle{","}, csv);
  EXPECT_EQ(csv.str(),
            "Channel;Unit;Lowest;Highest;Mean;Frames with a value;Damaged frames;\r\n"
            "Melexis Gyro X Temp;C;20,50;99,00;59,75;2;0;\r\n"
            "Battery Voltage;V;;;;0;0;\r\n"
            "Melexis Gyro X axis;rpm;0,50;0,50;0,50;2;0;\r\n");
}

TEST(PassSummary, IsSavedWholeOrToldWhyNot) {
  PassArchive f;
  const PassSummary summary = SummarizePass(*f.archive.store, {f.pass});
  const std::string path = f.archive.dir.File("summary.csv");
  EXPECT_EQ(SavePassSummaryCsv(path, summary, {25}, NumberStyle{"."}), std::nullopt);
  std::ostringstream expected;
  WritePassSummaryCsv(summary, {25}, NumberStyle{"."}, expected);
  EXPECT_EQ(ReadBytes(path), expected.str());

  // A folder that is not there, whoever runs the test.
  const std::string nowhere = f.archive.dir.File("no-such-folder") + "/summary.csv";
  const auto failure = SavePassSummaryCsv(nowhere, summary, {25}, NumberStyle{"."});
  ASSERT_TRUE(failure);
  EXPECT_NE(failure->find("no-such-folder"), std::string::npos) << *failure;
}

}  // namespace
}  // namespace teska::testing
