// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/log_summary.h"

#include <algorithm>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string_view>
#include <utility>
#include <vector>

#include "archive/import_log.h"
#include "core/text_bytes.h"

namespace teska::cli {

std::string TooLongLinesNote(const TooLongLines& lines) {
  std::string note = std::to_string(lines.Count) + (lines.Count == 1 ? " frame line" : " frame lines") +
                     " longer than " + std::to_string(archive::LongestFrameLine / 1024) + " KiB left out (" +
                     (lines.First.size() == 1 ? "line " : "lines ");
  for (std::size_t i = 0; i < lines.First.size(); ++i)
    note += (i > 0 ? ", " : "") + std::to_string(lines.First[i]);
  if (lines.Count > lines.First.size()) note += ", ...";
  return note + ")";
}

// The one-line text summary of a log. The dropped and damaged parts appear only when their sum is
// non-zero, and the archive part only when the log was archived.
std::string SummaryLine(const LogReport& report) {
  // The standard input marker prints as words, not as the marker itself.
  std::string line = report.Log == StandardInputName ? std::string("standard input") : report.Log;
  if (!report.Decoded) return line + ": not decoded";
  line += ": " + std::to_string(report.SystFrames) + " SYST, " + std::to_string(report.MemsFrames) +
          " MEMS frames";
  if (report.SystDropped + report.MemsDropped > 0) {
    line += " (beyond the tables, not stored: " + std::to_string(report.SystDropped) + " SYST, " +
            std::to_string(report.MemsDropped) + " MEMS)";
  }
  if (report.SystDamaged + report.MemsDamaged > 0) {
    line += " (damaged, with values missing: " + std::to_string(report.SystDamaged) + " SYST, " +
            std::to_string(report.MemsDamaged) + " MEMS)";
  }
  if (report.FilesWritten.empty()) {
    line += "; no file written";
  } else {
    line += "; wrote ";
    for (std::size_t i = 0; i < report.FilesWritten.size(); ++i) {
      line += (i > 0 ? ", " : "") + report.FilesWritten[i];
    }
  }
  // An unchanged archive still gets the too-long and unknown-zone notes appended.
  if (report.Archived) {
    line += report.Archived->Unchanged
                ? "; already archived"
                : "; archived " + std::to_string(report.Archived->FramesRead) + " frames, " +
                      std::to_string(report.Archived->NewFrames) + " new";
    if (report.Archived->TooLong.Count > 0) line += " (" + TooLongLinesNote(report.Archived->TooLong) + ")";
    if (report.Archived->UnknownZoneLines > 0) {
      line += " (" + std::to_string(report.Archived->UnknownZoneLines) +
              " lines with a time zone not known, without reception time)";
    }
  }
  return line;
}

namespace {

// What the operator reads of each failure of the report: the path, and the reason.
std::vector<std::pair<std::string, std::string>> Reasons(const LogReport& report) {
  // The order is shared names, the missing frame, I/O failures, then the archive failure.
  // FailureLines and JsonLine both read this one list, so the text and the JSON agree.
  std::vector<std::pair<std::string, std::string>> reasons;
  if (report.FilesHeldBy) {
    // FilesHeldBy names the earlier log whose output files this one would overwrite.
    reasons.emplace_back(report.Log, "not decoded: its files would replace those of " + *report.FilesHeldBy);
  }
  if (report.FrameNotHeld) {
    reasons.emplace_back(report.Log, "no SYST frame " + std::to_string(*report.FrameNotHeld) +
                                         ": the log holds " + std::to_string(report.SystFrames));
  }
  for (const IoFailure& failure : report.Failures) reasons.emplace_back(failure.Path, failure.Code.message());
  // The archive detail is appended in parentheses only when it is non-empty.
  if (const auto& archive = report.NotArchived) {
    reasons.emplace_back(
        archive->Name(),
        archive->Code().message() + (archive->Detail().empty() ? "" : " (" + archive->Detail() + ")"));
  }
  return reasons;
}

// The channel number indexes FixedChannels directly; a Syst channel gives "syst", and any other
// kind gives "mems".
std::string KindName(int channel) {
  return FixedChannels()[static_cast<std::size_t>(channel)].Kind == FrameKind::Syst ? "syst" : "mems";
}

// ordered_json keeps the keys in the order they are written here.
nlohmann::ordered_json ExcursionJson(const limits::Excursion& excursion) {
  return {{"channel", limits::LimitsNameOf(excursion.Channel)},
          {"kind", KindName(excursion.Channel)},
          {"level", limits::LevelName(excursion.Level)},
          {"side", limits::SideName(excursion.Side())},
          {"first_frame", excursion.First},
          {"last_frame", excursion.Last},
          {"frames", excursion.Frames},
          {"worst", excursion.Worst},
          {"worst_frame", excursion.WorstIndex},
          {"ongoing", excursion.Ongoing}};
}

// The log's alarms: the highest level reached, and each excursion.
void PutAlarms(nlohmann::ordered_json& object, const LogAlarms& alarms) {
  object["alarm"] = limits::AlarmName(alarms.Highest);
  auto& list = object["excursions"] = nlohmann::ordered_json::array();
  for (const limits::Excursion& excursion : alarms.Excursions) list.push_back(ExcursionJson(excursion));
  // Counts the excursions that are not in the list.
  object["excursions_not_listed"] = alarms.NotListed;
}

// A path as JSON text, and beside it, where the path is not UTF-8 and so reads with
// U+FFFD in place of its stray bytes, the exact bytes as base64 under key_base64.
void PutPath(nlohmann::ordered_json& object, const std::string& key, const std::string& path) {
  object[key] = path;
  // The base64 key is added only for paths that are not UTF-8, next to the replaced text.
  if (!IsUtf8(path)) object[key + "_base64"] = Base64(path);
}

}  // namespace

// Builds one JSON object per log, with its keys in insertion order.
std::string JsonLine(const LogReport& report) {
  nlohmann::ordered_json object;
  PutPath(object, "log", report.Log);
  object["decoded"] = report.Decoded;
  object["syst_frames"] = report.SystFrames;
  object["mems_frames"] = report.MemsFrames;
  object["dropped"] = {{"syst", report.SystDropped}, {"mems", report.MemsDropped}};
  object["damaged"] = {{"syst", report.SystDamaged}, {"mems", report.MemsDamaged}};
  // JSON null when there is no report frame.
  object["report_frame"] = report.ReportFrame ? nlohmann::ordered_json(*report.ReportFrame) : nullptr;
  object["files"] = report.FilesWritten;
  // When any file name is not UTF-8, every file gets a base64 entry, at the same index as in
  // "files".
  if (!std::all_of(report.FilesWritten.begin(), report.FilesWritten.end(), IsUtf8)) {
    auto& exact = object["files_base64"] = nlohmann::ordered_json::array();
    for (const std::string& file : report.FilesWritten) exact.push_back(Base64(file));
  }
  if (report.Archived) {
    object["archive"] = {{"unchanged", report.Archived->Unchanged},
                         {"frames_read", report.Archived->FramesRead},
                         {"new_frames", report.Archived->NewFrames},
                         {"new_receptions", report.Archived->NewReceptions},
                         {"unknown_zone_lines", report.Archived->UnknownZoneLines},
                         {"too_long_lines", report.Archived->TooLong.Count},
                         {"too_long_line_numbers", report.Archived->TooLong.First}};
  }
  // The alarm keys appear only when alarms were computed.
  if (report.Alarms) PutAlarms(object, *report.Alarms);
  // Always present, as an empty array when nothing failed.
  object["failures"] = nlohmann::ordered_json::array();
  for (const auto& [path, reason] : Reasons(report)) {
    nlohmann::ordered_json entry;
    PutPath(entry, "path", path);
    entry["reason"] = reason;
    object["failures"].push_back(std::move(entry));
  }
  // Indent -1 dumps on a single line with no ASCII escaping; the replace handler writes invalid
  // UTF-8 as U+FFFD instead of throwing, which is why the base64 keys carry the exact bytes.
  return object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string FailureLines(const LogReport& report) {
  std::string lines;
  // Each reason becomes its own newline-ended line; no reasons gives an empty string.
  for (const auto& [path, reason] : Reasons(report)) lines += "teska-decode: " + path + ": " + reason + "\n";
  return lines;
}

void ProgressLine::Show(std::size_t index, std::size_t total, const std::string& log) {
  // When the line is disabled, nothing is written, so shown_ stays false and Clear writes nothing
  // either.
  if (!enabled_) return;
  // Carriage return and erase-to-end-of-line rewrite the one line in place.
  std::fprintf(terminal_, "\r\033[Kdecoding %zu/%zu: %s", index, total,
               log == StandardInputName ? "standard input" : log.c_str());
  std::fflush(terminal_);
  shown_ = true;
}

void ProgressLine::Clear() {
  // Nothing was shown, so no escape codes reach a stream that is not a terminal.
  if (!shown_) return;
  std::fputs("\r\033[K", terminal_);
  std::fflush(terminal_);
  shown_ = false;
}

}  // namespace teska::cli
