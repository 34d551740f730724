/*
 * Stands in for both ends of a printer's MQTT link over TLS on loopback: a scripted broker, a real
 * mosquitto process, and a printer that answers one request through a broker. The scripted session
 * runs in the callback given to the server and fills log_ as packets arrive, so a test reads it
 * through log(), which waits first. The printer subscribes in its constructor and then hands
 * connection_, buffer_ and request_ to its thread, which is joined before request_ is read or the
 * object goes.
 */
#include "fake_broker.hpp"

#include "base/platform.hpp"
#include "base/process.hpp"
#include "print/bambu_link.hpp"
#include "test_support.hpp"

namespace kelvo::print::test {

namespace {

// The next whole packet the client sends; none once it has gone.
std::optional<net::MqttPacket> next_packet(kelvo::test::TlsPeer& peer, std::string& buffer, BrokerLog& log) {
  // The buffer is tried before the peer is read, since one read may bring several packets or part
  // of one. What is left over stays in the caller's buffer for the next call.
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
    // The connection is kept open and read, so the client meets silence rather than a close.
    if (!script.connack) {
      while (next_packet(peer, buffer, log_)) {
      }
      return;
    }
    // CONNACK: type 0x20, two bytes to follow, no session present, then the return code. A
    // character list is used because a string literal would end at the zero byte.
    peer.write(std::string{'\x20', '\x02', '\x00', static_cast<char>(*script.connack)});
    // The two packets are counted, not checked for type. A refusing code, such as 5, goes straight
    // to the loop below.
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

MosquittoBroker::MosquittoBroker(const std::filesystem::path& folder, const kelvo::test::TestCertificate& certificate,
                                 const std::string& code) {
  const std::optional<std::string> mosquitto = kelvo::test::find_program("mosquitto");
  const std::optional<std::string> passwd = kelvo::test::find_program("mosquitto_passwd");
  if (!mosquitto || !passwd) {
    missing_ = "mosquitto is not installed (scripts/setup installs it)";
    return;
  }
  certificate.write(folder / "broker-cert.pem", folder / "broker-key.pem");
  const process::RunResult made =
      process::run_captured(*passwd, {"-c", "-b", (folder / "passwords").string(), "bblp", code}, 30);
  if (made.exitCode != 0) {
    missing_ = "mosquitto_passwd failed: " + made.output;
    return;
  }
  port_ = kelvo::test::free_loopback_port();
  // The current account is named as `user` because mosquitto started as root otherwise switches to
  // an account of its own, which might not read these files.
  kelvo::test::write_text(folder / "mosquitto.conf",
                          "listener " + std::to_string(port_) + " 127.0.0.1\ncertfile " +
                              (folder / "broker-cert.pem").string() + "\nkeyfile " + (folder / "broker-key.pem").string() +
                              "\ntls_version tlsv1.2\nallow_anonymous false\npassword_file " +
                              (folder / "passwords").string() + "\npersistence false\nuser " + platform::user_name() +
                              "\nlog_dest stdout\n");
  program_.emplace(*mosquitto, std::vector<std::string>{"-c", (folder / "mosquitto.conf").string()},
                   folder / "mosquitto.log");
  up_ = program_->wait_for_port(port_);
}

std::string MosquittoBroker::output() const { return program_ ? program_->output() : missing_; }

BrokerPrinter::BrokerPrinter(int port, const std::string& serial, const std::string& code, std::string answer) {
  context_ = net::open_tls_client();
  std::string failure;
  connection_ = net::connect_tls(*context_, "127.0.0.1", port, 5, failure);
  if (!connection_) return;
  const auto deadline = [] { return std::chrono::steady_clock::now() + std::chrono::seconds(10); };
  // The first step to fail ends the chain, leaving subscribed_ false and no thread started. 0x90
  // is the type of a SUBACK.
  if (!connection_->write(net::mqtt_connect_packet("printer-" + serial, "bblp", code, 60), 5, failure) ||
      !net::wait_for_mqtt_packet(*connection_, buffer_, deadline(), failure,
                                 [](const net::MqttPacket& p) { return net::connack_code(p) == 0; }) ||
      !connection_->write(net::mqtt_subscribe_packet(2, request_topic(serial)), 5, failure) ||
      !net::wait_for_mqtt_packet(*connection_, buffer_, deadline(), failure,
                                 [](const net::MqttPacket& p) { return p.type == 0x90; })) {
    return;
  }
  subscribed_ = true;
  thread_ = std::thread([this, serial, answer = std::move(answer), deadline] {
    std::string failure;
    // Uses the same buffer_ as the waits above, so a request that came in one read with the SUBACK
    // is still found. Packets that are not a PUBLISH are passed over.
    net::wait_for_mqtt_packet(*connection_, buffer_, deadline(), failure, [&](const net::MqttPacket& packet) {
      const std::optional<net::PublishMessage> message = net::parse_publish(packet);
      if (!message) return false;
      request_ = message->payload;
      return true;
    });
    connection_->write(net::mqtt_publish_packet(report_topic(serial), answer), 5, failure);
    connection_->write(net::mqtt_disconnect_packet(), 5, failure);
  });
}

BrokerPrinter::~BrokerPrinter() {
  // Destroying a joinable std::thread ends the program, and this one still uses the members.
  if (thread_.joinable()) thread_.join();
}

const std::string& BrokerPrinter::request() {
  // The join orders the thread's write of request_ before this read; a second call finds nothing
  // to join.
  if (thread_.joinable()) thread_.join();
  return request_;
}

}  // namespace kelvo::print::test
