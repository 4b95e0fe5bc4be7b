// SPDX-License-Identifier: GPL-3.0-or-later
#include "forward/forward_settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace teska::forward {
namespace {

// A row: the URL, whether CheckServerAddress should accept it, and a word the refusal must
// contain. Mentions is empty for accepted rows and is not checked for them.
struct AddressCase {
  const char* Name;
  const char* Url;
  bool Accepted;
  const char* Mentions;  // a word the refusal must carry
};

TEST(CheckServerAddress, TakesHttpsAnywhereAndPlainHttpOnlyOnThisMachine) {
  const AddressCase cases[] = {
      {"https to any host", "https://db.example.org/api/telemetry/", true, ""},
      {"https in capitals", "HTTPS://DB.Example.ORG/api/telemetry/", true, ""},
      {"the preset", "https://db.satnogs.org/api/telemetry/", true, ""},
      {"http to 127.0.0.1 with a port", "http://127.0.0.1:8080/api/telemetry/", true, ""},
      {"http anywhere in 127/8", "http://127.45.6.7/api/", true, ""},
      {"http to localhost", "http://localhost:5000/api/telemetry/", true, ""},
      {"http to LOCALHOST", "http://LOCALHOST/", true, ""},
      {"http to [::1]", "http://[::1]:5000/api/telemetry/", true, ""},
      {"http to another host", "http://db.example.org/api/telemetry/", false, "loopback"},
      {"http to a LAN address", "http://192.168.1.10/api/", false, "loopback"},
      {"http just outside 127/8", "http://128.0.0.1/", false, "loopback"},
      {"http to a name starting like the loopback", "http://127.0.0.1.example.org/", false, "loopback"},
      {"http to a name starting with localhost", "http://localhost.example.org/", false, "loopback"},
      {"http to another IPv6 host", "http://[::2]/", false, "loopback"},
      {"http to the any address", "http://0.0.0.0:8080/", false, "loopback"},
      {"a loopback user name before another host", "http://127.0.0.1@db.example.org/", false, "loopback"},
      {"another scheme", "ftp://127.0.0.1/", false, "https://"},
      {"a file", "file:///etc/passwd", false, "https://"},
      {"no scheme", "db.example.org/api/telemetry/", false, "https://"},
      {"empty", "", false, "No server address"},
      {"no host", "https://", false, "https://"},
      {"a blank inside", "https://db.example .org/", false, "not a valid address"},
  };
  // Every row runs even after a failure, and SCOPED_TRACE attaches the row's description to each
  // failure.
  for (const AddressCase& row : cases) {
    SCOPED_TRACE(row.Name);
    const std::optional<std::string> refusal = CheckServerAddress(row.Url);
    // An accepted address returns no value and a refused one returns a message, so acceptance is
    // the absence of a value.
    EXPECT_EQ(!refusal.has_value(), row.Accepted) << refusal.value_or("accepted");
    if (refusal) {
      EXPECT_NE(refusal->find(row.Mentions), std::string::npos) << *refusal;
    }
  }
}

// IsLoopbackServer must read the host as the address check does. Both schemes count, the part
// before "@" is not the host, and text that is not an address, or is empty, is not loopback.
TEST(IsLoopbackServer, ReadsTheHostAsTheAddressCheckDoes) {
  for (const char* url :
       {"http://127.0.0.1:8080/", "https://127.9.9.9/", "http://localhost/", "http://[::1]:1/"}) {
    EXPECT_TRUE(IsLoopbackServer(url)) << url;
  }
  for (const char* url : {"https://db.example.org/", "http://127.0.0.1@db.example.org/",
                          "http://127.0.0.1.example.org/", "not an address", ""}) {
    EXPECT_FALSE(IsLoopbackServer(url)) << url;
  }
}

// The default must itself pass the check; a false optional means it was accepted.
TEST(DefaultServer, IsAnHttpsAddressTheCheckTakes) {
  EXPECT_EQ(DefaultServer(), "https://db.satnogs.org/api/telemetry/");
  EXPECT_FALSE(CheckServerAddress(DefaultServer()));
}

// Builds settings that pass every check. Each row then changes one field, so the message it
// expects can only come from that field.
ForwardSettings Complete() {
  ForwardSettings settings;
  settings.Server = "https://db.example.org/api/telemetry/";
  settings.Norad = 99999;
  settings.Callsign = "OK1ABC/P";
  settings.Latitude = 50.08804;
  settings.Longitude = 14.42076;
  return settings;
}

// Change edits a copy of Complete(), and Mentions is the word the message must carry.
struct SettingsCase {
  const char* Name;
  std::function<void(ForwardSettings&)> Change;
  const char* Mentions;  // empty when the settings are complete
};

// Zero latitude or zero longitude alone is a valid place; only both at zero is refused as the
// location. NORAD must be above zero and the callsign must not be blank after whitespace. Latitude
// must lie in -90..90 and longitude in -180..180, with NaN and infinity refused.
TEST(WhyNothingIsSent, NamesWhatIsMissingOrWrong) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const SettingsCase cases[] = {
      {"complete", [](ForwardSettings&) {}, ""},
      {"on the equator", [](ForwardSettings& s) { s.Latitude = 0; }, ""},
      {"on the prime meridian", [](ForwardSettings& s) { s.Longitude = 0; }, ""},
      {"at the south pole, date line", [](ForwardSettings& s) { s.Latitude = -90, s.Longitude = -180; }, ""},
      {"no NORAD number", [](ForwardSettings& s) { s.Norad = 0; }, "NORAD"},
      {"a negative NORAD number", [](ForwardSettings& s) { s.Norad = -5; }, "NORAD"},
      {"no callsign", [](ForwardSettings& s) { s.Callsign.clear(); }, "callsign"},
      {"a blank callsign", [](ForwardSettings& s) { s.Callsign = " \t "; }, "callsign"},
      {"location 0, 0", [](ForwardSettings& s) { s.Latitude = 0, s.Longitude = 0; }, "location"},
      {"latitude past the pole", [](ForwardSettings& s) { s.Latitude = 90.5; }, "latitude"},
      {"latitude below the south pole", [](ForwardSettings& s) { s.Latitude = -91; }, "latitude"},
      {"latitude not a number", [nan](ForwardSettings& s) { s.Latitude = nan; }, "latitude"},
      {"longitude past the date line", [](ForwardSettings& s) { s.Longitude = 180.1; }, "longitude"},
      {"longitude infinite", [](ForwardSettings& s) { s.Longitude = -INFINITY; }, "longitude"},
      {"no server", [](ForwardSettings& s) { s.Server.clear(); }, "No server address"},
      {"plain http elsewhere", [](ForwardSettings& s) { s.Server = "http://db.example.org/"; }, "loopback"},
  };
  for (const SettingsCase& row : cases) {
    SCOPED_TRACE(row.Name);
    // A fresh copy for each row keeps one row's change from leaking into the next.
    ForwardSettings settings = Complete();
    row.Change(settings);
    const std::optional<std::string> why = WhyNothingIsSent(settings);
    if (std::string(row.Mentions).empty()) {
      EXPECT_FALSE(why) << *why;
    } else {
      // ASSERT ends the row here, so the find calls below never dereference an empty optional.
      ASSERT_TRUE(why);
      EXPECT_NE(why->find(row.Mentions), std::string::npos) << *why;
      // Matching "othing is sent" without its first letter lets the phrase start a sentence or sit
      // mid-sentence.
      EXPECT_NE(why->find("othing is sent"), std::string::npos) << *why;
    }
  }
}

}  // namespace
}  // namespace teska::forward
