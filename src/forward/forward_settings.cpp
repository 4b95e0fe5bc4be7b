// SPDX-License-Identifier: GPL-3.0-or-later
#include "forward/forward_settings.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <cmath>
#include <memory>

namespace teska::forward {
namespace {

// Deleters that let unique_ptr hand a parsed address, and a string libcurl made, back to libcurl.
struct UrlFree {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct TextFree {
  void operator()(char* text) const { curl_free(text); }
};

// One part of an address as libcurl reads it, so that the check and the request can never
// disagree about which host is meant.
std::optional<std::string> UrlPart(CURLU* url, CURLUPart part) {
  // curl_url_get allocates the text, and wrapping it at once frees it with curl_free on every path
  // out. A missing part gives nothing.
  char* raw = nullptr;
  if (curl_url_get(url, part, &raw, 0) != CURLUE_OK || raw == nullptr) return std::nullopt;
  std::unique_ptr<char, TextFree> text(raw);
  return std::string(text.get());
}

// Changes ASCII letters only, so that scheme and host compare without regard to case, e.g. "HTTPS"
// as "https".
std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

bool IsLoopbackHost(const std::string& host) {
  if (host == "localhost" || host == "[::1]") return true;
  in_addr address{};
  if (inet_pton(AF_INET, host.c_str(), &address) != 1) return false;
  return (ntohl(address.s_addr) >> 24) == 127;
}

std::string Quoted(std::string_view url) {
  return "\"" + std::string(url) + "\"";
}

// CURLU_NON_SUPPORT_SCHEME lets an address whose scheme libcurl does not serve still parse, so
// that CheckServerAddress can refuse it by its scheme. A failed allocation or parse gives an empty
// pointer.
std::unique_ptr<CURLU, UrlFree> ParseUrl(std::string_view url) {
  std::unique_ptr<CURLU, UrlFree> parsed(curl_url());
  const std::string text(url);
  if (parsed &&
      curl_url_set(parsed.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    parsed.reset();
  return parsed;
}

}  // namespace

bool IsLoopbackServer(std::string_view url) {
  const auto parsed = ParseUrl(url);
  if (!parsed) return false;
  const auto host = UrlPart(parsed.get(), CURLUPART_HOST);
  return host && IsLoopbackHost(Lower(*host));
}

std::optional<std::string> CheckServerAddress(std::string_view url) {
  if (url.empty()) return "No server address is set.";
  const auto parsed = ParseUrl(url);
  if (!parsed)
    return "The server address " + Quoted(url) + " is not a valid address (it must start with https://).";
  const std::string kind = Lower(UrlPart(parsed.get(), CURLUPART_SCHEME).value_or(""));
  if (kind != "https" && kind != "http")
    return "The server address " + Quoted(url) + " is refused: only https:// addresses are used.";
  const auto host = UrlPart(parsed.get(), CURLUPART_HOST);
  if (!host || host->empty()) return "The server address " + Quoted(url) + " names no server.";
  if (kind == "https" || IsLoopbackHost(Lower(*host))) return std::nullopt;
  return "The server address " + Quoted(url) +
         " is refused: plain http:// is used only to this machine's loopback address (127.0.0.1, [::1], "
         "localhost); use https:// for any other server.";
}

// Reports only the first missing or bad setting, in this order. A callsign of nothing but blanks
// and tabs counts as unset. isfinite is needed because NaN makes every range comparison false and
// would pass. The exact point 0, 0 counts as an unset location.
std::optional<std::string> WhyNothingIsSent(const ForwardSettings& settings) {
  if (settings.Norad <= 0) return "No NORAD catalogue number is set: nothing is sent.";
  if (settings.Callsign.find_first_not_of(" \t") == std::string::npos)
    return "No callsign is set: nothing is sent.";
  if (!std::isfinite(settings.Latitude) || settings.Latitude < -90 || settings.Latitude > 90)
    return "The latitude must lie between -90 and 90 degrees: nothing is sent.";
  if (!std::isfinite(settings.Longitude) || settings.Longitude < -180 || settings.Longitude > 180)
    return "The longitude must lie between -180 and 180 degrees: nothing is sent.";
  if (settings.Latitude == 0 && settings.Longitude == 0)
    return "No station location is set (latitude and longitude are 0, 0): nothing is sent.";
  if (auto refused = CheckServerAddress(settings.Server)) return *refused + " Nothing is sent.";
  return std::nullopt;
}

std::string DefaultServer() {
  return "https://db.satnogs.org/api/telemetry/";
}

}  // namespace teska::forward
