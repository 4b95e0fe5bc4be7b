// SPDX-License-Identifier: GPL-3.0-or-later
#include "forward/http_poster.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>

#include "loopback_http_server.h"
#include "self_signed_tls_server.h"

namespace teska::forward {
namespace {

using Kind = PostAnswer::Kind;
using teska::testing::LoopbackHttpServer;
using teska::testing::Reply;
using teska::testing::ScriptedReply;
using namespace std::chrono_literals;

// A url-encoded form body, where "%2F" is an encoded slash; the tests only need it to arrive byte
// for byte.
const std::string kBody = "noradID=99999&source=OK1ABC%2FP&frame=53595354";

// One POST reaches the server with the URL's path, the body unchanged, the form content type and a
// user agent of program name and version. Header names are looked up in lower case. Without a
// token there is no Authorization header, and no Expect header is ever sent.
TEST(HttpPoster, PostsTheFormWithItsHeadersAndNoTokenUnlessGiven) {
  const LoopbackHttpServer server(Reply(200, "OK", "OK"));
  HttpPoster poster;
  const PostAnswer answer = poster.Post(server.Url(), kBody, std::nullopt);
  EXPECT_EQ(answer.Outcome, Kind::Sent);
  EXPECT_EQ(answer.Status, 200);
  EXPECT_EQ(answer.Detail, "OK");

  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Method, "POST");
  EXPECT_EQ(requests[0].Path, "/api/telemetry/");
  EXPECT_EQ(requests[0].Body, kBody);
  EXPECT_EQ(requests[0].Headers.at("content-type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(requests[0].Headers.at("user-agent"), std::string("teska-decoder/") + TESKA_VERSION);
  EXPECT_EQ(requests[0].Headers.count("authorization"), 0u);
  EXPECT_EQ(requests[0].Headers.count("expect"), 0u);
}

// A given token travels as "Bearer " followed by the token. An empty reply body gives an empty
// Detail.
TEST(HttpPoster, SendsTheBearerTokenWhenGiven) {
  const LoopbackHttpServer server(Reply(201, "Created"));
  HttpPoster poster;
  const PostAnswer answer = poster.Post(server.Url(), kBody, std::string("s3cr3t-T0ken"));
  EXPECT_EQ(answer.Outcome, Kind::Sent);
  EXPECT_EQ(answer.Status, 201);
  EXPECT_EQ(answer.Detail, "");
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Headers.at("authorization"), "Bearer s3cr3t-T0ken");
}

// Outcome is chosen by status. 200 and 201 give Sent. 400 and 422 give Rejected. 401 and 403 give
// StopQueue naming the token, while 404 and 405 give StopQueue naming the address. 408, 429, 500
// and 503 give Retry. Detail keeps the server's body, so its reason reaches the operator.
TEST(HttpPoster, JudgesEachAnswerByItsStatusAndKeepsItsBody) {
  const struct {
    int Status;
    const char* Reason;
    const char* Body;
    Kind Expected;
    const char* Mentions;
  } cases[] = {
      {200, "OK", "OK", Kind::Sent, "OK"},
      {201, "Created", "", Kind::Sent, ""},
      {400, "Bad Request", "frame is not hexadecimal", Kind::Rejected, "frame is not hexadecimal"},
      {422, "Unprocessable", "unknown satellite", Kind::Rejected, "unknown satellite"},
      {401, "Unauthorized", "", Kind::StopQueue, "token"},
      {403, "Forbidden", "no", Kind::StopQueue, "token"},
      {404, "Not Found", "", Kind::StopQueue, "address"},
      {405, "Method Not Allowed", "", Kind::StopQueue, "address"},
      {408, "Request Timeout", "", Kind::Retry, ""},
      {429, "Too Many Requests", "slow down", Kind::Retry, "slow down"},
      {500, "Internal Server Error", "database down", Kind::Retry, "database down"},
      {503, "Service Unavailable", "", Kind::Retry, ""},
  };
  // One poster is reused with a fresh server for each row, so nothing from an earlier answer may
  // change a later one.
  HttpPoster poster;
  for (const auto& row : cases) {
    SCOPED_TRACE(row.Status);
    const LoopbackHttpServer server(Reply(row.Status, row.Reason, row.Body));
    const PostAnswer answer = poster.Post(server.Url(), kBody, std::nullopt);
    EXPECT_EQ(answer.Outcome, row.Expected);
    EXPECT_EQ(answer.Status, row.Status);
    // An empty Mentions is found in any Detail, so those rows check only outcome and status.
    EXPECT_NE(answer.Detail.find(row.Mentions), std::string::npos) << answer.Detail;
    EXPECT_EQ(server.Requests().size(), 1u);
  }
}

// The server keeps the connection open without answering. With a 300 ms limit the poster gives up
// and reports Retry with status 0, since no status line arrived, and names the limit in
// milliseconds.
TEST(HttpPoster, GivesUpOnAServerSilentPastTheLimit) {
  ScriptedReply silent;
  silent.What = ScriptedReply::Kind::HoldUntilClosed;
  const LoopbackHttpServer server(silent);
  HttpPoster poster(PostLimits{300ms, 64 * 1024});
  const PostAnswer answer = poster.Post(server.Url(), kBody, std::nullopt);
  EXPECT_EQ(answer.Outcome, Kind::Retry);
  EXPECT_EQ(answer.Status, 0);
  EXPECT_EQ(answer.Detail, "timed out after 300 ms");
}

// A whole number of seconds is named in seconds: a 1 s limit gives "1 s", not "1000 ms".
TEST(HttpPoster, NamesTheTimeLimitInSecondsWhenWhole) {
  ScriptedReply silent;
  silent.What = ScriptedReply::Kind::HoldUntilClosed;
  const LoopbackHttpServer server(silent);
  HttpPoster poster(PostLimits{1s, 64 * 1024});
  EXPECT_EQ(poster.Post(server.Url(), kBody, std::nullopt).Detail, "timed out after 1 s");
}

// A connection closed without an answer gives Retry with Detail starting "connection dropped". The
// server saw exactly one request, so Post does not retry on its own.
TEST(HttpPoster, RetriesAfterADroppedConnection) {
  ScriptedReply drop;
  drop.What = ScriptedReply::Kind::DropConnection;
  const LoopbackHttpServer server(drop);
  HttpPoster poster;
  const PostAnswer answer = poster.Post(server.Url(), kBody, std::nullopt);
  EXPECT_EQ(answer.Outcome, Kind::Retry);
  EXPECT_EQ(answer.Detail.rfind("connection dropped", 0), 0u) << answer.Detail;
  EXPECT_EQ(server.Requests().size(), 1u);
}

TEST(HttpPoster, RetriesAfterAnAnswerCutShort) {
  ScriptedReply cut;
  // The header promises 100 body bytes, but only 2 follow before the close. A short body counts as
  // a dropped connection, not as a 200.
  cut.Raw = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\nOK";
  const LoopbackHttpServer server(cut);
  HttpPoster poster;
  const PostAnswer answer = poster.Post(server.Url(), kBody, std::nullopt);
  EXPECT_EQ(answer.Outcome, Kind::Retry);
  EXPECT_EQ(answer.Detail.rfind("connection dropped", 0), 0u) << answer.Detail;
}

// A 302 is not followed. Only one request reaches the server, and the outcome is Retry with status
// 302 kept and the Location target named in Detail.
TEST(HttpPoster, FollowsNoRedirectAndNamesItsTarget) {
  const LoopbackHttpServer server(
      Reply(302, "Found", "moved", "Location: https://elsewhere.example.org/api/telemetry/\r\n"));
  HttpPoster poster;
  const PostAnswer answer = poster.Post(server.Url(), kBody, std::nullopt);
  EXPECT_EQ(answer.Outcome, Kind::Retry);
  EXPECT_EQ(answer.Status, 302);
  EXPECT_EQ(answer.Detail,
            "redirect (status 302) to https://elsewhere.example.org/api/telemetry/ not followed");
  EXPECT_EQ(server.Requests().size(), 1u);
}

// The server streams 8 MiB of body, but Detail stays within 64 KiB. The outcome is Retry despite
// the 200 status, and Detail starts with a note followed by the body's first bytes.
TEST(HttpPoster, ReadsAtMostTheLimitOfAnEnormousAnswerAndRetries) {
  ScriptedReply enormous;
  enormous.What = ScriptedReply::Kind::EndlessBody;
  enormous.EndlessBytes = 8 * 1024 * 1024;
  const LoopbackHttpServer server(enormous);
  HttpPoster poster;
  const PostAnswer answer = poster.Post(server.Url(), kBody, std::nullopt);
  EXPECT_EQ(answer.Outcome, Kind::Retry);
  EXPECT_EQ(answer.Status, 200);
  EXPECT_LE(answer.Detail.size(), 64u * 1024);
  EXPECT_EQ(answer.Detail.rfind("answer longer than 64 KiB, cut: xxx", 0), 0u) << answer.Detail.substr(0, 80);
}

TEST(HttpPoster, NamesATlsFailure) {
  // A plain HTTP answer where the TLS handshake was expected.
  ScriptedReply plain = Reply(400, "Bad Request", "not TLS");
  // RawOnFirstBytes has the server send the plain HTTP reply as soon as bytes arrive, so the
  // client's TLS greeting meets plain text. Status stays 0 because no answer was read over TLS.
  plain.What = ScriptedReply::Kind::RawOnFirstBytes;
  const LoopbackHttpServer server(plain);
  HttpPoster poster;
  // Putting an https scheme on the plain server's port forces a TLS handshake that cannot succeed.
  const std::string url = "https://127.0.0.1:" + std::to_string(server.Port()) + "/api/telemetry/";
  const PostAnswer answer = poster.Post(url, kBody, std::nullopt);
  EXPECT_EQ(answer.Outcome, Kind::Retry);
  EXPECT_EQ(answer.Status, 0);
  EXPECT_EQ(answer.Detail.rfind("TLS: ", 0), 0u) << answer.Detail;
}

// A self-signed certificate must fail verification, so the server counts zero completed handshakes
// and Detail names the certificate.
TEST(HttpPoster, RefusesAServerWhoseCertificateNobodyVouchesFor) {
  const teska::testing::SelfSignedTlsServer server;
  HttpPoster poster;
  const PostAnswer answer = poster.Post(server.Url(), kBody, std::nullopt);
  EXPECT_EQ(answer.Outcome, Kind::Retry);
  EXPECT_EQ(answer.Status, 0);
  EXPECT_EQ(answer.Detail.rfind("TLS: ", 0), 0u) << answer.Detail;
  EXPECT_NE(answer.Detail.find("certificate"), std::string::npos) << answer.Detail;
  EXPECT_EQ(server.Handshakes(), 0);
}

// A loopback port nothing listens on: bound, then let go.
int FreePort() {
  // Port 0 in the zeroed address lets the system pick a free loopback port, which getsockname
  // reads back. After close nothing listens there.
  const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  EXPECT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  EXPECT_EQ(::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length), 0);
  ::close(probe);
  return ntohs(address.sin_port);
}

// A refused connection gives Retry with status 0 and Detail starting "no connection".
TEST(HttpPoster, RetriesWhenNoServerListens) {
  HttpPoster poster;
  const PostAnswer answer =
      poster.Post("http://127.0.0.1:" + std::to_string(FreePort()) + "/api/telemetry/", kBody, std::nullopt);
  EXPECT_EQ(answer.Outcome, Kind::Retry);
  EXPECT_EQ(answer.Status, 0);
  EXPECT_EQ(answer.Detail.rfind("no connection", 0), 0u) << answer.Detail;
}

// These refusals happen before any connection. The any address, and the same host behind a
// loopback user name, give StopQueue naming "loopback". A token holding CR LF, which would add a
// header line, gives StopQueue naming "token". The live server records no request at all.
TEST(HttpPoster, MakesNoRequestToARefusedAddressOrWithABrokenToken) {
  const LoopbackHttpServer server(Reply(200, "OK", "OK"));
  const std::string port = std::to_string(server.Port());
  HttpPoster poster;
  // Connecting to the any address reaches this machine: only the address check keeps it out.
  for (const std::string& url : {"http://0.0.0.0:" + port + "/api/telemetry/",
                                 "http://127.0.0.1@0.0.0.0:" + port + "/api/telemetry/"}) {
    SCOPED_TRACE(url);
    const PostAnswer answer = poster.Post(url, kBody, std::nullopt);
    EXPECT_EQ(answer.Outcome, Kind::StopQueue);
    EXPECT_NE(answer.Detail.find("loopback"), std::string::npos) << answer.Detail;
  }
  const PostAnswer broken = poster.Post(server.Url(), kBody, std::string("abc\r\nX-Injected: 1"));
  EXPECT_EQ(broken.Outcome, Kind::StopQueue);
  EXPECT_NE(broken.Detail.find("token"), std::string::npos) << broken.Detail;
  EXPECT_TRUE(server.Requests().empty());
}

// Sets an environment variable for as long as it lives, and restores it after.
class EnvironmentVariable {
 public:
  // The previous value is copied before setenv replaces it. This helper can only set a variable,
  // possibly to an empty string, never unset it for the scope.
  EnvironmentVariable(const char* name, const std::string& value) : name_(name) {
    if (const char* previous = std::getenv(name)) previous_ = previous;
    ::setenv(name, value.c_str(), 1);
  }
  ~EnvironmentVariable() {
    if (previous_) {
      ::setenv(name_, previous_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  EnvironmentVariable(const EnvironmentVariable&) = delete;
  EnvironmentVariable& operator=(const EnvironmentVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> previous_;
};

// Both proxy variables point at a local server that answers 502, and no_proxy is empty. The
// request can reach the loopback relay only if the poster goes direct, and the proxy must record
// nothing.
TEST(HttpPoster, ReachesARelayOnThisMachineDirectlyWhateverProxyTheEnvironmentNames) {
  const LoopbackHttpServer relay(Reply(200, "OK", "OK"));
  const LoopbackHttpServer proxy(Reply(502, "Bad Gateway", "proxy"));
  const EnvironmentVariable http("http_proxy", proxy.Url("/"));
  const EnvironmentVariable all("ALL_PROXY", proxy.Url("/"));
  const EnvironmentVariable none("no_proxy", "");
  HttpPoster poster;
  const PostAnswer answer = poster.Post(relay.Url(), kBody, std::nullopt);
  EXPECT_EQ(answer.Outcome, Kind::Sent) << answer.Detail;
  EXPECT_EQ(relay.Requests().size(), 1u);
  EXPECT_TRUE(proxy.Requests().empty());
}

// The user agent is "teska-decoder/" followed by the build's version, the same value the POST test
// above expects in its header.
TEST(UserAgent, NamesTheProgramAndItsVersion) {
  EXPECT_EQ(ProgramVersion(), TESKA_VERSION);
  EXPECT_EQ(UserAgent(), "teska-decoder/" + ProgramVersion());
}

}  // namespace
}  // namespace teska::forward
