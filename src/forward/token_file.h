// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <stdexcept>
#include <string>

namespace teska::forward {

// A token file that cannot be read or holds no token; the message names the file.
class TokenFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The token a file holds: its first line without the line end and surrounding blanks. Reads at
// most 4 KiB. Throws TokenFileError when the file cannot be read or the line is empty.
std::string ReadTokenFile(const std::string& path);

}  // namespace teska::forward
