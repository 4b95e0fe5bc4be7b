// SPDX-License-Identifier: GPL-3.0-or-later
// Stands in for the receiving program during a pass: appends SYST and MEMS frames
// to a log, each line in two writes with a pause between them, so that a reader
// sees lines cut in the middle and between CR and LF.
// Usage: pass_writer <log> <syst frames> <mems frames> <pause in ms>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "window_fixture.h"

namespace {

bool AppendAndFlush(std::FILE* log, const std::string& bytes) {
  return std::fwrite(bytes.data(), 1, bytes.size(), log) == bytes.size() && std::fflush(log) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s <log> <syst frames> <mems frames> <pause in ms>\n", argv[0]);
    return 2;
  }
  const int syst = std::atoi(argv[2]);
  const int mems = std::atoi(argv[3]);
  const std::chrono::milliseconds pause(std::atoi(argv[4]));
  std::FILE* log = std::fopen(argv[1], "ab");
  if (log == nullptr) return 1;
  for (int i = 1; i <= std::max(syst, mems); ++i) {
    for (const std::string& line : {i <= syst ? teska::ui::test::SystLine(i) + "\r\n" : std::string(),
                                    i <= mems ? teska::ui::test::MemsLine(i) + "\r\n" : std::string()}) {
      if (line.empty()) continue;
      // Cut inside the line, and for every third line between its CR and LF.
      const std::size_t cut = i % 3 == 0 ? line.size() - 1 : line.size() / 2;
      if (!AppendAndFlush(log, line.substr(0, cut))) return 1;
      std::this_thread::sleep_for(pause);
      if (!AppendAndFlush(log, line.substr(cut))) return 1;
      std::this_thread::sleep_for(pause);
    }
  }
  return std::fclose(log) == 0 ? 0 : 1;
}
