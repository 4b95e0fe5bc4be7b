// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive/server_archive_name.h"

#include <optional>
#include <utility>

namespace teska::archive::pg {
namespace {

constexpr const char* Blanked = "*****";

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A URI's parameter name as libpq reads it: percent-decoded; nullopt where the decoding
// fails, so that nothing can hide behind a spelling only libpq would have read.
std::optional<std::string> PercentDecoded(std::string_view text) {
  std::string decoded;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      decoded += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = HexValue(text[i + 1]);
    const int low = HexValue(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    decoded += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return decoded;
}

// Whether a parameter of that name may carry a secret: a password by any letter case, or
// a name that cannot be read.
bool MayHoldSecret(std::string_view name) {
  std::optional<std::string> decoded = PercentDecoded(name);
  if (!decoded) return true;
  for (char& c : *decoded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return decoded->find("password") != std::string::npos;
}

// [start, end) of the user part of a URI ("user:secret" before "@"), if it has one.
std::optional<std::pair<std::size_t, std::size_t>> UserPart(std::string_view uri) {
  const std::size_t scheme = uri.find("://");
  if (scheme == std::string_view::npos) return std::nullopt;
  const std::size_t start = scheme + 3;
  const std::size_t end = uri.find_first_of("/?", start);
  const std::size_t at = uri.rfind('@', end == std::string_view::npos ? uri.size() : end);
  if (at == std::string_view::npos || at < start) return std::nullopt;
  return std::make_pair(start, at);
}

}  // namespace

std::string WithoutPassword(const std::string& uri) {
  std::string shown;
  std::size_t query = uri.find('?');
  std::string_view head = std::string_view(uri).substr(0, query);
  if (const auto user = UserPart(head)) {
    const std::size_t colon = head.find(':', user->first);
    if (colon != std::string_view::npos && colon < user->second) {
      shown.append(head.substr(0, colon + 1)).append(Blanked).append(head.substr(user->second));
    } else {
      shown.append(head);
    }
  } else {
    shown.append(head);
  }
  if (query == std::string::npos) return shown;
  shown += '?';
  std::string_view rest = std::string_view(uri).substr(query + 1);
  for (bool first = true;; first = false) {
    const std::size_t amp = rest.find('&');
    const std::string_view parameter = rest.substr(0, amp);
    if (!first) shown += '&';
    const std::size_t equals = parameter.find('=');
    if (!MayHoldSecret(parameter.substr(0, equals))) {
      shown.append(parameter);
    } else if (equals == std::string_view::npos) {
      shown.append(Blanked);
    } else {
      shown.append(parameter.substr(0, equals + 1)).append(Blanked);
    }
    if (amp == std::string_view::npos) break;
    rest.remove_prefix(amp + 1);
  }
  return shown;
}

bool UserPartHoldsPassword(const std::string& uri) {
  const std::string_view head = std::string_view(uri).substr(0, uri.find('?'));
  const auto user = UserPart(head);
  return user && head.substr(user->first, user->second - user->first).find(':') != std::string_view::npos;
}

bool IsServerArchiveName(std::string_view name) {
  return name.starts_with("postgresql://") || name.starts_with("postgres://");
}

}  // namespace teska::archive::pg
