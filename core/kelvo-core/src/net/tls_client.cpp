// TLS over OpenSSL on memory buffers: OpenSSL encrypts and decrypts, the socket link moves the
// bytes, so every wait is one of ours (bounded) and a vanished peer never raises SIGPIPE.
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <boost/asio/ip/address.hpp>

#include "net/tls.hpp"
#include "socket_link.hpp"

namespace kelvo::net {

namespace {

// OpenSSL's error code as the failure sentences show it.
std::string tls_status(unsigned long code) {
  // Room for "0x", eight digits and the terminator; a code of 0x1A shows as 0x0000001A.
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lX", code);
  return text;
}

// High half of each byte first: 0xA7 becomes "a7", so a 32-byte digest gives 64 digits.
std::string hex_of(const unsigned char* bytes, unsigned size) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(size * 2);
  for (unsigned i = 0; i < size; ++i) {
    text += digits[bytes[i] >> 4];
    text += digits[bytes[i] & 0x0f];
  }
  return text;
}

// Reads the first common name entry, converted to UTF-8 whatever string type the certificate used.
// A name without one, or one that cannot be converted, gives an empty text. The converted copy is
// allocated by OpenSSL and has to go back through OPENSSL_free.
std::string common_name(const X509_NAME* name) {
  if (!name) return {};
  const int index = X509_NAME_get_index_by_NID(name, NID_commonName, -1);
  if (index < 0) return {};
  const ASN1_STRING* data = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, index));
  unsigned char* utf8 = nullptr;
  const int size = ASN1_STRING_to_UTF8(&utf8, data);
  if (size < 0) return {};
  std::string text(reinterpret_cast<const char*>(utf8), static_cast<std::size_t>(size));
  OPENSSL_free(utf8);
  return text;
}

bool is_address_literal(const std::string& host) {
  boost::system::error_code ec;
  boost::asio::ip::make_address(host, ec);
  return !ec;
}

// The trust store a peer certificate is judged against, as OpenSSL's defaults (or SSL_CERT_FILE
// and SSL_CERT_DIR) name it. Reading the system's bundle costs more than a handshake and every
// exchange would pay it again, so one copy is shared while the bundle is the same file unchanged
// (path, inode, size, modification time); a certificate folder is looked into at each check anyway.
X509_STORE* system_trust_store() {
  // The kept store and its key change only under the guard, as contexts on several threads may ask
  // at once.
  static std::mutex guard;
  static X509_STORE* kept = nullptr;
  static std::string kept_key;
  const auto named = [](const char* variable, const char* fallback) {
    const char* value = std::getenv(variable);
    return std::string(value ? value : fallback);
  };
  const std::string file = named(X509_get_default_cert_file_env(), X509_get_default_cert_file());
  std::string key = file + '\n' + named(X509_get_default_cert_dir_env(), X509_get_default_cert_dir());
  struct stat facts {};
  // When the bundle cannot be looked up the key holds just the two paths, so the store is rebuilt
  // as soon as a file appears there.
  if (::stat(file.c_str(), &facts) == 0) {
    for (const long long part : {static_cast<long long>(facts.st_dev), static_cast<long long>(facts.st_ino),
                                 static_cast<long long>(facts.st_size), static_cast<long long>(facts.st_mtim.tv_sec),
                                 static_cast<long long>(facts.st_mtim.tv_nsec)}) {
      key += '\n' + std::to_string(part);
    }
  }
  const std::lock_guard<std::mutex> lock(guard);
  if (!kept || key != kept_key) {
    X509_STORE* fresh = X509_STORE_new();
    if (!fresh) return nullptr;
    X509_STORE_set_default_paths(fresh);
    ERR_clear_error();  // a trust store that names no files is an empty one, not a fault
    // This gives up only the cache's own reference; a context that still uses the old store keeps
    // it alive through its own.
    X509_STORE_free(kept);
    kept = fresh;
    kept_key = std::move(key);
  }
  // The caller gets a reference of its own and must free it. It is taken under the lock, since
  // otherwise another thread could replace and free the store before the caller held it.
  X509_STORE_up_ref(kept);
  return kept;
}

}  // namespace

// Owns the OpenSSL objects that the connections of one context share. Connections hold a plain
// reference to it, and it changes without a lock, so one context must not be used by two threads
// at once.
struct TlsClientContext::Impl {
  // Stays null when the set-up failed, which is what ready() tests.
  SSL_CTX* ssl = nullptr;
  X509_STORE* trust = nullptr;  // read on the first certificate judged
  std::string failure;
  std::map<std::string, SSL_SESSION*> sessions;  // the last resumable session by host text

  ~Impl() {
    for (auto& [host, session] : sessions) SSL_SESSION_free(session);
    X509_STORE_free(trust);
    SSL_CTX_free(ssl);
  }

  // Once obtained, the same store serves this context to its end, even if the system's bundle
  // changes meanwhile. A null result is not remembered, so the next certificate tries again.
  X509_STORE* trust_store() {
    if (!trust) trust = system_trust_store();
    return trust;
  }

  // Takes a reference of its own to the connection's session and hands it to the map, dropping the
  // one kept before for that host. A session that cannot be resumed is released at once and leaves
  // the earlier one in place.
  void keep_session(const std::string& host, SSL* connection) {
    SSL_SESSION* session = SSL_get1_session(connection);
    if (!session) return;
    if (!SSL_SESSION_is_resumable(session)) {
      SSL_SESSION_free(session);
      return;
    }
    SSL_SESSION*& kept = sessions[host];
    if (kept) SSL_SESSION_free(kept);
    kept = session;
  }
};

TlsClientContext::TlsClientContext() : impl_(std::make_unique<Impl>()) {
  ERR_clear_error();
  SSL_CTX* ssl = SSL_CTX_new(TLS_client_method());
  // With both limits at TLS 1.2 the session is complete when the handshake ends and can be kept
  // right then; TLS 1.3 would deliver its tickets only later.
  if (ssl && SSL_CTX_set_min_proto_version(ssl, TLS1_2_VERSION) && SSL_CTX_set_max_proto_version(ssl, TLS1_2_VERSION)) {
    // The peer is judged by its pin, by the caller, not by OpenSSL.
    SSL_CTX_set_verify(ssl, SSL_VERIFY_NONE, nullptr);
    SSL_CTX_set_options(ssl, SSL_OP_NO_RENEGOTIATION | SSL_OP_NO_COMPRESSION);
    // A write may report fewer bytes than it was offered, once a record has gone out, so the write
    // loop advances by the reported count.
    SSL_CTX_set_mode(ssl, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    // OpenSSL stores no session itself; the map in Impl does, and the handshake picks from it by
    // host.
    SSL_CTX_set_session_cache_mode(ssl, SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL_STORE);
    impl_->ssl = ssl;
  } else {
    // The error code is read before the frees and the clearing below can disturb the queue.
    impl_->failure = "OpenSSL could not start a secure connection (" + tls_status(ERR_peek_last_error()) + ")";
    SSL_CTX_free(ssl);
  }
  ERR_clear_error();
}

// Defined here because destroying the pointer needs the complete Impl.
TlsClientContext::~TlsClientContext() = default;

bool TlsClientContext::ready() const { return impl_->ssl != nullptr; }
const std::string& TlsClientContext::failure() const { return impl_->failure; }

bool tls_available() { return true; }

std::unique_ptr<TlsClientContext> open_tls_client() { return std::make_unique<TlsClientContext>(); }

namespace {

// One TLS stream over a pair of joined memory buffers. OpenSSL reads and writes encrypted bytes at
// the inner end; flush carries what it wrote from the network end to the socket, and fill carries
// received bytes the other way. Each operation repeats the same round: call OpenSSL, note its
// verdict, flush, then fill if it wants input.
class OpenSslConnection final : public TlsConnection {
public:
  explicit OpenSslConnection(TlsClientContext::Impl& context) : context_(context) {}
  ~OpenSslConnection() override {
    // Must come first, since the close notification still needs both ends of the pair. The frees
    // accept null, as when the handshake was never reached.
    close();
    SSL_free(ssl_);  // frees the inner end of the pair with it
    BIO_free(network_);
  }

  SocketLink& link() { return link_; }

  bool handshake(const std::string& host, int timeout, std::string& failure);

  bool write(std::string_view bytes, int timeout, std::string& failure) override;
  bool read(std::string& buffer, int timeout, std::string& failure) override;
  bool closed() const override { return closed_; }
  const PeerCertificate& certificate() const override { return certificate_; }
  bool resumed() const override { return resumed_; }
  void close() override;

private:
  // Sends whatever OpenSSL has written for the peer.
  bool flush(int timeout, std::string& failure);
  // Moves one receive from the socket to OpenSSL.
  SocketLink::Received fill(int timeout, std::string& failure);
  void record_certificate();

  TlsClientContext::Impl& context_;
  SocketLink link_;
  SSL* ssl_ = nullptr;
  BIO* network_ = nullptr;
  PeerCertificate certificate_;
  bool resumed_ = false;
  // Set by either side's close; reads and writes are refused from then on.
  bool closed_ = false;
  // Guards the close notification: before the handshake is done there is no session to end, and
  // ssl_ may still be null.
  bool established_ = false;
  bool broken_ = false;  // a fatal error: OpenSSL must not be asked for a close notification
};

bool OpenSslConnection::flush(int timeout, std::string& failure) {
  // Sent from the pair's own buffer, then taken off it: no copy.
  char* pending = nullptr;
  // The pair's buffer is a ring, so bytes that wrap round its end come as two runs and need a
  // second turn. A count of 0 or below means nothing is left.
  while (const int size = BIO_nread0(network_, &pending)) {
    if (size < 0) break;
    if (!link_.send_all(std::string_view(pending, static_cast<std::size_t>(size)), timeout, failure)) return false;
    BIO_nread(network_, &pending, size);
  }
  return true;
}

SocketLink::Received OpenSslConnection::fill(int timeout, std::string& failure) {
  // Never receives more than the pair can take, so the BIO_write below stores every byte and no
  // encrypted data is lost. With an empty pair there is room for 262144 bytes and the receive
  // size, 16896, is the limit.
  const std::size_t room = BIO_ctrl_get_write_guarantee(network_);
  if (room == 0) {
    failure = "the connection was lost";
    return SocketLink::Received::failed;
  }
  std::string bytes;
  const auto outcome = link_.receive_some(bytes, std::min(room, max_receive_bytes), timeout, failure);
  if (outcome == SocketLink::Received::data) BIO_write(network_, bytes.data(), static_cast<int>(bytes.size()));
  return outcome;
}

bool OpenSslConnection::handshake(const std::string& host, int timeout, std::string& failure) {
  BIO* inner = nullptr;
  ssl_ = SSL_new(context_.ssl);
  if (!ssl_ || !BIO_new_bio_pair(&inner, 1 << 18, &network_, 1 << 18)) {
    failure = "the secure connection could not be started (" + tls_status(ERR_peek_last_error()) + ")";
    return false;
  }
  // The inner end now belongs to ssl_, while the network end remains this object's to free.
  SSL_set_bio(ssl_, inner, inner);
  SSL_set_connect_state(ssl_);
  // The server name extension carries host names only, never addresses, so a literal address is
  // left out.
  if (!is_address_literal(host)) SSL_set_tlsext_host_name(ssl_, host.c_str());
  // Only an offer: the server may decline and run a full handshake. Looking up by host without the
  // port lets a data connection on another port find the control connection's session.
  if (const auto kept = context_.sessions.find(host); kept != context_.sessions.end()) SSL_set_session(ssl_, kept->second);
  for (;;) {
    // SSL_get_error also looks at this thread's error queue, so an old entry would make a plain
    // wish for more input look fatal. The verdict is taken straight after the call, before flush
    // touches the buffers.
    ERR_clear_error();
    const int result = SSL_do_handshake(ssl_);
    const int error = SSL_get_error(ssl_, result);
    // Flushed before the verdict is acted on. Waiting for an answer to a message still in the pair
    // would stall both sides; a resumed handshake ends with a message of ours that must go out
    // too, as must an alert after an error.
    if (!flush(timeout, failure)) return false;
    if (result == 1) break;
    if (error == SSL_ERROR_WANT_READ) {
      const auto received = fill(timeout, failure);
      if (received == SocketLink::Received::closed) {
        failure = "the printer closed the connection during the handshake";
        return false;
      }
      if (received == SocketLink::Received::failed) return false;
      continue;
    }
    // The pair was full; the flush has just made room, so the same step is tried again.
    if (error == SSL_ERROR_WANT_WRITE) continue;
    broken_ = true;
    failure = "the printer and this computer could not agree a secure connection (" +
              tls_status(ERR_peek_last_error()) + ")";
    return false;
  }
  established_ = true;
  record_certificate();
  // The fingerprint stays empty when there was no certificate or its digest failed. Either way the
  // caller would have nothing to compare, so the connection is given up.
  if (certificate_.sha256.empty()) {
    failure = "the printer did not present a certificate";
    return false;
  }
  resumed_ = SSL_session_reused(ssl_) == 1;
  // Reached only with a certificate recorded. In a resumed TLS 1.2 handshake the server sends
  // none, and OpenSSL gives the one stored in the session.
  context_.keep_session(host, ssl_);
  return true;
}

void OpenSslConnection::record_certificate() {
  // This call returns a reference of our own, released at the end; the names and the chain used
  // below are only borrowed.
  X509* peer = SSL_get1_peer_certificate(ssl_);
  if (!peer) return;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned size = 0;
  if (X509_digest(peer, EVP_sha256(), digest, &size) && size == 32) certificate_.sha256 = hex_of(digest, size);
  certificate_.serial = common_name(X509_get_subject_name(peer));
  certificate_.issuer = common_name(X509_get_issuer_name(peer));
  // Trusted when a chain from the certificate reaches any certificate of the trust store: a store
  // that holds only an intermediate authority counts, and dates are not looked at.
  if (X509_STORE* store = context_.trust_store()) {
    if (X509_STORE_CTX* check = X509_STORE_CTX_new()) {
      // The chain the peer sent only helps to build a path; the path must still end in the store.
      if (X509_STORE_CTX_init(check, store, peer, SSL_get_peer_cert_chain(ssl_))) {
        X509_VERIFY_PARAM_set_flags(X509_STORE_CTX_get0_param(check),
                                    X509_V_FLAG_PARTIAL_CHAIN | X509_V_FLAG_NO_CHECK_TIME);
        // Only 1 means verified; 0 and negative results both leave the certificate untrusted
        // without failing the handshake.
        certificate_.systemTrusted = X509_verify_cert(check) == 1;
      }
      X509_STORE_CTX_free(check);
    }
  }
  X509_free(peer);
  ERR_clear_error();
}

bool OpenSslConnection::write(std::string_view bytes, int timeout, std::string& failure) {
  if (closed_ || !link_.is_open()) {
    failure = "the connection is closed";
    return false;
  }
  while (!bytes.empty()) {
    ERR_clear_error();
    std::size_t written = 0;
    // At most 131072 bytes are offered at a time, which with the record overhead fits the pair's
    // 262144. OpenSSL may take less, perhaps a single record.
    const int result = SSL_write_ex(ssl_, bytes.data(), std::min<std::size_t>(bytes.size(), 1 << 17), &written);
    const int error = SSL_get_error(ssl_, result);
    // The encrypted bytes go to the socket on every turn, so true means that the socket has
    // accepted all of them, not that the peer has read them.
    if (!flush(timeout, failure)) return false;
    if (result == 1) {
      bytes.remove_prefix(written);
      continue;
    }
    // The bytes have not been advanced, so the retry offers the same data, as OpenSSL requires.
    if (error == SSL_ERROR_WANT_WRITE) continue;
    if (error == SSL_ERROR_WANT_READ) {
      if (fill(timeout, failure) != SocketLink::Received::data) return false;
      continue;
    }
    broken_ = true;
    failure = "the data could not be encrypted (" + tls_status(ERR_peek_last_error()) + ")";
    return false;
  }
  return true;
}

bool OpenSslConnection::read(std::string& buffer, int timeout, std::string& failure) {
  if (closed_) return false;
  char chunk[max_receive_bytes];
  // OpenSSL is asked before the socket: when one receive brought two records, the next call
  // returns the second without waiting. A record that arrives in pieces takes several turns, each
  // receive with the whole time-out.
  for (;;) {
    ERR_clear_error();
    std::size_t count = 0;
    const int result = SSL_read_ex(ssl_, chunk, sizeof chunk, &count);
    const int error = SSL_get_error(ssl_, result);
    // Reading can make OpenSSL answer the peer (an alert); that answer is best effort.
    std::string ignored;
    flush(timeout, ignored);
    if (result == 1) {
      buffer.append(chunk, count);
      return true;
    }
    if (error == SSL_ERROR_WANT_READ) {
      const auto received = fill(timeout, failure);
      if (received == SocketLink::Received::data) continue;
      // The socket ended without a close notification. Marking the stream broken keeps close()
      // from sending one to a peer that has gone. After a time-out neither flag is set, and a
      // later read can carry on.
      if (received == SocketLink::Received::closed) {
        closed_ = true;
        broken_ = true;
      }
      return false;
    }
    if (error == SSL_ERROR_WANT_WRITE) continue;
    // The peer's close notification. The stream is not broken, so close() still sends ours in
    // return.
    if (error == SSL_ERROR_ZERO_RETURN) {
      closed_ = true;
      return false;
    }
    broken_ = true;
    failure = "the printer's data could not be decrypted (" + tls_status(ERR_peek_last_error()) + ")";
    return false;
  }
}

void OpenSslConnection::close() {
  // Makes a second call, or one on a link that never connected, do nothing.
  if (!link_.is_open()) return;
  if (established_ && !broken_) {
    ERR_clear_error();
    // Called once only, which writes our notification into the pair without waiting for the
    // peer's; the flush then sends it.
    SSL_shutdown(ssl_);
    std::string ignored;
    flush(2, ignored);
  }
  ERR_clear_error();
  link_.close();
  closed_ = true;
}

}  // namespace

std::unique_ptr<TlsConnection> connect_tls(TlsClientContext& context, const std::string& host, int port,
                                           int timeoutSeconds, std::string& failure,
                                           const BeforeHandshake& beforeHandshake) {
  TlsClientContext::Impl& impl = *context.impl_;
  if (!context.ready()) {
    failure = impl.failure;
    return nullptr;
  }
  // An empty resolver falls back to the system's, since calling an empty std::function would
  // throw.
  const std::vector<std::string> addresses = context.resolve ? context.resolve(host) : system_resolve(host);
  if (addresses.empty()) {
    failure = unknown_name_failure(host);
    return nullptr;
  }
  // Owned from here on, so every early return below destroys it and with it closes the socket.
  auto connection = std::make_unique<OpenSslConnection>(impl);
  // There is no limit over all addresses together: three silent ones at 10 seconds each can take
  // 30.
  if (!connection->link().connect(addresses, port, wait_limit(timeoutSeconds),
                                  std::chrono::steady_clock::time_point::max(), failure)) {
    return nullptr;
  }
  // The TCP connection stands but no TLS byte has been sent. An FTP upload sends its STOR here, on
  // the control connection.
  if (beforeHandshake && !beforeHandshake(failure)) return nullptr;
  if (!connection->handshake(host, timeoutSeconds, failure)) return nullptr;
  return connection;
}

}  // namespace kelvo::net
