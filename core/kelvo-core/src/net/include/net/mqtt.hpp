#pragma once
// The few MQTT 3.1.1 control packets a printer exchange needs, byte for byte, and the bounded read
// loop that waits for one kind of packet. No keep-alive ping is ever sent and nothing received is
// acknowledged: an exchange ends long before the keep-alive matters.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kelvo::net {

class TlsConnection;

struct MqttPacket {
  std::uint8_t type = 0;  // the first byte: packet type in the high four bits, flags in the low four
  std::string body;       // everything after the remaining length
};

struct PublishMessage {
  std::string topic;
  std::string payload;
};

// The largest packet taken off a stream; a longer declared length counts as a corrupt stream, so a
// peer cannot make the reader buffer without end.
inline constexpr std::size_t max_mqtt_packet_bytes = std::size_t(1) << 20;
// A text field carries a 16-bit length.
inline constexpr std::size_t max_mqtt_text_bytes = 65535;

// The first byte, the remaining length as a variable byte integer, then the body.
std::string mqtt_packet(std::uint8_t first_byte, std::string_view body);
// CONNECT with a user name and password, a clean session and no will. Empty when a text is longer
// than `max_mqtt_text_bytes` and so cannot be sent.
std::string mqtt_connect_packet(std::string_view client_id, std::string_view user, std::string_view password,
                                int keep_alive_seconds);
// SUBSCRIBE to one topic at QoS 0. Empty when the topic is too long to send.
std::string mqtt_subscribe_packet(std::uint16_t packet_id, std::string_view topic);
// PUBLISH at QoS 0, neither duplicate nor retained. Empty when the topic is too long to send.
std::string mqtt_publish_packet(std::string_view topic, std::string_view payload);
std::string mqtt_disconnect_packet();

// Takes the first whole packet off the front of the buffer. Nothing while it is incomplete. A
// remaining length of more than four bytes, or above `max_mqtt_packet_bytes`, is a corrupt stream:
// the buffer is emptied and a packet of type 0 returned, which no wait accepts.
std::optional<MqttPacket> take_mqtt_packet(std::string& buffer);
// The return code of a CONNACK.
std::optional<int> connack_code(const MqttPacket& packet);
// The topic and payload of a PUBLISH (its packet identifier skipped when its QoS is above 0).
std::optional<PublishMessage> parse_publish(const MqttPacket& packet);

// Reads until a packet passes `accepted` (the others are dropped) or the steady clock reaches the
// deadline. Each read waits for the seconds left, cut to a whole number and at least one, so the
// deadline may be overrun by up to a second. False with `failure` written: "it did not answer in
// time", "it closed the connection", or the sentence of the read that failed.
bool wait_for_mqtt_packet(TlsConnection& connection, std::string& buffer, std::chrono::steady_clock::time_point deadline,
                          std::string& failure, const std::function<bool(const MqttPacket&)>& accepted);

}  // namespace kelvo::net
