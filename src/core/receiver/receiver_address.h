// SPDX-License-Identifier: GPL-3.0-or-later
// Where a receiver's live output comes from, as the operator writes it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace teska::receiver {

// What speaks at the other end, and how its bytes become lines.
enum class SourceKind {
  KissTcp,     // kiss+tcp://host:port: KISS frames over a TCP connection we open
  TextTcp,     // tcp://host:port: text lines over a TCP connection we open
  TextUdp,     // udp://[address:]port: text lines in datagrams sent to a port we bind
  KissSerial,  // kiss+serial:/dev/ttyUSB0?baud=9600: KISS frames from a serial TNC
};

// A source, read from its address text.
struct ReceiverAddress {
  SourceKind Kind = SourceKind::KissTcp;
  // TCP: the host to connect to (a name, or an address; IPv6 without brackets).
  // UDP: the address of this machine to bind (numbers only).
  std::string Host;
  std::uint16_t Port = 0;
  std::string Device;  // serial: the full path of the device
  unsigned Baud = 0;   // serial: bits per second

  bool operator==(const ReceiverAddress&) const = default;
};

// The port a KISS TCP address without one connects to: the common software modems'.
inline constexpr std::uint16_t DefaultKissPort = 8001;
// The baud rate of a serial address without one: what TNCs are set to out of the box.
inline constexpr unsigned DefaultBaud = 9600;
// What a UDP address without an address binds: this machine only, never every interface.
inline constexpr std::string_view DefaultUdpBind = "127.0.0.1";

// An address text read, or why it is not one.
struct [[nodiscard]] AddressReading {
  std::optional<ReceiverAddress> Address;
  std::string Error;  // for the operator: what is wrong and what is expected; empty when read
};

// Reads one of
//   kiss+tcp://host[:port]            (port 8001 when left out)
//   tcp://host:port
//   udp://port  or  udp://address:port  (bound to 127.0.0.1 unless an address is given)
//   kiss+serial:/dev/ttyUSB0[?baud=9600]
// where host is a name or an address, and an IPv6 address goes in brackets ([::1]). The
// kind's letters may be in any case. Anything else is refused with a reason.
AddressReading ReadReceiverAddress(std::string_view text);

// The address as ReadReceiverAddress reads it back, with every default written out
// ("kiss+tcp://example.org:8001"): how status texts name a source.
std::string AddressText(const ReceiverAddress& address);

}  // namespace teska::receiver
