// SPDX-License-Identifier: GPL-3.0-or-later
// A name taken as bytes (a path, a station) as a JSON member: its text, where it is not
// UTF-8 with U+FFFD in place of its stray bytes, and then its exact bytes beside it in base64
// under key_base64, so that a program can give the name back exactly.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "core/text_bytes.h"

namespace teska::mission {

template <typename Json>
void PutName(Json& object, const std::string& key, const std::string& name) {
  object[key] = name;
  if (!IsUtf8(name)) object[key + "_base64"] = Base64(name);
}

// JSON as one line; text that is not UTF-8 reads with U+FFFD.
template <typename Json>
std::string JsonLine(const Json& json) {
  return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace teska::mission
