// SPDX-License-Identifier: GPL-3.0-or-later
// A receiver log as a ground station records it: mostly noise lines, a SYST frame
// every 20 lines and a MEMS frame between.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

namespace teska::bench {

// firstLine starts the pattern elsewhere: logs that differ from their first frame on.
inline void WriteReceiverLog(const std::string& path, std::size_t bytes, unsigned firstLine = 0) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::fopen(path.c_str(), "wb"), std::fclose);
  std::size_t written = 0;
  for (unsigned line = firstLine; written < bytes; ++line) {
    char text[256];
    int length = 0;
    const unsigned t = 52380 + line;
    switch (line % 20) {
      case 0:
        length =
            std::snprintf(text, sizeof text,
                          "2026-12-13 09:41:%02u.118 UTC DATA SYST %u 40 17 60 0 17B7 0000 1A4B 0A09 1A49 "
                          "0904 1839 0000 1560 0000 14C9 0000 0 04E0 0A8A 0528\r\n",
                          line % 60, t);
        break;
      case 10:
        length =
            std::snprintf(text, sizeof text,
                          "2026-12-13 09:41:%02u.817 UTC DATA MEMS %u 0.57 -1.25 0.11 24.42 24.51 25.15 2.51 "
                          "2.47 2.54 0.52 -1.25 0.09 24.10 24.60 23.62 2.50 22.01 -32.31 12.07\r\n",
                          line % 60, t);
        break;
      default:
        length = std::snprintf(
            text, sizeof text,
            "2026-12-13 09:41:%02u.%03u UTC RX 437.525 MHz RSSI -1%02u.4 dBm SNR 6.2 dB CRC OK\r\n",
            line % 60, line % 1000, line % 30);
    }
    std::fwrite(text, 1, static_cast<std::size_t>(length), out.get());
    written += static_cast<std::size_t>(length);
  }
}

}  // namespace teska::bench
