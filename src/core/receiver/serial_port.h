// SPDX-License-Identifier: GPL-3.0-or-later
// A serial TNC's port, opened raw at the baud rate the operator gave.
#pragma once

#include <termios.h>

#include <optional>
#include <span>
#include <string>

#include "core/receiver/source_failure.h"

namespace teska::receiver {

// The baud rates the serial port can be set to, lowest first.
std::span<const unsigned> OfferedBaudRates();

// The termios speed for baud; nullopt for a rate the port cannot be set to.
std::optional<speed_t> SerialSpeed(unsigned baud);

// Opens device for reading and writing without making it the process's controlling
// terminal and without waiting for a carrier, and sets it raw (8 bits, no parity, no
// flow control, no echo, no line editing: every byte as sent) at baud. The descriptor
// does not block. A failure names the device.
[[nodiscard]] OpenedSource OpenSerialPort(const std::string& device, unsigned baud);

}  // namespace teska::receiver
