#include "tls_test_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

#include "test_support.hpp"

namespace kelvo::test {

namespace {

// A script whose client has gone must not wait for ever: every blocking call ends after this.
constexpr int socket_limit_seconds = 20;

// A receive that runs into the limit fails like a lost connection, so the script sees an empty
// read and not a hang.
void bound_socket_waits(int fd) {
  timeval limit{socket_limit_seconds, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  // A script's replies go out as it writes them: two in a row (an FTP server's 150 and 226) must not
  // wait for the client's delayed acknowledgement of the first.
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// Takes over the BIO. The text is copied out before BIO_free because BIO_get_mem_data only points
// into the BIO's own memory.
std::string bio_text(BIO* bio) {
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  std::string text(data, static_cast<std::size_t>(size));
  BIO_free(bio);
  return text;
}

// The context names both certificates because some values are computed from them: "hash" needs the
// subject's public key, which must already be set. X509_add_ext stores a copy, so the extension is
// freed here; -1 appends it after those already present.
void add_extension(X509* certificate, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
  if (X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value)) {
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
  }
}

}  // namespace

// Copies of a TestCertificate share one Impl, so the key and certificate are freed once, with the
// last copy. Both free calls accept null, which covers a construction that failed halfway.
struct TestCertificate::Impl {
  EVP_PKEY* key = nullptr;
  X509* certificate = nullptr;
  ~Impl() {
    X509_free(certificate);
    EVP_PKEY_free(key);
  }
};

namespace {

// Without an issuer the new certificate is signed by its own key. The signature covers all other
// fields, so everything has to be set before the signing at the end.
TestCertificate make_certificate(const std::string& common_name, const TestCertificate* issuer, bool authority) {
  TestCertificate made;
  made.impl = std::make_shared<TestCertificate::Impl>();
  auto& impl = *made.impl;
  impl.key = EVP_EC_gen("P-256");
  impl.certificate = X509_new();
  if (!impl.key || !impl.certificate) throw std::runtime_error("no test certificate could be made");
  X509* certificate = impl.certificate;
  // Versions count from zero, so 2 means X.509 v3, the version that allows extensions.
  X509_set_version(certificate, 2);
  std::uint64_t serial = 0;
  RAND_bytes(reinterpret_cast<unsigned char*>(&serial), sizeof serial);
  // The shift clears the top bit, so the serial number fits in eight DER bytes: 0xffffffffffffffff
  // becomes 0x7fffffffffffffff, with no leading zero byte needed.
  ASN1_INTEGER_set_uint64(X509_get_serialNumber(certificate), serial >> 1);
  // Both offsets are seconds from now: one day back, so a slightly slow clock still accepts the
  // certificate, and five days ahead.
  X509_gmtime_adj(X509_getm_notBefore(certificate), -86400);
  X509_gmtime_adj(X509_getm_notAfter(certificate), 5 * 86400);
  X509_set_pubkey(certificate, impl.key);
  X509_NAME* subject = X509_get_subject_name(certificate);
  X509_NAME_add_entry_by_txt(subject, "O", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("Kelvo tests"), -1, -1, 0);
  if (!common_name.empty()) {
    X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(common_name.c_str()), -1, -1, 0);
  }
  // A self-signed certificate is its own issuer. Its subject must be complete by now, because the
  // issuer name is copied from it.
  X509* issuer_certificate = issuer ? issuer->impl->certificate : certificate;
  X509_set_issuer_name(certificate, X509_get_subject_name(issuer_certificate));
  if (authority) {
    add_extension(certificate, issuer_certificate, NID_basic_constraints, "critical,CA:TRUE");
    add_extension(certificate, issuer_certificate, NID_key_usage, "critical,keyCertSign,cRLSign");
  }
  add_extension(certificate, issuer_certificate, NID_subject_key_identifier, "hash");
  X509_sign(certificate, issuer ? issuer->impl->key : impl.key, EVP_sha256());
  return made;
}

}  // namespace

TestCertificate TestCertificate::self_signed(const std::string& common_name) {
  return make_certificate(common_name, nullptr, false);
}
TestCertificate TestCertificate::authority(const std::string& common_name, const TestCertificate* issuer) {
  return make_certificate(common_name, issuer, true);
}
TestCertificate TestCertificate::issued_by(const TestCertificate& issuer, const std::string& common_name) {
  return make_certificate(common_name, &issuer, false);
}

// SHA-256 gives 32 bytes and so 64 digits; "%02x" keeps leading zeros, so byte 0x0a becomes "0a".
// The pair buffer has room for two digits and the terminator.
std::string TestCertificate::sha256() const {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned size = 0;
  X509_digest(impl->certificate, EVP_sha256(), digest, &size);
  std::string text;
  char pair[3];
  for (unsigned i = 0; i < size; ++i) {
    std::snprintf(pair, sizeof pair, "%02x", digest[i]);
    text += pair;
  }
  return text;
}

std::string TestCertificate::certificate_pem() const {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, impl->certificate);
  return bio_text(bio);
}

// No cipher is passed, so the key is written unencrypted and can be loaded without a passphrase.
std::string TestCertificate::key_pem() const {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_PrivateKey(bio, impl->key, nullptr, nullptr, 0, nullptr, nullptr);
  return bio_text(bio);
}

void TestCertificate::write(const std::filesystem::path& certificate, const std::filesystem::path& key) const {
  write_text(certificate, certificate_pem());
  write_text(key, key_pem());
}

struct TlsServer::Impl {
  SSL_CTX* context = nullptr;
  ~Impl() { SSL_CTX_free(context); }
};

// SSL_set_fd leaves the socket to its caller, so SSL_free does not close it and the destructor
// must. A peer dropped without close_notify() ends its connection with no TLS close notification.
struct TlsPeer::Impl {
  std::shared_ptr<TlsServer::Impl> server;
  int fd = -1;
  SSL* ssl = nullptr;
  ~Impl() {
    SSL_free(ssl);
    if (fd >= 0) ::close(fd);
  }
};

TlsPeer::~TlsPeer() = default;

// The mark for `resumption_only` has to be set before SSL_accept, since the ClientHello callback
// that reads it runs inside that call. Only the presence of the pointer counts; the value of
// refuse_fresh is not read.
bool TlsPeer::handshake(bool resumption_only) {
  impl->ssl = SSL_new(impl->server->context);
  SSL_set_fd(impl->ssl, impl->fd);
  static int refuse_fresh = 1;
  if (resumption_only) SSL_set_app_data(impl->ssl, &refuse_fresh);
  const bool accepted = SSL_accept(impl->ssl) == 1;
  // OpenSSL keeps errors in a queue per thread; clearing it stops this failure from being taken
  // for one of a later call.
  ERR_clear_error();
  return accepted;
}

bool TlsPeer::session_reused() const { return impl->ssl && SSL_session_reused(impl->ssl) == 1; }

// 16384 bytes is the largest plaintext of a TLS record, so one call can take a whole record. A
// close, an error and an expired socket timeout all give the same empty string.
std::string TlsPeer::read_some() {
  if (!impl->ssl) return {};
  char chunk[16384];
  const int count = SSL_read(impl->ssl, chunk, sizeof chunk);
  ERR_clear_error();
  return count > 0 ? std::string(chunk, static_cast<std::size_t>(count)) : std::string();
}

// The whole text is searched after each read, so a marker split over two records is still found:
// "22" and then "6 " match "226 ". Bytes that came after the marker in the same read are part of
// the result and are not offered again.
std::string TlsPeer::read_until(std::string_view marker) {
  std::string received;
  while (received.find(marker) == std::string::npos) {
    const std::string more = read_some();
    if (more.empty()) break;
    received += more;
  }
  return received;
}

std::string TlsPeer::read_to_end() {
  std::string received;
  for (std::string more = read_some(); !more.empty(); more = read_some()) received += more;
  return received;
}

// Empty input succeeds without a call, because SSL_write with a length of zero is undefined.
bool TlsPeer::write(std::string_view bytes) {
  if (!impl->ssl) return false;
  const bool written = bytes.empty() || SSL_write(impl->ssl, bytes.data(), static_cast<int>(bytes.size())) > 0;
  ERR_clear_error();
  return written;
}

// SSL_shutdown is called once, so the notification is sent without waiting for the client's own.
void TlsPeer::close_notify() {
  if (impl->ssl) SSL_shutdown(impl->ssl);
  ERR_clear_error();
  close();
}

// Resetting fd makes a second close harmless and keeps the destructor from closing a descriptor
// number that the system has since given to something else.
void TlsPeer::close() {
  if (impl->fd >= 0) ::close(impl->fd);
  impl->fd = -1;
}

// Bytes already decrypted no longer show on the socket, so the TLS buffer is asked first. The poll
// also wakes when the client closes, so true can be followed by an empty read.
bool TlsPeer::readable(std::chrono::milliseconds limit) {
  if (impl->ssl && SSL_pending(impl->ssl) > 0) return true;
  pollfd wanted{impl->fd, POLLIN, 0};
  return impl->fd >= 0 && ::poll(&wanted, 1, static_cast<int>(limit.count())) > 0;
}

// These bytes are taken off the socket: a ClientHello read here is gone for a later handshake().
std::string TlsPeer::read_plain(std::chrono::milliseconds limit) {
  pollfd wanted{impl->fd, POLLIN, 0};
  if (::poll(&wanted, 1, static_cast<int>(limit.count())) <= 0) return {};
  char chunk[4096];
  const ssize_t count = ::recv(impl->fd, chunk, sizeof chunk, MSG_DONTWAIT);
  return count > 0 ? std::string(chunk, static_cast<std::size_t>(count)) : std::string();
}

struct TlsListener::Impl {
  std::shared_ptr<TlsServer::Impl> server;
  int fd = -1;
  std::uint16_t port = 0;
  ~Impl() {
    if (fd >= 0) ::close(fd);
  }
};

TlsListener::~TlsListener() = default;

std::uint16_t TlsListener::port() const { return impl->port; }

// Null also comes when the listening socket has been shut down: the poll returns, and either the
// POLLIN test or accept4 fails.
std::unique_ptr<TlsPeer> TlsListener::accept(std::chrono::milliseconds limit) {
  pollfd wanted{impl->fd, POLLIN, 0};
  if (::poll(&wanted, 1, static_cast<int>(limit.count())) <= 0 || !(wanted.revents & POLLIN)) return nullptr;
  const int fd = ::accept4(impl->fd, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return nullptr;
  bound_socket_waits(fd);
  auto peer = std::make_unique<TlsPeer>();
  peer->impl = std::make_unique<TlsPeer::Impl>();
  peer->impl->server = impl->server;
  peer->impl->fd = fd;
  return peer;
}

namespace {

// The address leaves the port at 0, so the system picks a free one and getsockname reads it back.
// Once listen has succeeded, a client can connect before accept() is called; up to the backlog it
// simply queues.
std::unique_ptr<TlsListener> open_listener(const std::shared_ptr<TlsServer::Impl>& server) {
  auto listener = std::make_unique<TlsListener>();
  listener->impl = std::make_unique<TlsListener::Impl>();
  listener->impl->server = server;
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 8) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    throw std::runtime_error("the test server could not listen on 127.0.0.1");
  }
  listener->impl->fd = fd;
  listener->impl->port = ntohs(address.sin_port);
  return listener;
}

}  // namespace

TlsServer::TlsServer(const TestCertificate& certificate, TlsServerOptions options) : impl_(std::make_shared<Impl>()) {
  // A client that goes mid-write must fail the script's write, not end the test program.
  ::signal(SIGPIPE, SIG_IGN);
  SSL_CTX* context = SSL_CTX_new(TLS_server_method());
  SSL_CTX_use_certificate(context, certificate.impl->certificate);
  SSL_CTX_use_PrivateKey(context, certificate.impl->key);
  // The add1 form takes a reference of its own, so the chain in `options` may go away afterwards.
  for (const TestCertificate& link : options.chain) SSL_CTX_add1_chain_cert(context, link.impl->certificate);
  if (options.tls13_only) SSL_CTX_set_min_proto_version(context, TLS1_3_VERSION);
  static const unsigned char session_context[] = "kelvo-tests";
  // A session is resumed only under the id context it was made with. The length leaves out the
  // string's terminator: 12 - 1 = 11 bytes.
  SSL_CTX_set_session_id_context(context, session_context, sizeof session_context - 1);
  SSL_CTX_set_session_cache_mode(context, SSL_SESS_CACHE_SERVER);
  // Runs on each ClientHello, but can refuse only peers marked by handshake(true). It looks just
  // at whether the session id field is empty; whether a session was really resumed is what
  // session_reused() tells.
  SSL_CTX_set_client_hello_cb(
      context,
      [](SSL* ssl, int* alert, void*) {
        const unsigned char* id = nullptr;
        if (SSL_get_app_data(ssl) && SSL_client_hello_get0_session_id(ssl, &id) == 0) {
          *alert = SSL_AD_HANDSHAKE_FAILURE;
          return static_cast<int>(SSL_CLIENT_HELLO_ERROR);
        }
        return static_cast<int>(SSL_CLIENT_HELLO_SUCCESS);
      },
      nullptr);
  impl_->context = context;
  main_ = open_listener(impl_);
}

TlsServer::~TlsServer() {
  // A script still waiting for a connection that never comes is woken at once.
  ::shutdown(main_->impl->fd, SHUT_RDWR);
  // The join must come before the members are destroyed: the thread still uses main_, and
  // destroying a joinable std::thread ends the program.
  wait();
}

void TlsServer::wait() {
  if (thread_.joinable()) thread_.join();
}

std::unique_ptr<TlsListener> TlsServer::listen() { return open_listener(impl_); }

// Each peer is destroyed after its turn, which closes the connection before the next is accepted.
// If no client comes within accept()'s limit, the remaining turns are dropped. Call wait() before
// serving again, because assigning to a thread that is still joinable ends the program.
void TlsServer::serve(Script script, int connections) {
  thread_ = std::thread([this, script = std::move(script), connections] {
    for (int served = 0; served < connections; ++served) {
      std::unique_ptr<TlsPeer> peer = main_->accept();
      if (!peer) return;
      script(*peer);
    }
  });
}

// If the socket cannot be bound, port() stays 0.
RefusingPort::RefusingPort() {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
    port_ = ntohs(address.sin_port);
  }
}

RefusingPort::~RefusingPort() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace kelvo::test
