#pragma once
// A printer's MQTT broker on loopback, scripted: it records every packet a client sends and answers
// as the test says, so that each outcome of a status query or a start request can be caused.
#include <optional>
#include <string>
#include <vector>

#include "net/mqtt.hpp"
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

}  // namespace kelvo::print::test
