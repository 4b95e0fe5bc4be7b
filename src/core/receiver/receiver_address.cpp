// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/receiver/receiver_address.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>

#include "core/receiver/serial_port.h"

namespace teska::receiver {
namespace {

struct Scheme {
  std::string_view Prefix;
  SourceKind Kind;
};

// Prefixes are compared case-insensitively, and the first match decides the kind.
constexpr std::array<Scheme, 4> Schemes{{{"kiss+tcp://", SourceKind::KissTcp},
                                         {"tcp://", SourceKind::TextTcp},
                                         {"udp://", SourceKind::TextUdp},
                                         {"kiss+serial:", SourceKind::KissSerial}}};

constexpr std::string_view KindsExpected =
    "expected kiss+tcp://host:port, tcp://host:port, udp://port, udp://address:port or "
    "kiss+serial:/dev/ttyUSB0?baud=9600";

// Inner quotes are not escaped; the result is only used in error messages.
std::string Quoted(std::string_view text) {
  std::string quoted(1, '"');
  quoted.append(text);
  quoted += '"';
  return quoted;
}

AddressReading Refused(std::string error) {
  return {std::nullopt, std::move(error)};
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
           // Casting to unsigned char keeps tolower's argument in range for bytes above 127.
           return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
         });
}

bool AllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Letters, digits, '-', '_' and '.': what a host name may hold, and nothing (a blank, '@',
// '/') that would make the text mean something else to the resolver.
bool IsHostName(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '_' || c == '.';
  });
}

bool IsIpv6(std::string_view text) {
  // A zone ("%eth0") names the interface of a link-local address.
  const std::string address(text.substr(0, text.find('%')));
  in6_addr parsed{};
  return ::inet_pton(AF_INET6, address.c_str(), &parsed) == 1;
}

bool IsIpv4(std::string_view text) {
  const std::string address(text);
  in_addr parsed{};
  return ::inet_pton(AF_INET, address.c_str(), &parsed) == 1;
}

std::optional<std::uint16_t> ReadPort(std::string_view text) {
  unsigned value = 0;
  // At most five digits, so from_chars cannot overflow an unsigned. "08001" reads as 8001, and 0
  // and 65536 to 99999 are refused.
  if (!AllDigits(text) || text.size() > 5) return std::nullopt;
  std::from_chars(text.data(), text.data() + text.size(), value);
  if (value == 0 || value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

std::string PortError(std::string_view text) {
  return "the port " + Quoted(text) + " is not a number from 1 to 65535";
}

// "host", "host:port", "[v6]" or "[v6]:port", split; the port empty when left out.
struct HostAndPort {
  std::string_view Host;
  std::string_view Port;
  bool Bracketed = false;
};

// "[::1]:8001" gives host "::1" and port "8001". "host:8001" gives "host" and "8001". "[::1]x" and
// "host:" are refused, and so is an unbracketed text with two colons.
std::optional<HostAndPort> SplitHostAndPort(std::string_view text, std::string& error) {
  HostAndPort split;
  std::string_view rest;
  if (text.starts_with('[')) {
    const std::size_t close = text.find(']');
    if (close == std::string_view::npos) {
      error = "the \"[\" before an IPv6 address has no \"]\"";
      return std::nullopt;
    }
    split.Host = text.substr(1, close - 1);
    split.Bracketed = true;
    rest = text.substr(close + 1);
  } else {
    const std::size_t colon = text.find(':');
    if (colon != std::string_view::npos && text.find(':', colon + 1) != std::string_view::npos) {
      error = "an IPv6 address goes in brackets, as in [::1]:8001";
      return std::nullopt;
    }
    split.Host = text.substr(0, colon);
    // rest keeps the colon, so the shared check below treats both forms alike.
    rest = colon == std::string_view::npos ? std::string_view() : text.substr(colon);
  }
  if (!rest.empty()) {
    if (rest[0] != ':') {
      error = "unexpected " + Quoted(rest) + " after the host";
      return std::nullopt;
    }
    split.Port = rest.substr(1);
    if (split.Port.empty()) {
      error = "no port after the \":\"";
      return std::nullopt;
    }
  }
  return split;
}

// kiss+tcp:// and tcp://: a host to connect to, by name or address.
AddressReading ReadTcp(SourceKind kind, std::string_view prefix, std::string_view rest) {
  std::string error;
  const auto split = SplitHostAndPort(rest, error);
  if (!split) return Refused(error);
  if (split->Host.empty())
    return Refused("no host before the port, as in " + std::string(prefix) + "host:port");
  // A bracketed host must be an IPv6 address; an unbracketed one only needs host-name characters,
  // which also covers a dotted IPv4 address.
  if (split->Bracketed ? !IsIpv6(split->Host) : !IsHostName(split->Host)) {
    return Refused(Quoted(split->Host) + " is not a host name or address");
  }
  ReceiverAddress address{kind, std::string(split->Host), DefaultKissPort, {}, 0};
  if (split->Port.empty()) {
    if (kind == SourceKind::TextTcp) return Refused("a port is needed, as in tcp://host:port");
    return {address, {}};
  }
  const auto port = ReadPort(split->Port);
  if (!port) return Refused(PortError(split->Port));
  address.Port = *port;
  return {address, {}};
}

// udp://: a port of this machine, on the loopback address unless an address is given.
AddressReading ReadUdp(std::string_view rest) {
  ReceiverAddress address{SourceKind::TextUdp, std::string(DefaultUdpBind), 0, {}, 0};
  // Plain digits are a port on DefaultUdpBind. Otherwise the address must be numeric, since a name
  // is refused. An empty rest splits into an empty host and port and is refused for lacking a
  // port.
  if (AllDigits(rest)) {
    const auto port = ReadPort(rest);
    if (!port) return Refused(PortError(rest));
    address.Port = *port;
    return {address, {}};
  }
  std::string error;
  const auto split = SplitHostAndPort(rest, error);
  if (!split) return Refused(error);
  if (split->Port.empty()) return Refused("a port is needed, as in udp://8001 or udp://127.0.0.1:8001");
  if (split->Bracketed ? !IsIpv6(split->Host) : !IsIpv4(split->Host)) {
    return Refused(Quoted(split->Host) +
                   " is not an address of this machine written in numbers (127.0.0.1, [::1], 0.0.0.0)");
  }
  const auto port = ReadPort(split->Port);
  if (!port) return Refused(PortError(split->Port));
  address.Host = std::string(split->Host);
  address.Port = *port;
  return {address, {}};
}

std::string BaudRatesOffered() {
  std::string list;
  for (const unsigned baud : OfferedBaudRates()) {
    if (!list.empty()) list += ", ";
    list += std::to_string(baud);
  }
  return list;
}

AddressReading ReadSerial(std::string_view rest) {
  const std::size_t query = rest.find('?');
  const std::string_view device = rest.substr(0, query);
  if (device.empty()) return Refused("no device, as in kiss+serial:/dev/ttyUSB0?baud=9600");
  if (!device.starts_with('/')) return Refused("the device " + Quoted(device) + " is not a full path");
  ReceiverAddress address{SourceKind::KissSerial, {}, 0, std::string(device), DefaultBaud};
  if (query == std::string_view::npos) return {address, {}};
  const std::string_view setting = rest.substr(query + 1);
  // Only a single baud= setting is accepted after the '?'.
  if (!setting.starts_with("baud=")) {
    return Refused("unknown setting " + Quoted(setting) + " after the device: only baud= is taken");
  }
  const std::string_view baudText = setting.substr(5);
  unsigned baud = 0;
  const auto [end, failure] = std::from_chars(baudText.data(), baudText.data() + baudText.size(), baud);
  // AllDigits catches trailing text that from_chars would stop before, as in "9600x". The errc
  // check catches values too large for an unsigned. SerialSpeed then limits the rate to those
  // offered.
  if (!AllDigits(baudText) || failure != std::errc() || !SerialSpeed(baud)) {
    return Refused("the baud rate " + Quoted(baudText) + " is not one of " + BaudRatesOffered());
  }
  address.Baud = baud;
  return {address, {}};
}

}  // namespace

AddressReading ReadReceiverAddress(std::string_view text) {
  // Refused before the scheme loop, so the message lists every accepted form.
  if (text.empty()) return Refused("no address given: " + std::string(KindsExpected));
  for (const Scheme& scheme : Schemes) {
    if (!StartsWithIgnoringCase(text, scheme.Prefix)) continue;
    const std::string_view rest = text.substr(scheme.Prefix.size());
    switch (scheme.Kind) {
      case SourceKind::KissTcp:
      case SourceKind::TextTcp:
        return ReadTcp(scheme.Kind, scheme.Prefix, rest);
      case SourceKind::TextUdp:
        return ReadUdp(rest);
      case SourceKind::KissSerial:
        return ReadSerial(rest);
    }
  }
  return Refused(Quoted(text) + " is not a receiver address: " + std::string(KindsExpected));
}

std::string AddressText(const ReceiverAddress& address) {
  // A colon can only be in an IPv6 host, which is put back in brackets, the form
  // ReadReceiverAddress accepts.
  const bool ipv6 = address.Host.find(':') != std::string::npos;
  const std::string host = ipv6 ? "[" + address.Host + "]" : address.Host;
  const std::string port = std::to_string(address.Port);
  switch (address.Kind) {
    case SourceKind::KissTcp:
      return "kiss+tcp://" + host + ":" + port;
    case SourceKind::TextTcp:
      return "tcp://" + host + ":" + port;
    case SourceKind::TextUdp:
      return "udp://" + host + ":" + port;
    case SourceKind::KissSerial:
      // A serial address uses Device and Baud, and ignores Host and Port.
      return "kiss+serial:" + address.Device + "?baud=" + std::to_string(address.Baud);
  }
  return {};
}

}  // namespace teska::receiver
