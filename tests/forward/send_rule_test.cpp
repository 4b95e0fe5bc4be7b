// SPDX-License-Identifier: GPL-3.0-or-later
#include "forward/send_rule.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace teska::forward {
namespace {

using Kind = PostAnswer::Kind;
using namespace std::chrono_literals;

// 2xx is Sent. 4xx is Rejected, except 401, 403, 404 and 405, which stop the queue, and 408 and
// 429, which retry. Redirects, 5xx, 1xx, 0 and out-of-range codes such as 600 are all retried.
TEST(KindOfStatus, FollowsTheSendRule) {
  const struct {
    long Status;
    Kind Expected;
  } cases[] = {
      {200, Kind::Sent},      {201, Kind::Sent},      {204, Kind::Sent},      {299, Kind::Sent},
      {400, Kind::Rejected},  {402, Kind::Rejected},  {409, Kind::Rejected},  {413, Kind::Rejected},
      {422, Kind::Rejected},  {499, Kind::Rejected},  {401, Kind::StopQueue}, {403, Kind::StopQueue},
      {404, Kind::StopQueue}, {405, Kind::StopQueue}, {408, Kind::Retry},     {429, Kind::Retry},
      {500, Kind::Retry},     {502, Kind::Retry},     {503, Kind::Retry},     {599, Kind::Retry},
      {301, Kind::Retry},     {302, Kind::Retry},     {307, Kind::Retry},     {308, Kind::Retry},
      {0, Kind::Retry},       {100, Kind::Retry},     {199, Kind::Retry},     {600, Kind::Retry},
  };
  for (const auto& row : cases) {
    // The streamed status names the row that failed.
    EXPECT_EQ(KindOfStatus(row.Status), row.Expected) << "status " << row.Status;
  }
}

// 401 and 403 must name the token and the status number. 404 and 405 must name the address, and
// any status that does not stop the queue gets no reason.
TEST(StopQueueReason, NamesAWrongTokenOrAWrongAddress) {
  for (const long status : {401L, 403L}) {
    const auto reason = StopQueueReason(status);
    ASSERT_TRUE(reason);
    EXPECT_NE(reason->find("token"), std::string::npos) << *reason;
    EXPECT_NE(reason->find(std::to_string(status)), std::string::npos) << *reason;
  }
  for (const long status : {404L, 405L}) {
    const auto reason = StopQueueReason(status);
    ASSERT_TRUE(reason);
    EXPECT_NE(reason->find("address"), std::string::npos) << *reason;
  }
  for (const long status : {200L, 400L, 408L, 500L}) EXPECT_FALSE(StopQueueReason(status)) << status;
}

// Each row is 30 s times 2 to the power of failures minus 1, capped at 1800 s: 7 failures would
// give 1920 s and get 1800 s. Zero and negative counts floor at 30 s, and INT_MAX must reach the
// cap without overflowing.
TEST(RetryDelay, DoublesFromHalfAMinuteUpToHalfAnHour) {
  const struct {
    int Failures;
    std::chrono::seconds Expected;
  } cases[] = {
      {0, 30s},  {1, 30s},   {2, 60s},   {3, 120s},   {4, 240s},        {5, 480s},
      {6, 960s}, {7, 1800s}, {8, 1800s}, {64, 1800s}, {INT_MAX, 1800s}, {-3, 30s},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(RetryDelay(row.Failures), row.Expected) << row.Failures << " failures";
  }
}

TEST(RequestPacer, LetsTheFirstRequestGoAndSpacesTheNextHalfASecond) {
  RequestPacer pacer;
  // An arbitrary point on the clock; only differences from it matter.
  const RequestPacer::Clock::time_point start{1000s};
  EXPECT_EQ(pacer.WaitBefore(start), 0ms);
  pacer.Started(start);
  EXPECT_EQ(pacer.WaitBefore(start), 500ms);
  // 200 ms after the start leaves 500 - 200 = 300 ms to wait.
  EXPECT_EQ(pacer.WaitBefore(start + 200ms), 300ms);
  EXPECT_EQ(pacer.WaitBefore(start + 500ms), 0ms);
  EXPECT_EQ(pacer.WaitBefore(start + 1h), 0ms);
}

TEST(RequestPacer, NeverLetsThreeRequestsIntoOneSecond) {
  RequestPacer pacer;
  std::vector<RequestPacer::Clock::time_point> starts;
  RequestPacer::Clock::time_point now{5s};
  // A sender that asks again at once, or a little later, whenever it may.
  for (int request = 0; request < 40; ++request) {
    now += pacer.WaitBefore(now);
    pacer.Started(now);
    starts.push_back(now);
    // Extra delays of 0, 70, 140, 210 or 280 ms, so some requests ask at once and some ask between
    // slots.
    now += std::chrono::milliseconds(request % 3 == 0 ? 0 : 70 * (request % 5));
  }
  // Any two starts two apart must be at least a second apart, so no one-second window holds three
  // starts.
  for (std::size_t third = 2; third < starts.size(); ++third) {
    EXPECT_GE(starts[third] - starts[third - 2], 1s) << "request " << third;
  }
}

}  // namespace
}  // namespace teska::forward
