// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/receiver/source_failure.h"

#include <netdb.h>

namespace teska::receiver {
namespace {

// Gives the texts for ReceiverError values; a number outside the enumeration gets the fallback
// text.
class ReceiverErrorCategoryImpl : public std::error_category {
 public:
  const char* name() const noexcept override { return "teska-receiver"; }

  std::string message(int value) const override {
    switch (static_cast<ReceiverError>(value)) {
      case ReceiverError::ClosedByPeer:
        return "the other end closed the connection";
      case ReceiverError::DeviceHungUp:
        return "the device hung up";
      case ReceiverError::NoAddress:
        return "no address of this host can be reached from this machine";
    }
    return "unknown receiver error";
  }
};

class LookupErrorCategoryImpl : public std::error_category {
 public:
  const char* name() const noexcept override { return "teska-lookup"; }
  // The values are getaddrinfo's EAI_ codes, so gai_strerror gives the C library's text for each.
  std::string message(int value) const override { return ::gai_strerror(value); }
};

}  // namespace

// A function-local static gives one instance, and error_code compares categories by identity, so
// codes made at different times still match.
const std::error_category& ReceiverErrorCategory() {
  static const ReceiverErrorCategoryImpl category;
  return category;
}

std::error_code make_error_code(ReceiverError error) {
  return {static_cast<int>(error), ReceiverErrorCategory()};
}

const std::error_category& LookupErrorCategory() {
  static const LookupErrorCategoryImpl category;
  return category;
}

// errno values go into generic_category so they compare equal to std::errc constants.
SourceFailure SourceFailureFromErrno(std::string what, int error) {
  return {std::move(what), std::error_code(error, std::generic_category())};
}

}  // namespace teska::receiver
