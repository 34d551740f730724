/*
 * Builds MQTT control packets as strings of bytes and takes received ones apart again. The
 * builders put their fields into a body and let mqtt_packet set the first byte and the length in
 * front. On the receiving side wait_for_mqtt_packet lets the connection append to the caller's
 * buffer, take_mqtt_packet cuts whole packets off its front, and the caller's test picks one,
 * which connack_code or parse_publish can then read. That buffer is the only state carried from
 * call to call, so one connection needs the same buffer for every wait.
 */
#include "net/mqtt.hpp"

#include <algorithm>

#include "base/wait_bound.hpp"
#include "net/tls.hpp"
#include "socket_link.hpp"

namespace kelvo::net {

namespace {

// Seven bits a byte, the lowest first, with the top bit set while more bytes follow: 321 gives
// 0xC1 (65 with the top bit) and then 0x02. The test stands at the loop's end so that a length of
// 0 still writes its one zero byte.
void append_length(std::string& bytes, std::size_t length) {
  do {
    std::uint8_t digit = length % 128;
    length /= 128;
    if (length > 0) digit |= 0x80;
    bytes += static_cast<char>(digit);
  } while (length > 0);
}

void append_u16(std::string& bytes, std::size_t value) {
  bytes += static_cast<char>((value >> 8) & 0xff);
  bytes += static_cast<char>(value & 0xff);
}

// False when the text is too long for its 16-bit length.
bool append_text(std::string& bytes, std::string_view text) {
  if (text.size() > max_mqtt_text_bytes) return false;
  append_u16(bytes, text.size());
  bytes += text;
  return true;
}

}  // namespace

std::string mqtt_packet(std::uint8_t first_byte, std::string_view body) {
  std::string bytes(1, static_cast<char>(first_byte));
  append_length(bytes, body.size());
  bytes += body;
  return bytes;
}

std::string mqtt_connect_packet(std::string_view client_id, std::string_view user, std::string_view password,
                                int keep_alive_seconds) {
  std::string body;
  append_text(body, "MQTT");
  body += '\x04';  // protocol level 3.1.1
  body += '\xC2';  // user name, password, clean session; no will
  append_u16(body, static_cast<std::size_t>(std::clamp(keep_alive_seconds, 0, 65535)));
  if (!append_text(body, client_id) || !append_text(body, user) || !append_text(body, password)) return {};
  return mqtt_packet(0x10, body);
}

std::string mqtt_subscribe_packet(std::uint16_t packet_id, std::string_view topic) {
  std::string body;
  append_u16(body, packet_id);
  if (!append_text(body, topic)) return {};
  // Appended as a single character: a string literal holding only a zero would append nothing.
  body += '\x00';  // QoS 0
  // Type 8 with the flag bits 0010, which the protocol demands of a SUBSCRIBE.
  return mqtt_packet(0x82, body);
}

std::string mqtt_publish_packet(std::string_view topic, std::string_view payload) {
  std::string body;
  if (!append_text(body, topic)) return {};
  body += payload;
  return mqtt_packet(0x30, body);
}

std::string mqtt_disconnect_packet() { return mqtt_packet(0xE0, {}); }

std::optional<MqttPacket> take_mqtt_packet(std::string& buffer) {
  if (buffer.size() < 2) return std::nullopt;
  std::size_t length = 0;
  std::size_t multiplier = 1;
  std::size_t position = 1;
  for (;;) {
    if (position >= buffer.size()) return std::nullopt;  // the length has not all arrived
    const auto digit = static_cast<std::uint8_t>(buffer[position]);
    length += (digit & 0x7f) * multiplier;
    ++position;
    if ((digit & 0x80) == 0) break;
    multiplier *= 128;
    if (position == 5) {
      // The fourth length byte still asks for more: only a corrupt stream does that.
      if (buffer.size() > 5) {
        buffer.clear();
        return MqttPacket{};
      }
      // Exactly five bytes are here, so the verdict waits for the next one and the buffer stays as
      // it is.
      return std::nullopt;
    }
  }
  if (length > max_mqtt_packet_bytes) {
    buffer.clear();
    return MqttPacket{};
  }
  // Nothing has been erased yet, so the next call starts again from the first byte once more has
  // arrived.
  if (buffer.size() - position < length) return std::nullopt;
  MqttPacket packet{static_cast<std::uint8_t>(buffer[0]), buffer.substr(position, length)};
  buffer.erase(0, position + length);
  return packet;
}

std::optional<int> connack_code(const MqttPacket& packet) {
  if ((packet.type >> 4) != 2 || packet.body.size() != 2) return std::nullopt;
  return static_cast<std::uint8_t>(packet.body[1]);
}

std::optional<PublishMessage> parse_publish(const MqttPacket& packet) {
  if ((packet.type >> 4) != 3 || packet.body.size() < 2) return std::nullopt;
  const std::size_t topic_length =
      (std::size_t(static_cast<std::uint8_t>(packet.body[0])) << 8) | static_cast<std::uint8_t>(packet.body[1]);
  // Both sizes are checked before the cuts below, because substr throws when it starts past the
  // end. A topic of 3 bytes at QoS 1 puts the payload at 2 + 3 + 2 = 7.
  if (packet.body.size() < topic_length + 2) return std::nullopt;
  std::size_t payload_start = topic_length + 2;
  if (packet.type & 0x06) payload_start += 2;  // QoS 1 or 2: the packet identifier
  if (packet.body.size() < payload_start) return std::nullopt;
  return PublishMessage{packet.body.substr(2, topic_length), packet.body.substr(payload_start)};
}

bool wait_for_mqtt_packet(TlsConnection& connection, std::string& buffer, std::chrono::steady_clock::time_point deadline,
                          std::string& failure, const std::function<bool(const MqttPacket&)>& accepted) {
  for (;;) {
    // Buffered packets are tried before the clock is read, so one that came with the last read
    // still counts at the deadline. Bytes behind the accepted packet stay in the buffer for the
    // next wait.
    while (std::optional<MqttPacket> packet = take_mqtt_packet(buffer)) {
      if (accepted(*packet)) return true;
    }
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) {
      failure = no_answer_in_time;
      return false;
    }
    // Whole seconds rounded up, and the read held to the deadline itself: never early, never late.
    const waits::Scope until(deadline);
    const int seconds = static_cast<int>(std::chrono::ceil<std::chrono::seconds>(left).count());
    if (!connection.read(buffer, std::max(seconds, 1), failure)) {
      // A read that finds the stream ended leaves the failure text alone, so the sentence is
      // supplied here.
      if (connection.closed()) failure = "it closed the connection";
      return false;
    }
  }
}

}  // namespace kelvo::net
