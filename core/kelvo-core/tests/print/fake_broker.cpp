#include "fake_broker.hpp"

#include "print/bambu_link.hpp"

namespace kelvo::print::test {

namespace {

// The next whole packet the client sends; none once it has gone.
std::optional<net::MqttPacket> next_packet(kelvo::test::TlsPeer& peer, std::string& buffer, BrokerLog& log) {
  for (;;) {
    if (std::optional<net::MqttPacket> packet = net::take_mqtt_packet(buffer)) {
      log.packets.push_back(*packet);
      return packet;
    }
    const std::string more = peer.read_some();
    if (more.empty()) return std::nullopt;
    log.bytes += more.size();
    buffer += more;
  }
}

}  // namespace

FakeBroker::FakeBroker(const kelvo::test::TestCertificate& certificate, BrokerScript script) : server_(certificate) {
  server_.serve([this, script = std::move(script)](kelvo::test::TlsPeer& peer) {
    log_.handshake = peer.handshake();
    if (!log_.handshake) return;
    std::string buffer;
    if (!next_packet(peer, buffer, log_)) return;  // CONNECT
    if (script.close_after_connect) {
      peer.close_notify();
      return;
    }
    if (!script.connack) {
      while (next_packet(peer, buffer, log_)) {
      }
      return;
    }
    peer.write(std::string{'\x20', '\x02', '\x00', static_cast<char>(*script.connack)});
    if (*script.connack == 0 && next_packet(peer, buffer, log_) && next_packet(peer, buffer, log_)) {
      for (const std::string& piece : script.after_request) peer.write(piece);
    }
    while (next_packet(peer, buffer, log_)) {  // until the client leaves
    }
  });
}

const BrokerLog& FakeBroker::log() {
  server_.wait();
  return log_;
}

std::string report_packet(const std::string& serial, const std::string& payload) {
  return net::mqtt_publish_packet(report_topic(serial), payload);
}

}  // namespace kelvo::print::test
