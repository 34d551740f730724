#pragma once
// A printer's MQTT broker on loopback, scripted: it records every packet a client sends and answers
// as the test says, so that each outcome of a status query or a start request can be caused.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "net/mqtt.hpp"
#include "net/tls.hpp"
#include "server_program.hpp"
#include "tls_test_server.hpp"

namespace kelvo::print::test {

// The printer of the tests: its serial number (its certificate's common name) and access code.
inline const std::string serial = "01P00A000000001";
inline const std::string access_code = "12345678";

struct BrokerScript {
  std::optional<int> connack = 0;  // none: the CONNECT is never answered
  bool close_after_connect = false;
  // Written after the client's SUBSCRIBE and PUBLISH, each piece in a write of its own.
  std::vector<std::string> after_request;
};

struct BrokerLog {
  bool handshake = false;
  std::vector<net::MqttPacket> packets;  // in the order they came
  std::size_t bytes = 0;                 // every byte of application data received
};

class FakeBroker {
public:
  FakeBroker(const kelvo::test::TestCertificate& certificate, BrokerScript script);
  std::uint16_t port() const { return server_.port(); }
  // Once the client has gone: what the broker saw.
  const BrokerLog& log();

private:
  kelvo::test::TlsServer server_;
  BrokerLog log_;
};

// A report on the report topic, as a printer publishes it (QoS 0).
std::string report_packet(const std::string& serial, const std::string& payload);

// Debian's mosquitto, started in `folder` on a free loopback port with a TLS listener showing the
// certificate and one user, "bblp" with the access code, allowed in. A machine without it fails the
// test that asks for it.
class MosquittoBroker {
public:
  MosquittoBroker(const std::filesystem::path& folder, const kelvo::test::TestCertificate& certificate,
                  const std::string& code);
  // False, with the reason in `output`, when it is not installed or did not come up.
  bool up() const { return up_; }
  std::uint16_t port() const { return port_; }
  std::string output() const;

private:
  std::optional<kelvo::test::ServerProgram> program_;
  std::string missing_;
  std::uint16_t port_ = 0;
  bool up_ = false;
};

// A printer on a broker: once subscribed to its request topic (the constructor waits for the
// SUBACK, so no request can be missed), it answers the first request it is sent with `answer` on
// its report topic, as a Bambu printer does.
class BrokerPrinter {
public:
  BrokerPrinter(int port, const std::string& serial, const std::string& code, std::string answer);
  ~BrokerPrinter();
  bool subscribed() const { return subscribed_; }
  // The request it answered, once it has.
  const std::string& request();

private:
  std::unique_ptr<net::TlsClientContext> context_;
  std::unique_ptr<net::TlsConnection> connection_;
  std::string buffer_;
  std::string request_;
  bool subscribed_ = false;
  std::thread thread_;
};

}  // namespace kelvo::print::test
