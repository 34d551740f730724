#include "update_test_support.hpp"

#include <utility>  // before Asio: its 1.74 headers use std::exchange without including it

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <cctype>
#include <stdexcept>

namespace kelvo::shell::test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;
using boost::system::error_code;

namespace {

void require(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test support: ") + what + " failed");
}

// Takes over the BIO and frees it. The text is copied first because data points into the BIO's own
// memory.
std::string bio_text(BIO* bio) {
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  std::string text(data, static_cast<std::size_t>(size));
  BIO_free(bio);
  return text;
}

std::string certificate_text(X509* certificate) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, certificate);
  return bio_text(bio);
}

std::string private_key_text(EVP_PKEY* key) {
  BIO* bio = BIO_new(BIO_s_mem());
  // No cipher is given, so the key is written unencrypted and can be loaded without a passphrase.
  PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
  return bio_text(bio);
}

// The certificate must already have its public key, since the key identifier is a hash of it.
// X509_add_ext stores a copy, which is why the extension is freed here.
void add_extension(X509* certificate, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  require(extension != nullptr, "a certificate extension");
  X509_add_ext(certificate, extension, -1);
  X509_EXTENSION_free(extension);
}

// A certificate for the key, named `name`, signed by the issuer (itself when there is none).
X509* make_certificate(EVP_PKEY* key, const std::string& name, X509* issuer, EVP_PKEY* issuer_key, bool authority) {
  X509* certificate = X509_new();
  // Versions count from zero, so 2 means X.509 v3, the version that allows extensions.
  X509_set_version(certificate, 2);
  std::uint64_t serial = 0;
  RAND_bytes(reinterpret_cast<unsigned char*>(&serial), sizeof serial);
  // Dropping one bit leaves at most 63, so the signed DER integer fits in eight bytes without a
  // leading zero byte.
  ASN1_INTEGER_set_uint64(X509_get_serialNumber(certificate), serial >> 1);
  // Valid from one hour ago until one day ahead, so a slightly late clock still accepts a
  // certificate made just now.
  X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
  X509_gmtime_adj(X509_getm_notAfter(certificate), 86400);
  X509_set_pubkey(certificate, key);
  X509_NAME_add_entry_by_txt(X509_get_subject_name(certificate), "CN", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>(name.c_str()), -1, -1, 0);
  // For a self-signed certificate the issuer name is copied from its own subject, so the subject
  // has to be set before this.
  X509* signer = issuer ? issuer : certificate;
  X509_set_issuer_name(certificate, X509_get_subject_name(signer));
  add_extension(certificate, signer, NID_subject_key_identifier, "hash");
  if (authority) {
    add_extension(certificate, signer, NID_basic_constraints, "critical,CA:TRUE");
    add_extension(certificate, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    // Copies the issuer's subject key identifier, and "always" makes a missing one an error; this
    // is why authorities get theirs above too.
    add_extension(certificate, signer, NID_authority_key_identifier, "keyid:always");
    add_extension(certificate, signer, NID_basic_constraints, "critical,CA:FALSE");
    add_extension(certificate, signer, NID_ext_key_usage, "serverAuth");
    // Clients that connect by address match it against this IP entry, not against the common name.
    add_extension(certificate, signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
  }
  // Signing comes last because the signature covers everything set above. Without an issuer key
  // the certificate signs itself.
  require(X509_sign(certificate, issuer_key ? issuer_key : key, EVP_sha256()) > 0, "signing a certificate");
  return certificate;
}

// Port 0 lets the system choose. Once listen has returned, the system queues connections, even
// before a coroutine accepts them.
void listen_on_loopback_port(tcp::acceptor& acceptor) {
  const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
  acceptor.open(endpoint.protocol());
  acceptor.bind(endpoint);
  acceptor.listen();
}

}  // namespace

std::string encode_base64(std::string_view bytes) {
  // Four characters for every three bytes begun, plus the zero byte EVP_EncodeBlock appends: 10
  // bytes need 16 + 1, and the resize below drops the extra one.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                      reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(written));
  return out;
}

// Both free functions accept null, so a constructor that throws halfway still releases what was
// made.
struct TestAuthority::Keys {
  EVP_PKEY* key = nullptr;
  X509* certificate = nullptr;
  ~Keys() {
    X509_free(certificate);
    EVP_PKEY_free(key);
  }
};

TestAuthority::TestAuthority(std::string name) : keys_(std::make_unique<Keys>()) {
  keys_->key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
  require(keys_->key != nullptr, "making an authority key");
  keys_->certificate = make_certificate(keys_->key, name, nullptr, nullptr, true);
  certificate_pem_ = certificate_text(keys_->certificate);
}

// Defaulted here because deleting the unique_ptr needs the complete Keys type.
TestAuthority::~TestAuthority() = default;

// Each call makes a new key. The result holds PEM copies, so the OpenSSL objects can be freed
// before returning.
ServerCertificate TestAuthority::issue_server_certificate() const {
  EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
  require(key != nullptr, "making a server key");
  X509* certificate = make_certificate(key, "127.0.0.1", keys_->certificate, keys_->key, false);
  ServerCertificate issued{certificate_text(certificate), private_key_text(key)};
  X509_free(certificate);
  EVP_PKEY_free(key);
  return issued;
}

struct TlsFeedServer::Impl {
  // Declared before the acceptor, which refers to it and so must be destroyed first.
  asio::io_context io{1};
  asio::ssl::context tls{asio::ssl::context::tls_server};
  tcp::acceptor acceptor{io};
  mutable std::mutex mutex;
  std::map<std::string, Answer> answers;
  std::vector<Request> requests;
  std::thread thread;

  asio::awaitable<void> serve(tcp::socket socket) {
    error_code ec;
    beast::ssl_stream<beast::tcp_stream> stream(std::move(socket), tls);
    // One deadline covers handshake, request and answer together, so a silent client cannot hold
    // the connection open for longer.
    beast::get_lowest_layer(stream).expires_after(std::chrono::seconds(30));
    co_await stream.async_handshake(asio::ssl::stream_base::server, asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return;
    beast::flat_buffer buffer;
    // A request that carries a body is a read error with empty_body and ends the connection
    // without an answer.
    http::request<http::empty_body> request;
    co_await http::async_read(stream, buffer, request, asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return;
    Request seen;
    seen.target = std::string(request.target().data(), request.target().size());
    for (const auto& field : request) {
      std::string name(field.name_string().data(), field.name_string().size());
      // Names are lowercased so that tests find a header however the client spelled it. The cast
      // is needed because tolower is undefined for negative char values.
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      seen.headers[name] = std::string(field.value().data(), field.value().size());
    }
    // Stays in place when no answer is set for the exact target, query included.
    Answer answer{404, "", ""};
    {
      std::lock_guard lock(mutex);
      // Recorded before the answer is sent, so a test that has received the answer also finds its
      // request. The answer is copied out so that no lock is held across a co_await.
      requests.push_back(seen);
      auto found = answers.find(seen.target);
      if (found != answers.end()) answer = found->second;
    }
    http::response<http::string_body> response{static_cast<http::status>(answer.status), 11};
    // Only one request is served per connection, so the client is told not to reuse it.
    response.set(http::field::connection, "close");
    if (!answer.location.empty()) response.set(http::field::location, answer.location);
    response.body() = answer.body;
    response.prepare_payload();
    co_await http::async_write(stream, response, asio::redirect_error(asio::use_awaitable, ec));
    // Sends the TLS closing alert, which lets the client tell a complete answer from a cut
    // connection. An error here no longer matters.
    co_await stream.async_shutdown(asio::redirect_error(asio::use_awaitable, ec));
  }

  asio::awaitable<void> accept_loop() {
    while (true) {
      error_code ec;
      tcp::socket socket = co_await acceptor.async_accept(asio::redirect_error(asio::use_awaitable, ec));
      if (ec) co_return;
      // Spawned on its own so that a slow client does not delay the next accept; the coroutine
      // owns its socket.
      asio::co_spawn(io, serve(std::move(socket)), asio::detached);
    }
  }
};

TlsFeedServer::TlsFeedServer(const ServerCertificate& certificate) : impl_(std::make_unique<Impl>()) {
  impl_->tls.use_certificate_chain(asio::buffer(certificate.certificate_pem));
  impl_->tls.use_private_key(asio::buffer(certificate.key_pem), asio::ssl::context::pem);
  listen_on_loopback_port(impl_->acceptor);
  // The real port is known only after the bind to port 0.
  port_ = impl_->acceptor.local_endpoint().port();
  asio::co_spawn(impl_->io, impl_->accept_loop(), asio::detached);
  // Started last, once the accept coroutine is queued, since run() returns at once when it has no
  // work. The raw pointer stays valid because the destructor joins the thread before impl_ goes.
  impl_->thread = std::thread([impl = impl_.get()] { impl->io.run(); });
}

// Connections still in progress are abandoned: run() returns without waiting for them to finish.
TlsFeedServer::~TlsFeedServer() {
  impl_->io.stop();
  impl_->thread.join();
}

// Replaces an earlier answer for the same path and may be called while the server runs.
void TlsFeedServer::answer(const std::string& path, Answer answer) {
  std::lock_guard lock(impl_->mutex);
  impl_->answers[path] = std::move(answer);
}

std::string TlsFeedServer::base() const { return "https://127.0.0.1:" + std::to_string(port_); }

std::vector<TlsFeedServer::Request> TlsFeedServer::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->requests;
}

struct TunnelProxy::Impl {
  asio::io_context io{1};
  tcp::acceptor acceptor{io};
  mutable std::mutex mutex;
  std::vector<std::string> targets;
  std::thread thread;

  // Carries one direction until end of stream or an error. The caller must keep both sockets alive
  // until it finishes.
  static asio::awaitable<void> pump(tcp::socket& from, tcp::socket& to) {
    std::array<char, 16384> data;
    error_code ec;
    while (true) {
      const std::size_t got = co_await from.async_read_some(asio::buffer(data), asio::redirect_error(asio::use_awaitable, ec));
      if (ec) break;
      co_await asio::async_write(to, asio::buffer(data.data(), got), asio::redirect_error(asio::use_awaitable, ec));
      if (ec) break;
    }
    // Closes only the sending half, so the receiver sees the end while the opposite direction can
    // still deliver data.
    to.shutdown(tcp::socket::shutdown_send, ec);
  }

  asio::awaitable<void> tunnel(tcp::socket client) {
    error_code ec;
    asio::streambuf head;
    co_await asio::async_read_until(client, head, "\r\n\r\n", asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return;
    std::string line(asio::buffers_begin(head.data()), asio::buffers_end(head.data()));
    line = line.substr(0, line.find("\r\n"));
    const std::size_t first = line.find(' ');
    const std::string target = line.substr(first + 1, line.find(' ', first + 1) - first - 1);
    {
      std::lock_guard lock(mutex);
      // Noted before connecting, so targets that cannot be reached are listed as well.
      targets.push_back(target);
    }
    const std::size_t colon = target.rfind(':');
    auto server = std::make_shared<tcp::socket>(io);
    // The host has to be a numeric address, because make_address does no name lookup.
    tcp::endpoint endpoint(asio::ip::make_address(target.substr(0, colon)),
                           static_cast<std::uint16_t>(std::stoi(target.substr(colon + 1))));
    co_await server->async_connect(endpoint, asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return;
    const std::string established = "HTTP/1.1 200 Connection established\r\n\r\n";
    co_await asio::async_write(client, asio::buffer(established), asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return;
    // Both directions use both sockets and either may finish last, so ownership is shared.
    // co_spawn keeps the lambda and its captured pointers alive until its coroutine ends.
    auto near = std::make_shared<tcp::socket>(std::move(client));
    asio::co_spawn(io, [near, server]() -> asio::awaitable<void> { co_await pump(*near, *server); }, asio::detached);
    co_await pump(*server, *near);
  }

  asio::awaitable<void> accept_loop() {
    while (true) {
      error_code ec;
      tcp::socket socket = co_await acceptor.async_accept(asio::redirect_error(asio::use_awaitable, ec));
      if (ec) co_return;
      asio::co_spawn(io, tunnel(std::move(socket)), asio::detached);
    }
  }
};

TunnelProxy::TunnelProxy() : impl_(std::make_unique<Impl>()) {
  listen_on_loopback_port(impl_->acceptor);
  asio::co_spawn(impl_->io, impl_->accept_loop(), asio::detached);
  impl_->thread = std::thread([impl = impl_.get()] { impl->io.run(); });
}

TunnelProxy::~TunnelProxy() {
  impl_->io.stop();
  impl_->thread.join();
}

std::string TunnelProxy::address() const {
  return "http://127.0.0.1:" + std::to_string(impl_->acceptor.local_endpoint().port());
}

std::vector<std::string> TunnelProxy::targets() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->targets;
}

struct MinisignKeyPair::Key {
  EVP_PKEY* key = nullptr;
  ~Key() { EVP_PKEY_free(key); }

  std::string sign(std::string_view message) const {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    // An Ed25519 signature is always 64 bytes long.
    std::string signature(64, '\0');
    std::size_t size = signature.size();
    // No digest is named because Ed25519 does its own hashing and takes the whole message in a
    // single call.
    require(EVP_DigestSignInit(context, nullptr, nullptr, nullptr, key) == 1 &&
                EVP_DigestSign(context, reinterpret_cast<unsigned char*>(signature.data()), &size,
                               reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1,
            "an Ed25519 signature");
    EVP_MD_CTX_free(context);
    return signature;
  }
};

MinisignKeyPair::MinisignKeyPair() : key_(std::make_unique<Key>()) {
  key_->key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
  require(key_->key != nullptr, "making an Ed25519 key");
  // The random id is written into both the public key and the signatures, so a verifier can tell
  // which key belongs to a signature.
  RAND_bytes(key_id_.data(), static_cast<int>(key_id_.size()));
}

MinisignKeyPair::~MinisignKeyPair() = default;

std::string MinisignKeyPair::encoded_public_key() const {
  std::string raw(32, '\0');
  std::size_t size = raw.size();
  EVP_PKEY_get_raw_public_key(key_->key, reinterpret_cast<unsigned char*>(raw.data()), &size);
  // Two tag bytes, eight id bytes and 32 key bytes make 42, or 56 characters in base64. The
  // comment and this line are then encoded once more as a whole.
  const std::string line = "Ed" + std::string(reinterpret_cast<const char*>(key_id_.data()), key_id_.size()) + raw;
  return encode_base64("untrusted comment: minisign public key for tests\n" + encode_base64(line) + "\n");
}

std::string MinisignKeyPair::sign(std::string_view data, const SignOptions& options) const {
  std::string message(data);
  // In this mode the 64-byte BLAKE2b digest is signed in place of the data, and the tag below
  // becomes "ED" instead of "Ed".
  if (options.prehashed) {
    unsigned char digest[64];
    unsigned int size = 0;
    EVP_Digest(data.data(), data.size(), digest, &size, EVP_blake2b512(), nullptr);
    message.assign(reinterpret_cast<const char*>(digest), size);
  }
  const std::string signature = key_->sign(message);
  // An id left at all zeros selects the pair's own; another value puts a foreign id on an
  // otherwise valid signature.
  const bool other_id = options.key_id_written != std::array<std::uint8_t, 8>{};
  const auto& id = other_id ? options.key_id_written : key_id_;
  const std::string line =
      std::string(options.prehashed ? "ED" : "Ed") + std::string(reinterpret_cast<const char*>(id.data()), id.size()) + signature;
  // The second signature covers the 64 raw signature bytes followed by the trusted comment, but
  // not the tag or the key id.
  const std::string global = key_->sign(signature + options.trusted_comment);
  // A text given here replaces the comment only after signing, so a differing one no longer
  // matches the second signature.
  const std::string& comment = options.comment_after_signing.empty() ? options.trusted_comment : options.comment_after_signing;
  return encode_base64("untrusted comment: signature from a test key\n" + encode_base64(line) + "\ntrusted comment: " +
                       comment + "\n" + encode_base64(global) + "\n");
}

}  // namespace kelvo::shell::test
