// SPDX-License-Identifier: GPL-3.0-or-later
// Memory freed after a large pass, handed back to the system at once.
#pragma once

namespace teska {

// glibc keeps freed memory for later allocations, and after one large free it serves even
// large allocations from that pool, which then only shrinks when asked. A pass that went
// through buffers of many megabytes calls this where it lets them go, so that neither what
// the process holds afterwards nor its peak while it builds the next buffers counts them.
void GiveBackFreedMemory();

}  // namespace teska
