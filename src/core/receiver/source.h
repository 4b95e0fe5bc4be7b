// SPDX-License-Identifier: GPL-3.0-or-later
// Opening what a receiver address names: a TCP connection, a bound UDP port or a serial port.
#pragma once

#include <chrono>

#include "core/receiver/receiver_address.h"
#include "core/receiver/source_failure.h"

namespace teska::receiver {

// How long one address of a host may take to answer a connection before the next is tried:
// a host that drops what is sent to it would otherwise hold an attempt for minutes.
inline constexpr std::chrono::seconds ConnectTimeout{10};

// TCP keepalive: a connection that stays silent this long is probed, every interval, and
// given up after this many probes go unanswered, so that a peer that lost its power or
// its network is noticed within a minute (20 s + 3 x 10 s).
inline constexpr int KeepaliveIdleSeconds = 20;
inline constexpr int KeepaliveIntervalSeconds = 10;
inline constexpr int KeepaliveProbes = 3;

// Opens the source, non-blocking: connects to a TCP host (each address it stands for in
// turn, keepalive on), binds a UDP port, or opens a serial port raw. Gives up, with
// Failure's Code std::errc::operation_canceled, as soon as stopFd becomes readable.
OpenedSource OpenSource(const ReceiverAddress& address, int stopFd);

}  // namespace teska::receiver
