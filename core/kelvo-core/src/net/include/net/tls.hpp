#pragma once
// Client TLS connections whose peer the caller judges. A printer on the local network shows a
// certificate of its own making that no authority signed, so the connection validates nothing
// itself: it records what the certificate is (fingerprint, the names it carries, whether an
// authority of this computer's trust store issued it) and the caller compares that with the
// certificate it pinned before it sends anything. TLS 1.2 only, which is what those printers speak.
//
// Every failure is a short lower-case sentence without a final full stop, written into the
// `failure` text the caller passes, for the caller to put into its own message; nothing throws.
// Every wait on the socket is bounded by the caller's time-out, in whole seconds.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo::net {

// What the peer's certificate is, as recorded at the handshake.
struct PeerCertificate {
  std::string sha256;  // of its DER bytes: 64 lower-case hexadecimal digits
  std::string serial;  // the common name of its subject (a printer writes its serial number there)
  std::string issuer;  // the common name of its issuer; empty when the issuer names none
  // An authority this computer trusts issued it (the system's trust store, or SSL_CERT_FILE and
  // SSL_CERT_DIR where they are set), its chain allowed to end at any certificate of the store;
  // expiry and purpose are not looked at. A printer's own certificate gives false.
  bool systemTrusted = false;
};

// One client TLS stream. Destroying it closes it.
class TlsConnection {
public:
  virtual ~TlsConnection() = default;
  // Encrypts and sends every byte; true when all were sent (at once for no bytes).
  virtual bool write(std::string_view bytes, int timeoutSeconds, std::string& failure) = 0;
  // Appends the bytes that arrive to `buffer`, at most one receive's worth (`max_receive_bytes`);
  // true when at least one byte was appended. After the peer's close notification, or once the
  // peer closed the socket, false with `failure` left as it was, and `closed` is true.
  virtual bool read(std::string& buffer, int timeoutSeconds, std::string& failure) = 0;
  virtual bool closed() const = 0;
  virtual const PeerCertificate& certificate() const = 0;
  // The handshake resumed the session of an earlier connection made with the same context.
  virtual bool resumed() const = 0;
  // Sends the close notification (waiting at most 2 seconds, never for the peer's) and closes the
  // socket; nothing the second time.
  virtual void close() = 0;
};

inline constexpr std::size_t max_receive_bytes = 16896;
inline constexpr std::size_t max_send_bytes = 65536;

// The addresses a host name or address stands for, as numeric texts, in the order to try them; an
// empty list when the name is unknown. The system's resolver unless a test puts another in its
// place: a test must never send a name to the network's DNS.
using Resolver = std::function<std::vector<std::string>(const std::string& host)>;
std::vector<std::string> system_resolve(const std::string& host);

// Called between the TCP connection and the TLS handshake; false drops the connection, with
// whatever failure it wrote.
using BeforeHandshake = std::function<bool(std::string& failure)>;

// What every connection of one exchange shares: the TLS settings, the trust store `systemTrusted`
// is judged against, and the sessions of earlier connections by host text, so that a later
// connection to the same host offers to resume one (an FTP data connection must resume its control
// connection's session). It must outlive every connection made with it.
class TlsClientContext {
public:
  TlsClientContext();
  ~TlsClientContext();
  TlsClientContext(const TlsClientContext&) = delete;
  TlsClientContext& operator=(const TlsClientContext&) = delete;

  // Whether the TLS library could be set up; when not, every connect fails with `failure()`.
  bool ready() const;
  const std::string& failure() const;

  Resolver resolve = system_resolve;

  struct Impl;

private:
  friend std::unique_ptr<TlsConnection> connect_tls(TlsClientContext&, const std::string&, int, int, std::string&,
                                                   const BeforeHandshake&);
  std::unique_ptr<Impl> impl_;
};

// Whether this build can make TLS connections at all (it always can: OpenSSL is built in).
bool tls_available();
std::unique_ptr<TlsClientContext> open_tls_client();

// Connects to the host (a name or an address, IPv6 without brackets) and port, tries each address
// the resolver gives in turn, each with the whole time-out, then runs `beforeHandshake` when given
// and performs the handshake. A connection, or none with `failure` written; a failed connect leaves
// no socket open. The certificate is recorded, never checked.
std::unique_ptr<TlsConnection> connect_tls(TlsClientContext& context, const std::string& host, int port,
                                           int timeoutSeconds, std::string& failure,
                                           const BeforeHandshake& beforeHandshake = {});

// The seam every connection of a printer exchange is opened through, so that a test can map a
// port no test may bind (990) onto one it can.
class TlsDialer {
public:
  virtual ~TlsDialer() = default;
  virtual std::unique_ptr<TlsConnection> dial(const std::string& host, int port, int timeoutSeconds,
                                              std::string& failure, const BeforeHandshake& beforeHandshake) = 0;
};

// Dials through one context of its own for all the connections of one exchange.
class ContextDialer : public TlsDialer {
public:
  ContextDialer() : context_(open_tls_client()) {}
  std::unique_ptr<TlsConnection> dial(const std::string& host, int port, int timeoutSeconds, std::string& failure,
                                      const BeforeHandshake& beforeHandshake) override {
    return connect_tls(*context_, host, port, timeoutSeconds, failure, beforeHandshake);
  }
  TlsClientContext& context() { return *context_; }

private:
  std::unique_ptr<TlsClientContext> context_;
};

}  // namespace kelvo::net
