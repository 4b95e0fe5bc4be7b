// SPDX-License-Identifier: GPL-3.0-or-later
// Names taken as bytes (paths, station names) where text must be UTF-8: whether they are, and
// their exact bytes in base64 for where they are not.
#pragma once

#include <string>
#include <string_view>

namespace teska {

// Whether text is well-formed UTF-8: no stray continuation byte, no overlong form, no
// surrogate, nothing above U+10FFFF.
bool IsUtf8(std::string_view text);

// The bytes in base64 (RFC 4648, with padding).
std::string Base64(std::string_view bytes);

}  // namespace teska
