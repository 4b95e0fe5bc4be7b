// SPDX-License-Identifier: GPL-3.0-or-later
// Why a source could not be opened or stopped delivering: what was being done, and the reason.
#pragma once

#include <optional>
#include <string>
#include <system_error>
#include <type_traits>

#include "core/descriptor.h"

namespace teska::receiver {

// Reasons of our own, for ends that have no errno.
enum class ReceiverError {
  ClosedByPeer = 1,  // the other end closed the connection
  DeviceHungUp,      // the serial device went away or hung up
  NoAddress,         // a host name that stands for no address this machine can reach
};

const std::error_category& ReceiverErrorCategory();
std::error_code make_error_code(ReceiverError error);

// The reasons a host name lookup fails with (getaddrinfo's EAI_ codes), with the C
// library's texts: "Name or service not known".
const std::error_category& LookupErrorCategory();

// An attempt that failed. Code is an errno value in std::generic_category(), a
// ReceiverError or a lookup code; tests compare codes, never message texts.
struct SourceFailure {
  std::string What;  // "connecting to 127.0.0.1 port 8001", "opening /dev/ttyUSB0"
  std::error_code Code;

  // "<what>: <reason>", for a status line or standard error.
  std::string Message() const { return What + ": " + Code.message(); }
  bool operator==(const SourceFailure&) const = default;
};

// The failure for errno value error while doing what.
SourceFailure SourceFailureFromErrno(std::string what, int error);

// A source opened, or why it could not be.
struct [[nodiscard]] OpenedSource {
  Descriptor File;  // non-blocking; holds none when Failure is set
  std::optional<SourceFailure> Failure;
  // What the descriptor is connected to or bound at, for failures while reading it:
  // "127.0.0.1 port 8001", "/dev/ttyUSB0".
  std::string Peer;
};

}  // namespace teska::receiver

template <>
struct std::is_error_code_enum<teska::receiver::ReceiverError> : std::true_type {};
