#pragma once
// Certificates made at run time (no private key is ever kept in the repository) and a TLS server
// on 127.0.0.1 run by a script on a thread of its own, for testing clients against a real peer:
// the script is the device (a printer's broker, its FTP server), written as plain blocking calls.
// OpenSSL stays inside tls_test_server.cpp.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace kelvo::test {

// A P-256 key and its certificate, valid from yesterday for a few days.
class TestCertificate {
public:
  // Signed by its own key; an empty common name gives a subject without one.
  static TestCertificate self_signed(const std::string& common_name);
  // An authority's certificate (basic constraints CA:TRUE), self-signed unless an issuer is given.
  static TestCertificate authority(const std::string& common_name, const TestCertificate* issuer = nullptr);
  // A leaf that `issuer` signed.
  static TestCertificate issued_by(const TestCertificate& issuer, const std::string& common_name);

  std::string sha256() const;  // of the DER bytes, in lower-case hexadecimal
  std::string certificate_pem() const;
  std::string key_pem() const;
  void write(const std::filesystem::path& certificate, const std::filesystem::path& key) const;

  struct Impl;
  std::shared_ptr<Impl> impl;
};

// The server side of one accepted TCP connection.
class TlsPeer {
public:
  ~TlsPeer();
  // Accepts the TLS handshake; false when it failed. With `resumption_only`, a client that offers
  // no earlier session to resume is refused in the handshake, as a printer refuses a data connection
  // that does not resume its control connection's session.
  bool handshake(bool resumption_only = false);
  bool session_reused() const;
  // What arrives next (at most one record); empty once the client closed or after an error.
  std::string read_some();
  // Reads until the received bytes hold `marker`; everything received, or what came when the client closed.
  std::string read_until(std::string_view marker);
  // Reads until the client's close notification or the end of the connection.
  std::string read_to_end();
  bool write(std::string_view bytes);
  // The close notification, then the TCP close.
  void close_notify();
  // The TCP connection closed without a word.
  void close();
  // Whether bytes wait to be read (in the TLS buffer or on the socket) within the limit; nothing is taken.
  bool readable(std::chrono::milliseconds limit);
  // Plain bytes read from the socket before any handshake (for a peer that must see nothing).
  std::string read_plain(std::chrono::milliseconds limit);

  struct Impl;
  std::unique_ptr<Impl> impl;
};

struct TlsServerOptions {
  bool tls13_only = false;        // a peer this client cannot agree with
  std::vector<TestCertificate> chain;  // sent after the certificate
};

// One listening socket on 127.0.0.1, all sharing the server's TLS context and its session cache.
class TlsListener {
public:
  ~TlsListener();
  std::uint16_t port() const;
  // The next TCP connection, before any handshake; none when nothing connects within the limit.
  std::unique_ptr<TlsPeer> accept(std::chrono::milliseconds limit = std::chrono::seconds(20));

  struct Impl;
  std::unique_ptr<Impl> impl;
};

class TlsServer {
public:
  using Script = std::function<void(TlsPeer& peer)>;

  explicit TlsServer(const TestCertificate& certificate, TlsServerOptions options = {});
  ~TlsServer();  // stops waiting for connections, and waits for the script to end
  TlsServer(const TlsServer&) = delete;
  TlsServer& operator=(const TlsServer&) = delete;

  std::uint16_t port() const { return main_->port(); }
  // Another listening socket for the same server (an FTP data connection).
  std::unique_ptr<TlsListener> listen();
  // Runs the script on a thread of its own for each of the next `connections` connections, in turn.
  void serve(Script script, int connections = 1);
  // Waits for the script to end after the last connection it serves.
  void wait();

  struct Impl;

private:
  std::shared_ptr<Impl> impl_;
  std::unique_ptr<TlsListener> main_;
  std::thread thread_;
};

// A port on 127.0.0.1 held bound but not listening, so that a connect to it is refused and nothing
// else can take it while the test runs.
class RefusingPort {
public:
  RefusingPort();
  ~RefusingPort();
  std::uint16_t port() const { return port_; }

private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

}  // namespace kelvo::test
