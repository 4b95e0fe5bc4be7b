// SPDX-License-Identifier: GPL-3.0-or-later
#include "self_signed_tls_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

namespace teska::testing {
namespace {

// Throws with errno as it stands at the throw, so it must follow the failed system call directly.
[[noreturn]] void Fail(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// Passes a non-null OpenSSL result through, so a call can be checked and wrapped in one
// expression.
template <class Pointer>
Pointer Made(Pointer made, const char* what) {
  if (made == nullptr) throw std::runtime_error(what);
  return made;
}

// OpenSSL calls used here return 1 on success and 0 or less on failure.
void Check(int result, const char* what) {
  if (result <= 0) throw std::runtime_error(what);
}

}  // namespace

// Each OpenSSL object is owned with its own free function; the type is defined here so the header
// needs no OpenSSL includes.
struct SelfSignedTlsServer::Tls {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> Key{nullptr, &EVP_PKEY_free};
  std::unique_ptr<X509, decltype(&X509_free)> Certificate{nullptr, &X509_free};
  std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> Context{nullptr, &SSL_CTX_free};
};

SelfSignedTlsServer::SelfSignedTlsServer() : tls_(std::make_unique<Tls>()) {
  tls_->Key.reset(Made(EVP_EC_gen("P-256"), "key"));
  tls_->Certificate.reset(Made(X509_new(), "certificate"));
  X509* certificate = tls_->Certificate.get();
  // Version fields count from zero, so 2 means X.509 v3, the version that can carry the
  // subjectAltName extension.
  Check(X509_set_version(certificate, 2), "version");
  Check(ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1), "serial");
  // Valid from an hour ago to a day ahead, so only the missing trust, not the clock, can make a
  // client refuse it.
  Made(X509_gmtime_adj(X509_getm_notBefore(certificate), -3600), "not before");
  Made(X509_gmtime_adj(X509_getm_notAfter(certificate), 24 * 3600), "not after");
  Check(X509_set_pubkey(certificate, tls_->Key.get()), "public key");
  X509_NAME* name = X509_get_subject_name(certificate);
  Check(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0),
        "name");
  // Issuer equal to subject makes the certificate self-signed.
  Check(X509_set_issuer_name(certificate, name), "issuer");
  // Made for the address the client asks for: only the missing trust refuses it.
  X509_EXTENSION* address =
      Made(X509V3_EXT_conf_nid(nullptr, nullptr, NID_subject_alt_name, const_cast<char*>("IP:127.0.0.1")),
           "subject alternative name");
  // The result is checked only after the free, so the extension is released whether or not adding
  // it failed.
  const int added = X509_add_ext(certificate, address, -1);
  X509_EXTENSION_free(address);
  Check(added, "extension");
  // Signed with its own key, which the client has no reason to trust.
  Check(X509_sign(certificate, tls_->Key.get(), EVP_sha256()), "signature");

  // Every session made from this context presents the certificate and key set on it.
  tls_->Context.reset(Made(SSL_CTX_new(TLS_server_method()), "context"));
  Check(SSL_CTX_use_certificate(tls_->Context.get(), certificate), "use certificate");
  Check(SSL_CTX_use_PrivateKey(tls_->Context.get(), tls_->Key.get()), "use key");

  if (::pipe2(stopPipe_, O_CLOEXEC) != 0) Fail("pipe");
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0) Fail("socket");
  // Zero-initialised, so sin_port is 0 and the kernel picks the port that getsockname then reads.
  sockaddr_in socketAddress{};
  socketAddress.sin_family = AF_INET;
  socketAddress.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&socketAddress), sizeof socketAddress) != 0) Fail("bind");
  if (::listen(listener_, 8) != 0) Fail("listen");
  socklen_t length = sizeof socketAddress;
  if (::getsockname(listener_, reinterpret_cast<sockaddr*>(&socketAddress), &length) != 0)
    Fail("getsockname");
  port_ = ntohs(socketAddress.sin_port);
  thread_ = std::thread([this] { Serve(); });
}

SelfSignedTlsServer::~SelfSignedTlsServer() {
  const char stop = 's';
  (void)!::write(stopPipe_[1], &stop, 1);
  thread_.join();
  ::close(listener_);
  ::close(stopPipe_[0]);
  ::close(stopPipe_[1]);
}

std::string SelfSignedTlsServer::Url() const {
  return "https://127.0.0.1:" + std::to_string(port_) + "/api/telemetry/";
}

void SelfSignedTlsServer::Serve() {
  for (;;) {
    pollfd watched[2] = {{listener_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
    // After EINTR the revents stay 0 from the initialiser above, so the checks below fall through
    // to another poll.
    if (::poll(watched, 2, -1) < 0 && errno != EINTR) return;
    if ((watched[1].revents & POLLIN) != 0) return;
    if ((watched[0].revents & POLLIN) == 0) continue;
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    // Counted on accept, before any handshake, so Connections() can exceed Handshakes().
    ++connections_;
    Answer(client);
    ::close(client);
  }
}

// The handshake blocks only as long as the client talks: a client that refuses the
// certificate sends its alert and closes, which ends it.
void SelfSignedTlsServer::Answer(int client) {
  // The session is freed on every return; Serve closes the socket afterwards.
  std::unique_ptr<SSL, decltype(&SSL_free)> session(SSL_new(tls_->Context.get()), &SSL_free);
  if (!session || SSL_set_fd(session.get(), client) != 1) return;
  // A client that refuses the certificate makes SSL_accept fail here, so it never reaches the
  // handshake count.
  if (SSL_accept(session.get()) != 1) return;
  ++handshakes_;
  std::string request;
  char buffer[4096];
  // Reads only until the end of the head; any body is ignored.
  while (request.find("\r\n\r\n") == std::string::npos) {
    const int got = SSL_read(session.get(), buffer, sizeof buffer);
    if (got <= 0) return;
    request.append(buffer, static_cast<std::size_t>(got));
  }
  const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nOK";
  // A single write whose result is not checked; Serve closes the socket right after.
  SSL_write(session.get(), answer.data(), static_cast<int>(answer.size()));
}

}  // namespace teska::testing
