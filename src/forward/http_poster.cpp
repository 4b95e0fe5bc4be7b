// SPDX-License-Identifier: GPL-3.0-or-later
#include "forward/http_poster.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <memory>
#include <stdexcept>

#include "forward/forward_settings.h"
#include "forward/send_rule.h"

namespace teska::forward {
namespace {

// curl_global_init is not thread-safe: a function-local static runs it exactly once, and
// before any handle is made.
void InitialiseCurlOnce() {
  // If curl_global_init fails, the exception leaves the static uninitialised, so each later
  // construction tries again and throws for as long as it keeps failing.
  static const bool ready = [] {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
      throw std::runtime_error("libcurl could not start");
    return true;
  }();
  (void)ready;
}

// Deleters that return an easy handle and a header list to libcurl when the request ends.
struct EasyFree {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct HeadersFree {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// The answer body as far as the limit; what comes after is not read.
struct BodySink {
  std::string Text;
  std::size_t Limit = 0;
  bool Overflowed = false;
};

// This is libcurl's write callback. Room is the limit less what is already kept, never below zero.
// With Limit 65536 and 65000 bytes kept, a chunk of 1000 appends 536 bytes and returns 536. Any
// return short of the chunk ends the transfer with CURLE_WRITE_ERROR.
std::size_t KeepBody(char* data, std::size_t size, std::size_t count, void* sink) {
  auto& body = *static_cast<BodySink*>(sink);
  const std::size_t length = size * count;
  const std::size_t room = body.Limit - std::min(body.Limit, body.Text.size());
  if (length <= room) {
    body.Text.append(data, length);
    return length;
  }
  body.Text.append(data, room);
  body.Overflowed = true;
  // Fewer bytes than offered stops the transfer: the rest of an enormous answer is never read.
  return room;
}

std::string Cut(std::string text, std::size_t limit) {
  if (text.size() > limit) text.resize(limit);
  return text;
}

// Whole seconds are written as seconds: 30000 ms gives "30 s", 1500 ms gives "1500 ms".
std::string Duration(std::chrono::milliseconds limit) {
  if (limit.count() % 1000 == 0) return std::to_string(limit.count() / 1000) + " s";
  return std::to_string(limit.count()) + " ms";
}

bool IsTlsFailure(CURLcode code) {
  switch (code) {
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT:
      return true;
    default:
      return false;
  }
}

bool IsDroppedConnection(CURLcode code) {
  return code == CURLE_GOT_NOTHING || code == CURLE_RECV_ERROR || code == CURLE_SEND_ERROR ||
         code == CURLE_PARTIAL_FILE;
}

// The failure of a request that got no complete answer, named for the operator.
std::string NameFailure(CURLcode code, const char* curlMessage, const PostLimits& limits) {
  // The error buffer holds libcurl's detailed text when it wrote one. Post zeroes the buffer, so
  // an empty first byte means nothing was written, and the generic text for the code stands in. A
  // timeout is named from the configured limit instead.
  const std::string message = curlMessage[0] != '\0' ? curlMessage : curl_easy_strerror(code);
  if (code == CURLE_OPERATION_TIMEDOUT) return "timed out after " + Duration(limits.Timeout);
  if (IsTlsFailure(code)) return "TLS: " + message;
  if (IsDroppedConnection(code)) return "connection dropped (" + message + ")";
  if (code == CURLE_COULDNT_CONNECT) return "no connection: " + message;
  if (code == CURLE_COULDNT_RESOLVE_HOST) return "server not found: " + message;
  return message;
}

// Every detail passes through here, so no answer's detail is longer than the limit.
PostAnswer Answer(PostAnswer::Kind kind, long status, std::string detail, std::size_t limit) {
  return PostAnswer{kind, status, Cut(std::move(detail), limit)};
}

// What a complete answer means: its status decides, a redirect is named with its target.
PostAnswer JudgeAnswer(CURL* easy, long status, BodySink& body, const PostLimits& limits) {
  // A cut answer is retried whatever its status. The note comes first and the whole is cut to
  // MaxBody again, so the note takes room from the body's end. 64 * 1024 reads as "64 KiB".
  if (body.Overflowed) {
    const std::string note = "answer longer than " + std::to_string(limits.MaxBody / 1024) + " KiB, cut: ";
    return Answer(PostAnswer::Kind::Retry, status, note + body.Text, limits.MaxBody);
  }
  // Post turns redirects off, so any 3xx ends here as Retry, naming the target libcurl read from
  // the answer.
  if (status >= 300 && status <= 399) {
    char* target = nullptr;
    curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &target);
    const std::string where = target != nullptr ? std::string(target) : "(no address)";
    return Answer(PostAnswer::Kind::Retry, status,
                  "redirect (status " + std::to_string(status) + ") to " + where + " not followed",
                  limits.MaxBody);
  }
  // KindOfStatus gives the outcome. Where StopQueueReason also has a reason for the status, that
  // reason leads the detail and the server's body follows it.
  const PostAnswer::Kind kind = KindOfStatus(status);
  if (auto reason = StopQueueReason(status)) {
    std::string detail = *reason;
    if (!body.Text.empty()) detail += " The server said: " + body.Text;
    return Answer(kind, status, std::move(detail), limits.MaxBody);
  }
  return Answer(kind, status, std::move(body.Text), limits.MaxBody);
}

// Bytes below 0x20 and DEL count. A CR or LF in the token would end the Authorization header line
// early.
bool HasControlCharacter(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  });
}

}  // namespace

std::string UserAgent() {
  return std::string(TESKA_PROGRAM_NAME) + "/" + TESKA_VERSION;
}

std::string ProgramVersion() {
  return TESKA_VERSION;
}

HttpPoster::HttpPoster(PostLimits limits) : limits_(limits) {
  InitialiseCurlOnce();
}

// The address and the token are checked before any handle is made, so a refused request reaches no
// network and stops the queue with status 0.
PostAnswer HttpPoster::Post(const std::string& url, const std::string& body,
                            const std::optional<std::string>& bearerToken) {
  if (auto refused = CheckServerAddress(url))
    return Answer(PostAnswer::Kind::StopQueue, 0, *refused, limits_.MaxBody);
  if (bearerToken && HasControlCharacter(*bearerToken))
    return Answer(PostAnswer::Kind::StopQueue, 0,
                  "The token holds a control character: check the token file.", limits_.MaxBody);

  std::unique_ptr<CURL, EasyFree> easy(curl_easy_init());
  if (!easy) return Answer(PostAnswer::Kind::Retry, 0, "libcurl could not make a request", limits_.MaxBody);
  std::unique_ptr<curl_slist, HeadersFree> headers;
  // curl_slist_append returns the list's head, which is usually the same list, or null with the
  // list left unchanged. release comes before reset because reset would free that head; on failure
  // the old list stays owned.
  const auto addHeader = [&headers](const std::string& line) {
    curl_slist* longer = curl_slist_append(headers.get(), line.c_str());
    if (longer != nullptr) {
      (void)headers.release();
      headers.reset(longer);
    }
    return longer != nullptr;
  };
  bool headersMade = addHeader("Content-Type: application/x-www-form-urlencoded");
  // A small form needs no "100 Continue" round trip first.
  headersMade = headersMade && addHeader("Expect:");
  if (bearerToken) headersMade = headersMade && addHeader("Authorization: Bearer " + *bearerToken);
  if (!headersMade)
    return Answer(PostAnswer::Kind::Retry, 0, "libcurl could not make a request", limits_.MaxBody);

  BodySink answer{{}, limits_.MaxBody, false};
  std::array<char, CURL_ERROR_SIZE> curlMessage{};
  const std::string agent = UserAgent();
  CURL* handle = easy.get();
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, curlMessage.data());
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  // Only http and https are allowed and no redirect is taken, so no answer can steer the request
  // to another scheme or host.
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  // libcurl then uses no signals for its timeouts, as a program with several threads needs.
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  // Zero would mean no limit at all to libcurl.
  curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, std::max(1L, static_cast<long>(limits_.Timeout.count())));
  // A relay on this machine is reached directly; a proxy from the environment serves only the
  // servers elsewhere.
  if (IsLoopbackServer(url)) curl_easy_setopt(handle, CURLOPT_PROXY, "");
  curl_easy_setopt(handle, CURLOPT_POST, 1L);
  // libcurl does not copy POSTFIELDS, so body must live until curl_easy_perform returns, which the
  // caller's reference ensures. The explicit size keeps libcurl from measuring the body with
  // strlen.
  curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(handle, CURLOPT_USERAGENT, agent.c_str());
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &KeepBody);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &answer);

  const CURLcode result = curl_easy_perform(handle);
  long status = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  // Stopping an enormous answer ends the transfer with a write error; the part read is the answer.
  if (result == CURLE_OK || (result == CURLE_WRITE_ERROR && answer.Overflowed))
    return JudgeAnswer(handle, status, answer, limits_);
  // Any other failure is retried, keeping the status of whatever answer came and naming the
  // failure for the operator.
  return Answer(PostAnswer::Kind::Retry, status, NameFailure(result, curlMessage.data(), limits_),
                limits_.MaxBody);
}

}  // namespace teska::forward
