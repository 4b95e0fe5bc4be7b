// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/log_summary.h"

#include <nlohmann/json.hpp>

namespace teska::cli {

std::string SummaryLine(const LogReport& report) {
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
  if (report.Archived) {
    line += report.Archived->Unchanged
                ? "; already archived"
                : "; archived " + std::to_string(report.Archived->FramesRead) + " frames, " +
                      std::to_string(report.Archived->NewFrames) + " new";
  }
  return line;
}

std::string JsonLine(const LogReport& report) {
  nlohmann::ordered_json object;
  object["log"] = report.Log;
  object["decoded"] = report.Decoded;
  object["syst_frames"] = report.SystFrames;
  object["mems_frames"] = report.MemsFrames;
  object["dropped"] = {{"syst", report.SystDropped}, {"mems", report.MemsDropped}};
  object["damaged"] = {{"syst", report.SystDamaged}, {"mems", report.MemsDamaged}};
  object["report_frame"] = report.ReportFrame ? nlohmann::ordered_json(*report.ReportFrame) : nullptr;
  object["files"] = report.FilesWritten;
  if (report.Archived) {
    object["archive"] = {{"unchanged", report.Archived->Unchanged},
                         {"frames_read", report.Archived->FramesRead},
                         {"new_frames", report.Archived->NewFrames},
                         {"new_receptions", report.Archived->NewReceptions}};
  }
  object["failures"] = nlohmann::ordered_json::array();
  for (const Failure& failure : report.Failures) {
    object["failures"].push_back({{"path", failure.Path}, {"reason", failure.Reason}});
  }
  return object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string FailureLines(const LogReport& report) {
  std::string lines;
  for (const Failure& failure : report.Failures) {
    lines += "teska-decode: " + failure.Path + ": " + failure.Reason + "\n";
  }
  return lines;
}

void ProgressLine::Show(std::size_t index, std::size_t total, const std::string& log) {
  if (!enabled_) return;
  // Carriage return and erase-to-end-of-line rewrite the one line in place.
  std::fprintf(terminal_, "\r\033[Kdecoding %zu/%zu: %s", index, total,
               log == StandardInputName ? "standard input" : log.c_str());
  std::fflush(terminal_);
  shown_ = true;
}

void ProgressLine::Clear() {
  if (!shown_) return;
  std::fputs("\r\033[K", terminal_);
  std::fflush(terminal_);
  shown_ = false;
}

}  // namespace teska::cli
