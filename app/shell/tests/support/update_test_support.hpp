#pragma once
// What the update tests need, made afresh by each test: a certificate authority and the
// certificates it issues, a release feed served over TLS on 127.0.0.1, a tunnelling proxy, and a
// minisign key pair that signs packages the way release builds are signed.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace kelvo::shell::test {

struct ServerCertificate {
  std::string certificate_pem;
  std::string key_pem;
};

class TestAuthority {
public:
  explicit TestAuthority(std::string name = "Kelvo Test Authority");
  ~TestAuthority();
  TestAuthority(const TestAuthority&) = delete;
  TestAuthority& operator=(const TestAuthority&) = delete;

  const std::string& certificate_pem() const { return certificate_pem_; }
  // A server certificate for 127.0.0.1 and localhost.
  ServerCertificate issue_server_certificate() const;

  struct Keys;

private:
  std::unique_ptr<Keys> keys_;
  std::string certificate_pem_;
};

// Serves fixed answers by path over HTTPS and records every request it was sent.
class TlsFeedServer {
public:
  struct Answer {
    Answer(unsigned status_ = 200, std::string body_ = {}, std::string location_ = {})
        : status(status_), body(std::move(body_)), location(std::move(location_)) {}
    unsigned status;
    std::string body;
    std::string location;  // a Location header when not empty
  };
  struct Request {
    std::string target;
    std::map<std::string, std::string> headers;  // lower-case names
  };

  explicit TlsFeedServer(const ServerCertificate& certificate);
  ~TlsFeedServer();
  TlsFeedServer(const TlsFeedServer&) = delete;
  TlsFeedServer& operator=(const TlsFeedServer&) = delete;

  // Paths without an answer get 404.
  void answer(const std::string& path, Answer answer);
  std::string base() const;  // "https://127.0.0.1:<port>"
  std::uint16_t port() const { return port_; }
  std::vector<Request> requests() const;

  struct Impl;

private:
  std::unique_ptr<Impl> impl_;
  std::uint16_t port_ = 0;
};

// An http:// proxy that opens CONNECT tunnels and remembers each tunnel's target.
class TunnelProxy {
public:
  TunnelProxy();
  ~TunnelProxy();
  TunnelProxy(const TunnelProxy&) = delete;
  TunnelProxy& operator=(const TunnelProxy&) = delete;
  std::string address() const;  // "http://127.0.0.1:<port>"
  std::vector<std::string> targets() const;

  struct Impl;

private:
  std::unique_ptr<Impl> impl_;
};

// An Ed25519 key pair in minisign's forms.
class MinisignKeyPair {
public:
  MinisignKeyPair();
  ~MinisignKeyPair();
  MinisignKeyPair(const MinisignKeyPair&) = delete;
  MinisignKeyPair& operator=(const MinisignKeyPair&) = delete;

  // Base64 of the public-key file, as a build carries it.
  std::string encoded_public_key() const;
  const std::array<std::uint8_t, 8>& key_id() const { return key_id_; }

  struct SignOptions {
    bool prehashed = true;  // "ED": the signature covers the file's BLAKE2b-512 hash
    std::string trusted_comment = "timestamp:1767225600\tfile:kelvo.deb";
    // Changes after signing, to make signatures that must not verify.
    std::string comment_after_signing;
    std::array<std::uint8_t, 8> key_id_written{};  // all zero: the pair's own id
  };
  // Base64 of the whole signature file, as a release manifest carries it.
  std::string sign(std::string_view data, const SignOptions& options) const;

  struct Key;

private:
  std::unique_ptr<Key> key_;
  std::array<std::uint8_t, 8> key_id_{};
};

std::string encode_base64(std::string_view bytes);

}  // namespace kelvo::shell::test
