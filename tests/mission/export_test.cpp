// SPDX-License-Identifier: GPL-3.0-or-later
// The archive's exports: the window's CSV layout, JSON and line protocol, each read back.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "core/ingest.h"
#include "mission/mission_export.h"
#include "present/output_files.h"
#include "support/archive_fixture.h"

namespace teska::testing {
namespace {

using namespace teska::mission;

const NumberStyle Point{"."};

std::string Export(ArchiveStore& store, const FrameQuery& query, ExportFormat format,
                   const NumberStyle& style = Point, ExportCounts* counts = nullptr) {
  std::ostringstream out;
  const Transaction reading = store.BeginRead();
  const ExportCounts made = WriteExport(store, query, format, style, out);
  if (counts != nullptr) *counts = made;
  return out.str();
}

FrameQuery Of(FrameKind kind) {
  FrameQuery query;
  query.Kind = kind;
  return query;
}

class ArchiveExport : public ::testing::Test {
 protected:
  std::string Add(const std::string& name, const std::string& bytes, const std::string& station = "alpha") {
    WriteBytes(dir.File(name), bytes);
    Import(*store, dir.File(name), station);
    return dir.File(name);
  }

  TempDir dir;
  std::string archive = NewArchive(dir);
  std::unique_ptr<ArchiveStore> store = OpenStore(archive);
};

// For one log of distinct frames in time order, the mission is the pass: every tool that
// reads the window's export reads the archive's byte for byte.
TEST_F(ArchiveExport, CsvEqualsTheWindowsExportOfASingleLog) {
  const std::string sample = std::string(TESKA_SOURCE_DIR) + "/examples/sample_pass.txt";
  Import(*store, sample);
  LoadState load;
  ASSERT_TRUE(LoadLogFile(load, sample).Loaded());
  for (const NumberStyle& style : {Point, NumberStyle{","}}) {
    EXPECT_EQ(Export(*store, Of(FrameKind::Syst), ExportFormat::Csv, style), SystCsvText(load, style));
    EXPECT_EQ(Export(*store, Of(FrameKind::Mems), ExportFormat::Csv, style), MemsCsvText(load, style));
  }
}

TEST_F(ArchiveExport, CsvWritesAMissingValueAsAnEmptyField) {
  Add("a.txt", "SYST 725 2 X 60 1\r\n");  // a short frame: its last token may be cut, so it is not read
  const std::string csv = Export(*store, Of(FrameKind::Syst), ExportFormat::Csv);
  EXPECT_EQ(csv.substr(csv.find("\r\n") + 2), "725.00;2.00;;60.00;;;;;;;;;;;;;;0.00;;;;\r\n");
}

// Mission time first; frames that disagree at one mission time by their earliest reception,
// those without one as they came; copies that agree are one frame; frames without a mission
// time last, by text.
TEST_F(ArchiveExport, OrdersByMissionTimeWithConflictsInReceptionOrderAndUntimedFramesLast) {
  Add("a.txt",
      "SYST 30 9 0\r\nSYSTEM X\r\nSYST 30 8 0\r\nSYST 5 1\r\nSYSTEM A\r\nSYST -2 0\r\nSYST 5 A 0\r\n");
  std::vector<std::string> texts;
  std::vector<int> copies;
  FrameQuery query = Of(FrameKind::Syst);
  query.WithText = true;
  const Transaction reading = store->BeginRead();
  store->ForEachFrame(query, [&](const StoredFrame& frame) {
    texts.push_back(frame.Text);
    copies.push_back(frame.Copy);
  });
  EXPECT_EQ(texts, (std::vector<std::string>{"SYST -2 0", "SYST 5 A 0", "SYST 30 9 0", "SYST 30 8 0",
                                             "SYSTEM A", "SYSTEM X"}));
  EXPECT_EQ(copies, (std::vector<int>{0, 0, 1, 2, 0, 0}));
}

TEST_F(ArchiveExport, TakesOnlyTheFramesWithinTheLimits) {
  Add("a.txt", PassLog(1, 5));
  auto times = [&](const FrameQuery& query) {
    std::vector<double> seen;
    const Transaction reading = store->BeginRead();
    store->ForEachFrame(query, [&](const StoredFrame& frame) { seen.push_back(*frame.MissionTime()); });
    return seen;
  };
  FrameQuery byMissionTime = Of(FrameKind::Syst);
  byMissionTime.FromTime = 1120;
  byMissionTime.ToTime = 1240;
  EXPECT_EQ(times(byMissionTime), (std::vector<double>{1120, 1180, 1240}));
  // On-board UTC: frame 3 (mission time 1180) was sent at 09:03:00.250.
  FrameQuery byUtc = Of(FrameKind::Syst);
  byUtc.FromUtc = ReadUtcArgument("2026-12-13T09:03:00");
  EXPECT_EQ(times(byUtc), (std::vector<double>{1180, 1240, 1300}));
  FrameQuery byReception = Of(FrameKind::Syst);
  byReception.ToReception = ReadUtcArgument("2026-12-13T09:02:00.25");
  EXPECT_EQ(times(byReception), (std::vector<double>{1060, 1120}));
  FrameQuery inBoot = Of(FrameKind::Syst);
  inBoot.Boot = 2;
  EXPECT_EQ(times(inBoot), std::vector<double>{});
  inBoot.Boot = 1;
  inBoot.ToTime = 1060;
  EXPECT_EQ(times(inBoot), std::vector<double>{1060});
}

std::vector<nlohmann::json> JsonLines(const std::string& text) {
  std::istringstream lines(text);
  std::string line;
  std::vector<nlohmann::json> objects;
  while (std::getline(lines, line)) objects.push_back(nlohmann::json::parse(line));
  return objects;
}

// A log without reception times whose frame the archive holds joins that frame's boot.
TEST_F(ArchiveExport, JsonReadsBackAsOneObjectPerFrameWithItsCopiesAndReceptions) {
  const std::string a = Add("a.txt", Stamp(10) + "SYST 725 2 X\r\n");
  const std::string b = Add("b.txt", "noise\r\nSYST 725 2 X\r\n", "beta");
  const std::vector<nlohmann::json> objects =
      JsonLines(Export(*store, Of(FrameKind::Syst), ExportFormat::Json));
  ASSERT_EQ(objects.size(), 1u);
  const nlohmann::json& frame = objects[0];
  EXPECT_EQ(frame["kind"], "SYST");
  EXPECT_EQ(frame["boot"], 1);
  EXPECT_EQ(frame["mission_time"], 725);
  EXPECT_EQ(frame["on_board_utc"], "2026-12-13T09:00:10.250Z");
  EXPECT_EQ(frame["conflict"], false);
  EXPECT_EQ(frame["text"], "SYST 725 2 X");
  EXPECT_EQ(frame["values"]["next command"], 2);
  EXPECT_TRUE(frame["values"]["received commands"].is_null());
  EXPECT_EQ(frame["values"].size(), 21u);
  ASSERT_EQ(frame["copies"].size(), 1u);
  const nlohmann::json& receptions = frame["copies"][0]["receptions"];
  ASSERT_EQ(receptions.size(), 2u);
  EXPECT_EQ(receptions[0]["station"], "alpha");
  EXPECT_EQ(receptions[0]["utc"], "2026-12-13T09:00:10.250Z");
  EXPECT_EQ(receptions[0]["logs"], nlohmann::json::parse(R"([{"id": 1, "log": ")" + a + R"(", "line": 1}])"));
  EXPECT_EQ(receptions[1]["station"], "beta");
  EXPECT_TRUE(receptions[1]["utc"].is_null());
  EXPECT_EQ(receptions[1]["logs"], nlohmann::json::parse(R"([{"id": 2, "log": ")" + b + R"(", "line": 2}])"));
}

struct InfluxLine {
  std::string Measurement;
  std::map<std::string, double> Fields;
  std::int64_t Timestamp = 0;
};

// A reader of the line protocol as a time-series database takes it: measurement and tags,
// fields, time.
InfluxLine ParseInflux(const std::string& line) {
  InfluxLine parsed;
  const std::size_t space = line.find(' ');
  const std::size_t last = line.rfind(' ');
  parsed.Measurement = line.substr(0, space);
  std::istringstream fields(line.substr(space + 1, last - space - 1));
  std::string field;
  while (std::getline(fields, field, ',')) {
    const std::size_t equals = field.find('=');
    parsed.Fields[field.substr(0, equals)] = std::stod(field.substr(equals + 1));
  }
  parsed.Timestamp = std::stoll(line.substr(last + 1));
  return parsed;
}

// The point's time is the frame's on-board UTC (T0 + mission time): here the earliest reception
// opened the boot, so they are the same.
TEST_F(ArchiveExport, InfluxLinesReadBackWithTheOnBoardTimeAsTime) {
  Add("a.txt", Stamp(70) + ExampleSystLine + "\r\nSYST 800 1\r\n" + Stamp(80) + "MEMS X\r\n");
  Add("b.txt", Stamp(65) + ExampleSystLine + "\r\n", "beta");
  ExportCounts counts;
  std::istringstream lines(Export(*store, Of(FrameKind::Syst), ExportFormat::Influx, Point, &counts));
  std::string line;
  std::vector<InfluxLine> parsed;
  while (std::getline(lines, line)) parsed.push_back(ParseInflux(line));
  ASSERT_EQ(parsed.size(), 1u);
  // SYST 800 1 was heard without a time, in a boot of its own without one.
  EXPECT_EQ(counts.WithoutOnBoard, 1u);
  EXPECT_EQ(parsed[0].Measurement, "teska_syst,boot=1");
  EXPECT_EQ(parsed[0].Timestamp, *ReadReceptionTime(Stamp(65), 0));
  EXPECT_EQ(parsed[0].Fields.size(), 21u);
  EXPECT_EQ(parsed[0].Fields["mission_time"], 725);
  EXPECT_EQ(parsed[0].Fields["temp_sensor_1"], 26.25);
  EXPECT_EQ(parsed[0].Fields["tlm_intervall"], 60);
  TelemetryRecord record;
  DecodeFrame(FrameKind::Syst, ExampleSystLine, record);
  EXPECT_EQ(parsed[0].Fields["battery_current"], record.Value[20]);  // exact, not rounded

  // MEMS X carries no value at all, not even a mission time: it has no on-board time.
  EXPECT_EQ(Export(*store, Of(FrameKind::Mems), ExportFormat::Influx, Point, &counts), "");
  EXPECT_EQ(counts.WithoutOnBoard, 1u);
}

TEST(InfluxFieldName, IsTheChannelNameInSnakeCase) {
  EXPECT_EQ(InfluxFieldName(0), "mission_time");
  EXPECT_EQ(InfluxFieldName(FirstMemsChannel), "mission_time");
  EXPECT_EQ(InfluxFieldName(3), "tlm_intervall");
  EXPECT_EQ(InfluxFieldName(22), "melexis_gyro_x_axis");
  EXPECT_EQ(InfluxFieldName(40), "pni_magnetometer_z");
}

using Points = std::vector<std::tuple<double, std::optional<double>, std::optional<UtcNanos>>>;

Points SeriesOf(ArchiveStore& store, FrameKind kind, int value) {
  Points points;
  store.ForEachPoint(kind, value, [&](const SeriesPoint& p) {
    points.emplace_back(p.MissionTime, p.Value, p.FirstReception);
  });
  return points;
}

// The same points whether read from the frames or from the packed copy kept after the first
// reading, and new frames are in the next reading at once.
TEST_F(ArchiveExport, ASeriesComesInMissionTimeOrderWithItsGapsAndStaysCurrent) {
  Add("a.txt", Stamp(303) + "SYST 300 1\r\n" + Stamp(100) + "SYST 100 5 6 0\r\n" + Stamp(200) +
                   "SYST 200 7 8 0\r\nSYSTEM\r\n");
  const Points expected{{100, 6, ReadUtcArgument("2026-12-13T09:01:40.25")},
                        {200, 8, ReadUtcArgument("2026-12-13T09:03:20.25")},
                        {300, std::nullopt, ReadUtcArgument("2026-12-13T09:05:03.25")}};
  EXPECT_EQ(SeriesOf(*store, FrameKind::Syst, 2), expected);
  // A file archive keeps the packed copy of the series it read.
  if (!OnServer(archive)) {
    EXPECT_EQ(Scalar(archive, "SELECT COUNT(*) FROM series_cache WHERE kind = 0 AND channel >= -1"), 2);
  }
  EXPECT_EQ(SeriesOf(*store, FrameKind::Syst, 2), expected);
  const auto reader = OpenStore(archive, OpenMode::Read);
  EXPECT_EQ(SeriesOf(*reader, FrameKind::Syst, 2), expected);

  Add("b.txt", Stamp(150) + "SYST 150 1 9 0\r\n");
  Points grown = expected;
  grown.insert(grown.begin() + 1, {150, 9, ReadUtcArgument("2026-12-13T09:02:30.25")});
  EXPECT_EQ(SeriesOf(*reader, FrameKind::Syst, 2), grown);
  EXPECT_EQ(SeriesOf(*store, FrameKind::Syst, 2), grown);
  EXPECT_EQ(SeriesOf(*store, FrameKind::Syst, 2), grown);
  EXPECT_EQ(SeriesOf(*store, FrameKind::Mems, 2), Points{});
  EXPECT_EQ(SeriesOf(*store, FrameKind::Mems, 2), Points{});
}

}  // namespace
}  // namespace teska::testing
