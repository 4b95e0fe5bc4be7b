// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "forward/forward_settings.h"

namespace teska::forward {

// One reception as it is sent: its archive number, its reception time (UTC, nanoseconds since
// 1970) and its frame text, from the SYST or MEMS keyword to the end of the line without the
// line end.
struct OutgoingReception {
  std::int64_t Reception = 0;
  std::int64_t ReceivedUtcNanos = 0;
  std::string FrameText;
};

// The form body of one reception's request (application/x-www-form-urlencoded), its numbers
// written with a full stop whatever the locale.
std::string SidsFormBody(const ForwardSettings& settings, const OutgoingReception& reception,
                         std::string_view version);

// The reception time as the form sends it: YYYY-MM-DDTHH:MM:SS.sssZ, milliseconds truncated.
std::string FormTimestamp(std::int64_t utcNanos);

// The text's bytes in upper-case hexadecimal without blanks.
std::string UpperHex(std::string_view text);

// A value percent-encoded as HTML forms encode it (a blank becomes '+').
std::string FormEncode(std::string_view value);

}  // namespace teska::forward
