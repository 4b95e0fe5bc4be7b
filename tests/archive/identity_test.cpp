// SPDX-License-Identifier: GPL-3.0-or-later
// Which frames and receptions the archive keeps: the identity rule over real archives.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/archive_fixture.h"

namespace teska::testing {
namespace {

// One import of a case: the file named Log in the case's folder is overwritten with Bytes, then
// imported as a log of Station. A later step that reuses a name stands for that log grown,
// truncated or rewritten.
struct Step {
  std::string Log;      // file name in the case's folder
  std::string Station;  //
  std::string Bytes;    // the log's contents at this import (replacing what it held)
};

// Counts of SYST frames (kind 0), MEMS frames (kind 1), receptions and logs. The defaulted == lets
// EXPECT_EQ compare all four at once, and the operator<< below prints them when they differ.
struct Holdings {
  std::int64_t Syst = 0;
  std::int64_t Mems = 0;
  std::int64_t Receptions = 0;
  std::int64_t Logs = 0;
  bool operator==(const Holdings&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Holdings& h) {
  return out << h.Syst << " SYST, " << h.Mems << " MEMS, " << h.Receptions << " receptions, " << h.Logs
             << " logs";
}

// Reads the four counts straight from the archive's tables with Scalar, apart from the store's own
// queries, in the order of Holdings' fields.
Holdings HoldingsOf(const std::string& archive) {
  return {Scalar(archive, "SELECT COUNT(*) FROM frames WHERE kind = 0"),
          Scalar(archive, "SELECT COUNT(*) FROM frames WHERE kind = 1"),
          Scalar(archive, "SELECT COUNT(*) FROM receptions"), Scalar(archive, "SELECT COUNT(*) FROM logs")};
}

// No frame without a copy, no copy without a reception, no reception without a line, no line
// without its log; and the database finds itself whole.
void ExpectWholeRows(const std::string& archive) {
  // Each query counts rows whose parent in the chain frame, copy, reception, line, log is missing.
  // The expected count is 0 for each link.
  EXPECT_EQ(Scalar(archive, "SELECT COUNT(*) FROM frames WHERE id NOT IN (SELECT frame FROM copies)"), 0);
  EXPECT_EQ(Scalar(archive, "SELECT COUNT(*) FROM copies WHERE id NOT IN (SELECT copy FROM receptions)"), 0);
  EXPECT_EQ(Scalar(archive, "SELECT COUNT(*) FROM receptions WHERE id NOT IN (SELECT reception FROM lines)"),
            0);
  EXPECT_EQ(Scalar(archive, "SELECT COUNT(*) FROM lines WHERE log NOT IN (SELECT id FROM logs)"), 0);
  EXPECT_EQ(IntegrityCheck(archive), "ok");
}

// Lines of SYST frames 1..count, each ended by CRLF and without a reception time. ManySyst(2500)
// gives one log of 2500 SYST frames, each with one reception.
std::string ManySyst(int count) {
  std::string log;
  for (int i = 1; i <= count; ++i) log += Syst(i) + "\r\n";
  return log;
}

// Steps are imported in order into one new archive; Expected holds the counts after the last step.
struct IdentityCase {
  const char* Name;
  std::vector<Step> Steps;
  Holdings Expected;
};

class Identity : public ::testing::TestWithParam<IdentityCase> {
 protected:
  // Imports each step's log, led by padding.
  void ImportSteps(const std::string& archive, const TempDir& dir, const std::string& padding) {
    // One store serves every step, so later imports see what earlier ones filed.
    const auto store = OpenStore(archive);
    for (const Step& step : GetParam().Steps) {
      // The padding leads every step's bytes, so the same frames sit further into the file. With
      // the 2 MiB noise, a grown log's new lines lie beyond that offset.
      WriteBytes(dir.File(step.Log), padding + step.Bytes);
      Import(*store, dir.File(step.Log), step.Station);
    }
  }
  // Shared by both parameterised tests, so padded and unpadded runs must end with the same counts
  // and whole rows.
  void ExpectTheRightHoldings(const std::string& archive);
};

void Identity::ExpectTheRightHoldings(const std::string& archive) {
  EXPECT_EQ(HoldingsOf(archive), GetParam().Expected);
  ExpectWholeRows(archive);
}

// The unpadded run: each step's bytes are written as they stand.
TEST_P(Identity, KeepsEachFrameOnceAndEveryReception) {
  TempDir dir;
  const std::string archive = NewArchive(dir);
  ImportSteps(archive, dir, "");
  ExpectTheRightHoldings(archive);
}

// Logs of some megabytes, whose new frames a server's archive files while it reads them.
TEST_P(Identity, KeepsEachFrameOnceAndEveryReceptionOfLongLogs) {
  TempDir dir;
  const std::string archive = NewArchive(dir);
  std::string noise;
  while (noise.size() < (2u << 20)) noise += "RX 437.525 MHz RSSI -117.8 dBm SNR 6.2 dB\r\n";
  ImportSteps(archive, dir, noise);
  ExpectTheRightHoldings(archive);
}

// Whole is frame 1 with its line end. Cut is its first 40 characters with a line end: a shorter
// copy of the same frame.
const std::string Whole = Syst(1) + "\r\n";
const std::string Cut = Syst(1).substr(0, 40) + "\r\n";

// Each expectation reads {SYST, MEMS, receptions, logs}. PassLog(1, 3) gives three of each kind,
// six receptions and one log. Two stations at different times add six more receptions and no
// frames: 12. Re-importing the same bytes, or a rotated or truncated copy of the same station,
// adds nothing. A cut copy joins the whole frame instead of adding one.
INSTANTIATE_TEST_SUITE_P(
    Cases, Identity,
    ::testing::Values(
        IdentityCase{"OneLog", {{"a.txt", "alpha", PassLog(1, 3)}}, {3, 3, 6, 1}},
        // One station's frames 2 and 3, heard at one time, are one reception each that both logs hold.
        IdentityCase{"SameFramesFromTwoLogs",
                     {{"a.txt", "alpha", PassLog(1, 3)}, {"b.txt", "alpha", PassLog(2, 4)}},
                     {4, 4, 8, 2}},
        IdentityCase{"TwoStationsWithOtherReceptionTimes",
                     {{"a.txt", "alpha", PassLog(1, 3, 0)}, {"a.txt", "beta", PassLog(1, 3, 300)}},
                     {3, 3, 12, 2}},
        // Lines without a reception time: one station's hearing of the frame, without a time.
        IdentityCase{"TrailingBlanksDoNotMakeAnotherFrame",
                     {{"a.txt", "alpha", Syst(1) + "  \r\n" + Syst(1) + "\r\n" + Syst(1) + " \r\n"}},
                     {1, 0, 1, 1}},
        IdentityCase{"BothKeywordsOnOneLine", {{"a.txt", "alpha", "SYST 5 1 MEMS 6 2\r\n"}}, {1, 1, 2, 1}},
        IdentityCase{
            "FramesBeyondTheWindowsTables", {{"a.txt", "alpha", ManySyst(2500)}}, {2500, 0, 2500, 1}},
        IdentityCase{"TheSameLogTwice",
                     {{"a.txt", "alpha", PassLog(1, 3)}, {"a.txt", "alpha", PassLog(1, 3)}},
                     {3, 3, 6, 1}},
        IdentityCase{"TheSameBytesUnderAnotherName",
                     {{"a.txt", "alpha", PassLog(1, 3)}, {"copy.txt", "alpha", PassLog(1, 3)}},
                     {3, 3, 6, 2}},
        IdentityCase{
            "AGrownLog",
            {{"a.txt", "alpha", PassLog(1, 3)}, {"a.txt", "alpha", PassLog(1, 3) + PassLog(4, 5, 100)}},
            {5, 5, 10, 1}},
        IdentityCase{"ALogRewrittenWithOtherBytes",
                     {{"a.txt", "alpha", PassLog(1, 3)}, {"a.txt", "alpha", PassLog(2, 3)}},
                     {3, 3, 6, 1}},
        IdentityCase{
            "AHalfWrittenLastLineWaits",
            {{"a.txt", "alpha", Whole + Syst(2).substr(0, 30)}, {"a.txt", "alpha", Whole + Syst(2) + "\r\n"}},
            {2, 0, 2, 1}},
        IdentityCase{"ACutCopyAfterTheWholeOne", {{"a.txt", "alpha", Whole + Cut}}, {1, 0, 1, 1}},
        IdentityCase{
            "AWholeCopyAfterTheCutOne", {{"a.txt", "alpha", Cut}, {"b.txt", "beta", Whole}}, {1, 0, 2, 2}},
        IdentityCase{"ACutCopyAloneStaysAFrame", {{"a.txt", "alpha", Cut}}, {1, 0, 1, 1}},
        IdentityCase{"ABeginningAtAnotherMissionTimeIsAnotherFrame",
                     {{"a.txt", "alpha", "SYST 72\r\nSYST 725 2 14\r\n"}},
                     {2, 0, 2, 1}},
        // Its mission time is read only when a blank follows the token (else it may be cut):
        // without it, a frame without mission time, known by its text.
        IdentityCase{"AOneTokenFrameWithAndWithoutABlankAfterIt",
                     {{"a.txt", "alpha", "SYST 1234\r\nSYST 1234 \r\n"}, {"b.txt", "beta", "SYST 1234 \r\n"}},
                     {2, 0, 3, 2}},
        IdentityCase{"AOneTokenFrameWithABlankAfterItFirst",
                     {{"a.txt", "alpha", "SYST 1234 \r\nSYST 1234\r\n"}},
                     {2, 0, 2, 1}},
        // A last line without its line end may have been cut inside its last token: a cut copy.
        IdentityCase{"ALastLineWithoutItsLineEnd", {{"a.txt", "alpha", Whole + Syst(2)}}, {2, 0, 2, 1}},
        IdentityCase{"ALastLineThatGetsItsLineEnd",
                     {{"a.txt", "alpha", Whole + Syst(2)}, {"a.txt", "alpha", Whole + Syst(2) + "\r\n"}},
                     {2, 0, 2, 1}},
        IdentityCase{
            "ALastLineEndingWithABlankThatGetsItsLineEnd",
            {{"a.txt", "alpha", Whole + Syst(2) + " "}, {"a.txt", "alpha", Whole + Syst(2) + " \r\n"}},
            {2, 0, 2, 1}},
        IdentityCase{"ALastLineThatGrowsAndIsFollowed",
                     {{"a.txt", "alpha", Whole + Syst(2).substr(0, 50)},
                      {"a.txt", "alpha", Whole + Syst(2) + "\r\n" + Syst(3) + "\r\n"}},
                     {3, 0, 3, 1}},
        // Cut before its mission time was whole, it cannot be told to be the frame it grows
        // into: it waits, rather than stay beside that frame as a frame of its own.
        IdentityCase{
            "ALastLineCutInsideItsMissionTimeThatGrows",
            {{"a.txt", "alpha", Whole + Syst(2).substr(0, 7)}, {"a.txt", "alpha", Whole + Syst(2) + "\r\n"}},
            {2, 0, 2, 1}},
        IdentityCase{"ALastLineOfItsKeywordAloneThatGrows",
                     {{"a.txt", "alpha", Whole + "SYST"}, {"a.txt", "alpha", Whole + Syst(2) + "\r\n"}},
                     {2, 0, 2, 1}},
        IdentityCase{"ALastLineCutInsideItsMissionTimeThatNeverGrows",
                     {{"a.txt", "alpha", Whole + Syst(2).substr(0, 7)}},
                     {1, 0, 1, 1}},
        IdentityCase{"AnotherStationsWholeCopyOfALastLine",
                     {{"a.txt", "alpha", Whole + Syst(2)}, {"b.txt", "beta", Syst(2) + "\r\n"}},
                     {2, 0, 3, 2}},
        // Everyday log handling brings the same station's receptions again: each is kept once.
        IdentityCase{
            "ARotatedLogThatGrewOn",
            {{"live.txt", "alpha", PassLog(1, 3)}, {"live.txt.1", "alpha", PassLog(1, 3) + PassLog(4, 5)}},
            {5, 5, 10, 2}},
        IdentityCase{"ATruncatedLogRegrown",
                     {{"a.txt", "alpha", PassLog(1, 3)},
                      {"a.txt.1", "alpha", PassLog(1, 4)},
                      {"a.txt", "alpha", std::string(64, '\0') + PassLog(3, 5)}},
                     {5, 5, 10, 2}},
        IdentityCase{"ACopyOfALogsEarlierContents",
                     {{"a.txt", "alpha", PassLog(1, 3)}, {"early.txt", "alpha", PassLog(1, 2)}},
                     {3, 3, 6, 2}},
        IdentityCase{"ALogWithAnEditedMiddleLine",
                     {{"a.txt", "alpha", PassLog(1, 3)},
                      {"a.txt", "alpha", PassLog(1, 1) + "edited by hand\r\n" + PassLog(2, 3)}},
                     {3, 3, 6, 1}},
        IdentityCase{"FramesWithoutAMissionTime",
                     {{"a.txt", "alpha", "SYSTEM READY\r\nSYSTEM READY\r\nSYSTEM HALT\r\n"}},
                     {2, 0, 2, 1}}),
    [](const auto& row) { return std::string(row.param.Name); });

// Frame text made of SQL keywords and quotes is kept as data. The only frame read back is the line
// upper-cased, and the logs table still holds its one row.
TEST(Identity, StoresAFrameTextHoldingSqlAsItStands) {
  TempDir dir;
  const std::string archive = NewArchive(dir);
  const std::string line = "SYST 1 '); DROP TABLE frames; -- \"x\" ; DELETE FROM logs";
  WriteBytes(dir.File("a.txt"), line + "\r\n");
  const auto store = OpenStore(archive);
  Import(*store, dir.File("a.txt"));
  const Transaction reading = store->BeginRead();
  std::vector<std::string> texts;
  FrameQuery query;
  query.WithText = true;
  store->ForEachFrame(query, [&](const StoredFrame& frame) { texts.push_back(frame.Text); });
  // Stored frame text is upper-cased ASCII, so the expected text is built the same way.
  std::string upper = line;
  UpperCaseAscii(upper);
  EXPECT_EQ(texts, std::vector<std::string>{upper});
  EXPECT_EQ(Scalar(archive, "SELECT COUNT(*) FROM logs"), 1);
}

// The same frame is heard by two stations: alpha at Stamp(600) and beta at Stamp(60). It is
// imported late first, then early.
TEST(Identity, KeepsEachStationsReceptionTimeAndTheEarliestForTheFrame) {
  TempDir dir;
  const auto store = OpenStore(NewArchive(dir));
  // Stamp(n) puts a reception n seconds after 09:00:00.250. So 600 reads 09:10:00.250 and 60 reads
  // 09:01:00.250, as checked below.
  WriteBytes(dir.File("late.txt"), Stamp(600) + Syst(1) + "\r\n");
  WriteBytes(dir.File("early.txt"), Stamp(60) + Syst(1) + "\r\n");
  Import(*store, dir.File("late.txt"), "alpha");
  Import(*store, dir.File("early.txt"), "beta");
  const Transaction reading = store->BeginRead();
  std::optional<StoredFrame> frame;
  // With the default query and a single frame in the archive, the last frame seen is that frame.
  store->ForEachFrame({}, [&](const StoredFrame& f) { frame = f; });
  ASSERT_TRUE(frame);
  const std::vector<CopyView> copies = store->CopiesOf(frame->Id);
  // Both lines carry the same bytes, so they are one copy with two receptions. The receptions are
  // listed earliest first, and the frame's FirstReception takes the earliest time even though it
  // came in second.
  ASSERT_EQ(copies.size(), 1u);
  const std::vector<ReceptionView>& receptions = copies[0].Receptions;
  ASSERT_EQ(receptions.size(), 2u);
  EXPECT_EQ(receptions[0].Station, "beta");
  EXPECT_EQ(FormatUtc(*receptions[0].Time), "2026-12-13T09:01:00.250Z");
  EXPECT_EQ(receptions[1].Station, "alpha");
  EXPECT_EQ(FormatUtc(*receptions[1].Time), "2026-12-13T09:10:00.250Z");
  EXPECT_EQ(frame->FirstReception, receptions[0].Time);
}

// The cut copy files the frame (one new frame). The whole copy from a second station adds no frame
// but completes it, so the frame's text and every value come from the whole copy.
TEST(Identity, KeepsTheWholeCopyOfACutOneWithItsValues) {
  TempDir dir;
  const auto store = OpenStore(NewArchive(dir));
  WriteBytes(dir.File("a.txt"), Syst(1).substr(0, 40) + "\r\n");
  WriteBytes(dir.File("b.txt"), Syst(1) + "\r\n");
  const ImportResult cut = Import(*store, dir.File("a.txt"));
  const ImportResult whole = Import(*store, dir.File("b.txt"), "beta");
  EXPECT_EQ(cut.NewFrames, 1u);
  EXPECT_EQ(whole.NewFrames, 0u);
  EXPECT_EQ(whole.CompletedFrames, 1u);
  const Transaction reading = store->BeginRead();
  std::vector<StoredFrame> frames;
  FrameQuery query;
  query.WithText = true;
  store->ForEachFrame(query, [&](const StoredFrame& f) { frames.push_back(f); });
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].Text, Syst(1));
  // Every channel is present once the whole copy has been read.
  EXPECT_TRUE(frames[0].Record.Present.all());
  EXPECT_EQ(store->ReceptionsOfFrame(frames[0].Id).size(), 2u);
  EXPECT_EQ(store->CopiesOf(frames[0].Id).size(), 2u);
}

// "...0A8E 055" of "...0A8E 0550" at a log's end: archived without the Battery Current,
// never as the 10.38 mA that "055" reads; the import after the line has grown whole
// completes the frame, from the same reception.
TEST(Identity, ArchivesALastLineWithoutItsLastValueUntilItIsWhole) {
  TempDir dir;
  const std::string archive = NewArchive(dir);
  const auto store = OpenStore(archive);
  // Frame 1, stamped at 3 s, with channel 20 set to "0550". Dropping the last character below
  // leaves "055" at the log's end, without a line end.
  const std::string line = Stamp(3) + WithValue(Syst(1), 20, "0550");
  WriteBytes(dir.File("a.txt"), PassLog(2, 3) + line.substr(0, line.size() - 1));
  const ImportResult cut = Import(*store, dir.File("a.txt"));
  // Five new frames: four from PassLog(2, 3) plus the cut frame 1. WaitingBytes > 0 means the
  // unfinished tail is kept to read again.
  EXPECT_EQ(cut.NewFrames, 5u);
  EXPECT_GT(cut.WaitingBytes, 0u);
  // A ToTime of 1060 selects frame 1 alone; the lambda reports a count other than one as a
  // failure.
  auto frameOne = [&] {
    const Transaction reading = store->BeginRead();
    std::vector<StoredFrame> frames;
    FrameQuery query;
    query.ToTime = 1060;
    store->ForEachFrame(query, [&](const StoredFrame& f) { frames.push_back(f); });
    EXPECT_EQ(frames.size(), 1u);
    return frames.empty() ? StoredFrame{} : frames.front();
  };
  // Channel 20 is left out rather than read as "055", while channel 19 before it is kept.
  EXPECT_FALSE(frameOne().Record.Has(20));
  EXPECT_TRUE(frameOne().Record.Has(19));

  // The log grows to the whole line with its CRLF.
  WriteBytes(dir.File("a.txt"), PassLog(2, 3) + line + "\r\n");
  const ImportResult grown = Import(*store, dir.File("a.txt"));
  // The grown import reads on from where the last one stopped. It finds no new frame or reception
  // and completes one frame.
  EXPECT_TRUE(grown.Resumed);
  EXPECT_EQ(grown.NewFrames, 0u);
  EXPECT_EQ(grown.NewReceptions, 0u);
  EXPECT_EQ(grown.CompletedFrames, 1u);
  EXPECT_EQ(grown.WaitingBytes, 0u);
  const StoredFrame whole = frameOne();
  ASSERT_TRUE(whole.Record.Has(20));
  // Hex 0550 is 1360: 1360 / 2 / 2047 * 0.5 * 1000 ≈ 166.1 mA. The cut "055" (85) would have given
  // 10.38 mA.
  EXPECT_NEAR(whole.Record.Value[20], 1360.0 / 2 / 2047 * 0.5 * 1000, 1e-9);
  EXPECT_EQ(store->ReceptionsOfFrame(whole.Id).size(), 1u);
  // Still five receptions: the line that grew is the same reception, not a second one.
  EXPECT_EQ(Scalar(archive, "SELECT COUNT(*) FROM receptions"), 5);
  // A third import of the same bytes reports the log as unchanged.
  EXPECT_TRUE(Import(*store, dir.File("a.txt")).Unchanged);
}

TEST(Identity, SaysWhenTheSameBytesWereImportedBeforeUnderAnotherName) {
  TempDir dir;
  const auto store = OpenStore(NewArchive(dir));
  WriteBytes(dir.File("a.txt"), PassLog(1, 2));
  WriteBytes(dir.File("b.txt"), PassLog(1, 2));
  Import(*store, dir.File("a.txt"));
  const ImportResult again = Import(*store, dir.File("b.txt"));
  // b.txt holds a.txt's bytes for the same station. The import reports it unchanged, names a.txt
  // in SameAs and files no reception.
  EXPECT_TRUE(again.Unchanged);
  EXPECT_EQ(again.SameAs, dir.File("a.txt"));
  EXPECT_EQ(again.NewReceptions, 0u);
  // Another station's identical log is its own reception of every frame.
  const ImportResult other = Import(*store, dir.File("b.txt"), "beta");
  EXPECT_FALSE(other.Unchanged);
  // PassLog(1, 2) holds four frames, which beta receives anew; all four frames already exist.
  EXPECT_EQ(other.NewReceptions, 4u);
  EXPECT_EQ(other.NewFrames, 0u);
}

// A copy of a log under another name holds what the log holds: removing the log first leaves
// every reception the copy still holds, and removing the copy then takes them out.
TEST(Identity, KeepsTheReceptionsACopyUnderAnotherNameHoldsWhenTheLogIsRemoved) {
  TempDir dir;
  const std::string archive = NewArchive(dir);
  const auto store = OpenStore(archive);
  WriteBytes(dir.File("a.txt"), PassLog(1, 2));
  WriteBytes(dir.File("b.txt"), PassLog(1, 2));
  Import(*store, dir.File("a.txt"));
  const ImportResult copy = Import(*store, dir.File("b.txt"));
  EXPECT_TRUE(copy.Unchanged);
  // Though unchanged, the copy is recorded as a log of its own: two logs, while frames and
  // receptions stay at two, two and four.
  EXPECT_TRUE(copy.LogAdded);
  EXPECT_EQ(HoldingsOf(archive), (Holdings{2, 2, 4, 2}));
  const ImportResult again = Import(*store, dir.File("b.txt"));
  EXPECT_TRUE(again.Unchanged);
  EXPECT_FALSE(again.LogAdded);
  // On its own re-import, SameAs names b.txt itself and no log is added.
  EXPECT_EQ(again.SameAs, dir.File("b.txt"));

  const RemoveResult first = RemoveLogs(*store, {dir.File("a.txt"), "alpha"});
  // Every reception a.txt held is also held by b.txt, so removing a.txt takes out only the log.
  EXPECT_EQ(first.ReceptionsRemoved, 0u);
  EXPECT_EQ(HoldingsOf(archive), (Holdings{2, 2, 4, 1}));
  ExpectWholeRows(archive);
  const RemoveResult second = RemoveLogs(*store, {dir.File("b.txt"), "alpha"});
  // b.txt was the last holder, so its four receptions go, and with them every frame.
  EXPECT_EQ(second.ReceptionsRemoved, 4u);
  EXPECT_EQ(HoldingsOf(archive), (Holdings{0, 0, 0, 0}));
}

// A grown log is read on from where its last import ended: the lines keep their numbers.
TEST(Identity, ReadsAGrownLogOnWithTheSameLineNumbers) {
  TempDir dir;
  const std::string archive = NewArchive(dir);
  const auto store = OpenStore(archive);
  const std::string full = PassLog(1, 4);
  // find returns the CR's position; +1 ends the first write right after the CR, splitting the CRLF
  // pair.
  const std::size_t cut = full.find("\r\n", full.size() / 2) + 1;  // between the CR and the LF
  WriteBytes(dir.File("a.txt"), full.substr(0, cut));
  Import(*store, dir.File("a.txt"));
  WriteBytes(dir.File("a.txt"), full);
  const ImportResult grown = Import(*store, dir.File("a.txt"));
  EXPECT_TRUE(grown.Resumed);
  // PassLog(1, 4) gives eight receptions, four SYST and four MEMS, with no duplicate from the
  // split line end.
  EXPECT_EQ(Scalar(archive, "SELECT COUNT(*) FROM receptions"), 8);
  // Numbering goes on across the resume instead of restarting: the eight receptions keep eight
  // distinct line numbers, the highest being 9.
  EXPECT_EQ(Scalar(archive, "SELECT MAX(line) FROM lines"), 9);
  EXPECT_EQ(Scalar(archive, "SELECT COUNT(DISTINCT line) FROM lines"), 8);
}

// a.txt holds frames 1–3 of each kind and b.txt holds frames 3–4. The reception of frame 3 is the
// same in both logs.
TEST(Remove, TakesALogOutWithTheFramesNoOtherReceptionHolds) {
  TempDir dir;
  const std::string archive = NewArchive(dir);
  const auto store = OpenStore(archive);
  WriteBytes(dir.File("a.txt"), PassLog(1, 3));
  WriteBytes(dir.File("b.txt"), PassLog(3, 4));
  Import(*store, dir.File("a.txt"));
  Import(*store, dir.File("b.txt"));
  const RemoveResult removed = RemoveLogs(*store, {dir.File("a.txt"), "alpha"});
  ASSERT_EQ(removed.Logs.size(), 1u);
  // a.txt had six lines. Removing it takes frames 1 and 2 of each kind (four receptions, four
  // frames) and leaves {2, 2, 4, 1}.
  EXPECT_EQ(removed.LinesRemoved, 6u);
  // Frame 3 of each kind stays: b.txt holds its reception too.
  EXPECT_EQ(removed.ReceptionsRemoved, 4u);
  EXPECT_EQ(removed.FramesRemoved, 4u);
  EXPECT_EQ(HoldingsOf(archive), (Holdings{2, 2, 4, 1}));
  // Removing a log that is already gone finds nothing to remove.
  EXPECT_TRUE(RemoveLogs(*store, {dir.File("a.txt"), "alpha"}).Logs.empty());
  ExpectWholeRows(archive);
}

// Once the only whole copy is gone, the frame is what the remaining cut copy holds.
TEST(Remove, CutsAFrameBackToTheLongestCopyLeft) {
  TempDir dir;
  const auto store = OpenStore(NewArchive(dir));
  // The cut copy is 39 characters received at 9 s; the whole copy is received at 5 s and removed
  // below.
  const std::string cut = Syst(1).substr(0, 39);
  WriteBytes(dir.File("cut.txt"), Stamp(9) + cut + "\r\n");
  WriteBytes(dir.File("whole.txt"), Stamp(5) + Syst(1) + "\r\n");
  Import(*store, dir.File("cut.txt"));
  Import(*store, dir.File("whole.txt"));
  ASSERT_EQ(RemoveLogs(*store, {dir.File("whole.txt"), "alpha"}).Logs.size(), 1u);
  const Transaction reading = store->BeginRead();
  std::vector<StoredFrame> frames;
  FrameQuery query;
  query.WithText = true;
  store->ForEachFrame(query, [&](const StoredFrame& f) { frames.push_back(f); });
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].Text, cut);
  // The frame now holds exactly what decoding the 39-character copy gives: no value from the
  // removed whole copy stays.
  TelemetryRecord expected;
  DecodeFrame(FrameKind::Syst, cut, expected);
  EXPECT_EQ(frames[0].Record.Present, expected.Present);
  // The first reception moves from 5 s to the cut copy's 9 s, because the 5 s reception went with
  // its log.
  EXPECT_EQ(FormatUtc(*frames[0].FirstReception), "2026-12-13T09:00:09.250Z");
}

TEST(Redecode, PutsBackWhatTheRulesDecodeAndSaysWhatChanged) {
  TempDir dir;
  const std::string archive = NewArchive(dir);
  {
    const auto store = OpenStore(archive);
    WriteBytes(dir.File("a.txt"), PassLog(1, 3));
    Import(*store, dir.File("a.txt"));
  }
  // As an older program would have left them: one value different, one never decoded.
  ExecuteSql(archive, "UPDATE frames SET v18 = 99 WHERE kind = 0 AND time_key = 1060");
  ExecuteSql(archive, "UPDATE frames SET v5 = NULL WHERE kind = 1");
  const auto store = OpenStore(archive, OpenMode::Write);
  const RedecodeResult result = RedecodeFrames(*store, nullptr);
  // All six frames and six copies are decoded again. Four frames change: the one SYST frame and
  // the three MEMS frames.
  EXPECT_EQ(result.FramesDecoded, 6u);
  EXPECT_EQ(result.CopiesDecoded, 6u);
  EXPECT_EQ(result.FramesChanged, 4u);
  EXPECT_EQ(result.ChangesByChannel[18], 1u);
  // MEMS column v5 is counted under channel FirstMemsChannel + 5, three times, once per MEMS
  // frame.
  EXPECT_EQ(result.ChangesByChannel[FirstMemsChannel + 5], 3u);
  EXPECT_EQ(Scalar(archive, "SELECT COUNT(*) FROM frames WHERE v18 = 99 OR (kind = 1 AND v5 IS NULL)"), 0);
  // A second run finds everything already as the rules decode it.
  EXPECT_EQ(RedecodeFrames(*store, nullptr).FramesChanged, 0u);
}

}  // namespace
}  // namespace teska::testing
