// SPDX-License-Identifier: GPL-3.0-or-later
// Leaks a block on purpose: run with the suppressions every test uses, LeakSanitizer must
// still report it, so that the suppressions can only ever hide leaks of system libraries.
#include <cstdlib>
#include <cstring>

namespace {

void* volatile kept = nullptr;

void LeakOnPurpose() {
  kept = std::malloc(4096);
  std::memset(kept, 1, 4096);
  kept = nullptr;  // the only reference is gone
}

}  // namespace

int main() {
  LeakOnPurpose();
  return 0;
}
