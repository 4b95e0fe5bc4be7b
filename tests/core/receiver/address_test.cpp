// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "core/receiver/receiver_address.h"

namespace teska::receiver {
namespace {

// One accepted address: the text given, the ReceiverAddress it must parse to, and its canonical
// text. TCP and UDP rows fill Expected positionally as kind, host and port, and leave the last two
// members empty or zero. Serial rows leave host and port empty and set the device path and baud.
struct AddressCase {
  const char* Name;
  std::string Text;
  ReceiverAddress Expected;
  std::string Canonical;  // how AddressText writes it back
};

// gtest finds this overload when it prints a parameter, so failure messages show only the row's
// name rather than every member.
void PrintTo(const AddressCase& row, std::ostream* out) {
  *out << row.Name;
}

class ReadsAnAddress : public ::testing::TestWithParam<AddressCase> {};

TEST_P(ReadsAnAddress, AsTheSourceItNamesAndWritesItBackWithItsDefaults) {
  const AddressReading reading = ReadReceiverAddress(GetParam().Text);
  // This is an assertion, not an expectation, because the lines after it dereference Address;
  // streaming Error shows the parser's reason for refusing.
  ASSERT_TRUE(reading.Address) << reading.Error;
  EXPECT_EQ(*reading.Address, GetParam().Expected);
  EXPECT_TRUE(reading.Error.empty());
  EXPECT_EQ(AddressText(*reading.Address), GetParam().Canonical);
  // The canonical text must itself be accepted, so whatever AddressText writes can be given back
  // to ReadReceiverAddress.
  const AddressReading again = ReadReceiverAddress(GetParam().Canonical);
  ASSERT_TRUE(again.Address) << again.Error;
  EXPECT_EQ(*again.Address, GetParam().Expected);
}

using K = SourceKind;

// The rows fix the defaults and forms. A KISS TCP address without a port takes 8001, and a serial
// one without a baud takes 9600. A UDP address given as a port alone binds 127.0.0.1. IPv6 hosts
// are stored without brackets but written with them. The kind is matched in any case and written
// in lower case. The final lambda names each instance after the row's Name, so every Name must be
// unique and a valid test name.
INSTANTIATE_TEST_SUITE_P(
    Addresses, ReadsAnAddress,
    ::testing::Values(
        AddressCase{"KissTcpWithPort",
                    "kiss+tcp://modem.local:8100",
                    {K::KissTcp, "modem.local", 8100, {}, 0},
                    "kiss+tcp://modem.local:8100"},
        AddressCase{"KissTcpTakesTheModemsPort",
                    "kiss+tcp://localhost",
                    {K::KissTcp, "localhost", 8001, {}, 0},
                    "kiss+tcp://localhost:8001"},
        AddressCase{"KissTcpIpv4",
                    "kiss+tcp://192.0.2.7:8001",
                    {K::KissTcp, "192.0.2.7", 8001, {}, 0},
                    "kiss+tcp://192.0.2.7:8001"},
        AddressCase{"KissTcpIpv6InBrackets",
                    "kiss+tcp://[2001:db8::1]:8100",
                    {K::KissTcp, "2001:db8::1", 8100, {}, 0},
                    "kiss+tcp://[2001:db8::1]:8100"},
        AddressCase{"KissTcpIpv6WithoutPort",
                    "kiss+tcp://[::1]",
                    {K::KissTcp, "::1", 8001, {}, 0},
                    "kiss+tcp://[::1]:8001"},
        AddressCase{
            "KindInCapitals", "KISS+TCP://host:1", {K::KissTcp, "host", 1, {}, 0}, "kiss+tcp://host:1"},
        AddressCase{"TextTcp",
                    "tcp://decoder.example.org:4000",
                    {K::TextTcp, "decoder.example.org", 4000, {}, 0},
                    "tcp://decoder.example.org:4000"},
        AddressCase{"HighestPort", "tcp://h:65535", {K::TextTcp, "h", 65535, {}, 0}, "tcp://h:65535"},
        AddressCase{"UdpPortAloneIsTheLoopbackOnly",
                    "udp://7355",
                    {K::TextUdp, "127.0.0.1", 7355, {}, 0},
                    "udp://127.0.0.1:7355"},
        AddressCase{"UdpOnAGivenAddress",
                    "udp://0.0.0.0:7355",
                    {K::TextUdp, "0.0.0.0", 7355, {}, 0},
                    "udp://0.0.0.0:7355"},
        AddressCase{
            "UdpOnIpv6Loopback", "udp://[::1]:7355", {K::TextUdp, "::1", 7355, {}, 0}, "udp://[::1]:7355"},
        AddressCase{"SerialWithBaud",
                    "kiss+serial:/dev/ttyUSB0?baud=9600",
                    {K::KissSerial, {}, 0, "/dev/ttyUSB0", 9600},
                    "kiss+serial:/dev/ttyUSB0?baud=9600"},
        AddressCase{"SerialFast",
                    "kiss+serial:/dev/serial/by-id/usb-TNC?baud=115200",
                    {K::KissSerial, {}, 0, "/dev/serial/by-id/usb-TNC", 115200},
                    "kiss+serial:/dev/serial/by-id/usb-TNC?baud=115200"},
        AddressCase{"SerialTakesTheTncsBaud",
                    "kiss+serial:/dev/ttyS1",
                    {K::KissSerial, {}, 0, "/dev/ttyS1", 9600},
                    "kiss+serial:/dev/ttyS1?baud=9600"}),
    [](const auto& row) { return std::string(row.param.Name); });

// One refused text, and a piece of text that the error message must contain.
struct RefusedCase {
  const char* Name;
  std::string Text;
  std::string Named;  // what the error must name for the operator to find the fault
};

void PrintTo(const RefusedCase& row, std::ostream* out) {
  *out << row.Name;
}

class RefusesAnAddress : public ::testing::TestWithParam<RefusedCase> {};

// Only a substring of Error is checked, so the wording around the named part may change. The
// address must be absent.
TEST_P(RefusesAnAddress, WithAReasonThatNamesTheFault) {
  const AddressReading reading = ReadReceiverAddress(GetParam().Text);
  EXPECT_FALSE(reading.Address);
  EXPECT_NE(reading.Error.find(GetParam().Named), std::string::npos) << reading.Error;
}

// The rows show the limits. Ports run from 1 to 65535, written as digits alone with nothing after
// them. IPv6 hosts need brackets, and what sits inside must be an IPv6 address. A host may not
// hold "@" or a blank. UDP needs a numeric address and a port. A serial device must be a full
// path, and baud must be one of a fixed set, which the error for an empty baud lists. Any setting
// other than baud is refused.
INSTANTIATE_TEST_SUITE_P(
    Addresses, RefusesAnAddress,
    ::testing::Values(
        RefusedCase{"Empty", "", "kiss+tcp://host:port"},
        RefusedCase{"UnknownKind", "http://host:80", "\"http://host:80\" is not a receiver address"},
        RefusedCase{"NoKind", "localhost:8001", "expected kiss+tcp://"},
        RefusedCase{"KissWithoutTcp", "kiss://host:8001", "kiss+serial:"},
        RefusedCase{"TextTcpWithoutPort", "tcp://host", "a port is needed"},
        RefusedCase{"NoHost", "kiss+tcp://:8001", "no host"},
        RefusedCase{"NothingAfterTheColon", "tcp://host:", "no port"},
        RefusedCase{"PortZero", "tcp://host:0", "\"0\" is not a number from 1 to 65535"},
        RefusedCase{"PortTooHigh", "tcp://host:65536", "\"65536\""},
        RefusedCase{"PortWithLetters", "tcp://host:80a", "\"80a\""},
        RefusedCase{"PortNegative", "tcp://host:-1", "\"-1\""},
        RefusedCase{"APathAfterThePort", "tcp://host:8001/kiss", "\"8001/kiss\""},
        RefusedCase{"Ipv6WithoutBrackets", "tcp://::1:8001", "in brackets"},
        RefusedCase{"UnclosedBracket", "tcp://[::1:8001", "no \"]\""},
        RefusedCase{"NotIpv6InBrackets", "tcp://[host]:8001", "\"host\" is not a host"},
        RefusedCase{"SomethingAfterTheBracket", "tcp://[::1]x:8001", "\"x:8001\""},
        RefusedCase{"CredentialsInTheHost", "tcp://user@host:8001", "\"user@host\""},
        RefusedCase{"BlankInTheHost", "tcp://my host:8001", "\"my host\""},
        RefusedCase{"UdpWithoutPort", "udp://127.0.0.1", "a port is needed"},
        RefusedCase{"UdpOnAName", "udp://localhost:8001", "\"localhost\" is not an address"},
        RefusedCase{"UdpPortTooHigh", "udp://70000", "\"70000\""},
        RefusedCase{"SerialWithoutDevice", "kiss+serial:", "no device"},
        RefusedCase{"SerialRelativeDevice", "kiss+serial:ttyUSB0", "\"ttyUSB0\" is not a full path"},
        RefusedCase{"SerialOddBaud", "kiss+serial:/dev/ttyUSB0?baud=9601", "\"9601\""},
        RefusedCase{"SerialBaudNotANumber", "kiss+serial:/dev/ttyUSB0?baud=fast", "\"fast\""},
        RefusedCase{"SerialEmptyBaud", "kiss+serial:/dev/ttyUSB0?baud=", "1200, 2400"},
        RefusedCase{"SerialOtherSetting", "kiss+serial:/dev/ttyUSB0?parity=even", "\"parity=even\""}),
    [](const auto& row) { return std::string(row.param.Name); });

}  // namespace
}  // namespace teska::receiver
