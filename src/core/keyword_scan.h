// Fast, ASCII-case-insensitive search for the frame keywords in raw received text.
#pragma once

#include <cstddef>
#include <string_view>

namespace teska {

// Position of the first "SYST" or "MEMS", in any letter case, at or after pos;
// npos when there is none.
std::size_t FindKeyword(std::string_view text, std::size_t pos = 0);

}  // namespace teska
