#pragma once
// A printer's FTP server on implicit TLS, scripted: control on one port, passive data on another,
// both sharing one TLS session cache. It records the commands it is sent, whether STOR came before
// the data connection's first handshake byte, whether the data session resumed the control's and
// the bytes stored. Its PASV reply names 127.0.0.2, where nothing listens: data must go to the
// control connection's host.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tls_test_server.hpp"

namespace kelvo::print::test {

struct FtpScript {
  // A reply in place of the good one, by command ("USER", "PASS", "STOR"...), "greeting" or "end".
  std::map<std::string, std::string> replies;
  bool silent = false;     // never greets
  bool drop_data = false;  // closes the data connection before its handshake, and says why
  // A data connection that does not resume the control's session is refused in its handshake.
  bool resumption_only = true;
  // Counts what it stores without keeping it (for large uploads).
  bool discard_data = false;
};

struct FtpLog {
  std::vector<std::string> commands;
  bool stor_before_hello = false;  // STOR was waiting on control when the data handshake's first byte came
  bool data_reused = false;
  std::string data;
  std::size_t data_bytes = 0;
};

class FakeFtps {
public:
  FakeFtps(const kelvo::test::TestCertificate& certificate, FtpScript script);
  std::uint16_t port() const { return server_.port(); }
  // Once the client has gone: what the server saw.
  const FtpLog& log();

private:
  void run(kelvo::test::TlsPeer& control, const FtpScript& script);

  kelvo::test::TlsServer server_;
  std::unique_ptr<kelvo::test::TlsListener> data_;
  FtpLog log_;
};

}  // namespace kelvo::print::test
