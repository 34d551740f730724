// The MQTT packets byte for byte, and taking packets off a stream that arrives in pieces.
#include <gtest/gtest.h>

#include "net/mqtt.hpp"

namespace kelvo::net {
namespace {

// Appends byte by byte, so zeros inside a packet are kept. Values run from 0 to 255; the cast
// gives those above 127 the same bit pattern in a signed char.
std::string bytes(std::initializer_list<int> values) {
  std::string text;
  for (int value : values) text += static_cast<char>(value);
  return text;
}

// Each length byte carries 7 bits, lowest first, and its top bit says that another follows. 300 is
// 2 * 128 + 44, so it is sent as 44 + 0x80 = 0xAC, then 0x02. The cases sit on the edges: 127 is
// the last length to fit one byte, 128 the first to need two, 16384 the first to need three.
TEST(MqttPackets, RemainingLengthIsAVariableByteInteger) {
  struct Case {
    std::size_t length;
    std::string prefix;
  } cases[] = {
      {0, bytes({0x30, 0x00})},
      {127, bytes({0x30, 0x7F})},
      {128, bytes({0x30, 0x80, 0x01})},
      {300, bytes({0x30, 0xAC, 0x02})},
      {16384, bytes({0x30, 0x80, 0x80, 0x01})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    const std::string packet = mqtt_packet(0x30, std::string(c.length, 'p'));
    EXPECT_EQ(packet.substr(0, c.prefix.size()), c.prefix);
    EXPECT_EQ(packet.size(), c.prefix.size() + c.length);
    // The parser takes the packet out of the string it is given, so it works on a copy and must
    // leave nothing behind.
    std::string buffer = packet;
    const std::optional<MqttPacket> taken = take_mqtt_packet(buffer);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->body.size(), c.length);
    EXPECT_TRUE(buffer.empty());
  }
}

TEST(MqttPackets, TheClientsPacketsAreTheProtocolsBytes) {
  const std::string connect = mqtt_connect_packet("kelvo-0123456789abcdef", "bblp", "12345678", 60);
  // The fixed header is 2 bytes and the rest 50 (0x32): 10 bytes of protocol name, level, flags
  // and keep-alive, then the three texts, each behind a 2-byte length: 24 + 6 + 10.
  EXPECT_EQ(connect.size(), 52u);
  // The flags 0xC2 announce a user name, a password and a clean session; the last two bytes are
  // the 60 seconds of keep-alive, high byte first.
  EXPECT_EQ(connect.substr(0, 12), bytes({0x10, 0x32, 0x00, 0x04, 'M', 'Q', 'T', 'T', 0x04, 0xC2, 0x00, 0x3C}));
  EXPECT_EQ(connect.substr(12), bytes({0x00, 22}) + "kelvo-0123456789abcdef" + bytes({0x00, 4}) + "bblp" +
                                    bytes({0x00, 8}) + "12345678");

  // The length 22 is 2 for the packet identifier, 2 + 17 for the topic and 1 for the requested QoS
  // of 0. The low bits of 0x82 are fixed by the protocol for a SUBSCRIBE.
  EXPECT_EQ(mqtt_subscribe_packet(1, "device/01P/report"),
            bytes({0x82, 22, 0x00, 0x01, 0x00, 17}) + "device/01P/report" + bytes({0x00}));
  // The payload has no length of its own: it is whatever remains of the 7 bytes after 2 + 3 for
  // the topic.
  EXPECT_EQ(mqtt_publish_packet("t/r", "{}"), bytes({0x30, 7, 0x00, 3}) + "t/r{}");
  EXPECT_EQ(mqtt_disconnect_packet(), bytes({0xE0, 0x00}));

  // A text field carries a 16-bit length: a longer one cannot be sent at all.
  const std::string too_long(max_mqtt_text_bytes + 1, 't');
  // An empty string is the refusal, which no real packet can be mistaken for, as each has at least
  // two bytes.
  EXPECT_EQ(mqtt_connect_packet("kelvo-1", "bblp", too_long, 60), "");
  EXPECT_EQ(mqtt_subscribe_packet(1, too_long), "");
  EXPECT_EQ(mqtt_publish_packet(too_long, "{}"), "");
}

TEST(MqttPackets, PacketsAreTakenOffTheStreamWholeAndInOrder) {
  const std::string connack = bytes({0x20, 0x02, 0x00, 0x05});
  const std::string publish = mqtt_publish_packet("device/S/report", R"({"print":{}})");
  // Five bytes of the PUBLISH hold its type, its length, the topic's length and one letter, so the
  // parser knows the size and still has to wait.
  std::string buffer = connack + publish.substr(0, 5);
  std::optional<MqttPacket> first = take_mqtt_packet(buffer);
  ASSERT_TRUE(first);
  EXPECT_EQ(connack_code(*first), 5);
  EXPECT_FALSE(take_mqtt_packet(buffer));  // the rest has not arrived
  // An unfinished packet stays in the buffer untouched, so the caller can append what arrives next
  // and ask again.
  EXPECT_EQ(buffer, publish.substr(0, 5));
  buffer += publish.substr(5) + bytes({0x90, 0x03, 0x00, 0x01, 0x00});  // and a SUBACK behind it
  const std::optional<MqttPacket> second = take_mqtt_packet(buffer);
  ASSERT_TRUE(second);
  const std::optional<PublishMessage> message = parse_publish(*second);
  ASSERT_TRUE(message);
  EXPECT_EQ(message->topic, "device/S/report");
  EXPECT_EQ(message->payload, R"({"print":{}})");
  const std::optional<MqttPacket> third = take_mqtt_packet(buffer);
  ASSERT_TRUE(third);
  EXPECT_EQ(third->type, 0x90);
  // Both readers check the packet's type first, so a caller may offer any packet to either of
  // them.
  EXPECT_FALSE(connack_code(*third));
  EXPECT_FALSE(parse_publish(*third));
  EXPECT_TRUE(buffer.empty());
}

// A length is 1 to 4 bytes, and the cap seen here is 1,048,576: 0x80 0x80 0x40 is 64 * 16384,
// exactly the cap, while 0x81 in front makes it one more and is corrupt.
TEST(MqttPackets, ACorruptLengthEmptiesTheBuffer) {
  struct Case {
    const char* what;
    std::string stream;
    bool corrupt;  // else: wait for more
  } cases[] = {
      {"four length bytes asking for a fifth, and one more byte", bytes({0x30, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}), true},
      {"four length bytes asking for a fifth, nothing more yet", bytes({0x30, 0xFF, 0xFF, 0xFF, 0xFF}), false},
      {"a declared length above the cap", bytes({0x30, 0x81, 0x80, 0x40}), true},
      {"a declared length at the cap, body still coming", bytes({0x30, 0x80, 0x80, 0x40, 'x'}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string buffer = c.stream;
    const std::optional<MqttPacket> taken = take_mqtt_packet(buffer);
    if (c.corrupt) {
      ASSERT_TRUE(taken);
      // Type 0 is reserved in MQTT, so this packet tells the caller that the stream is lost, as
      // distinct from no packet, which means wait. The buffer is emptied because no later packet
      // boundary can be found.
      EXPECT_EQ(taken->type, 0);
      EXPECT_EQ(taken->body, "");
      EXPECT_TRUE(buffer.empty());
    } else {
      EXPECT_FALSE(taken);
      EXPECT_EQ(buffer, c.stream);
    }
  }
}

TEST(MqttPackets, APublishAboveQosZeroHasItsPacketIdentifierSkipped) {
  // The same body is read under three first bytes. Bits 1 and 2 of that byte are the QoS: at 1 or
  // 2 the two bytes after the topic are the identifier, at 0 they already belong to the payload.
  const std::string body = bytes({0x00, 0x03}) + "a/b" + bytes({0x12, 0x34}) + "payload";
  EXPECT_EQ(parse_publish({0x32, body})->payload, "payload");  // QoS 1
  EXPECT_EQ(parse_publish({0x34, body})->payload, "payload");  // QoS 2
  EXPECT_EQ(parse_publish({0x30, body})->payload, bytes({0x12, 0x34}) + "payload");
  EXPECT_FALSE(parse_publish({0x32, bytes({0x00, 0x03}) + "a/b" + bytes({0x12})}));  // ends inside the identifier
  EXPECT_FALSE(parse_publish({0x30, bytes({0x00, 0x09}) + "a/b"}));                  // ends inside the topic
  // A CONNACK body is two bytes, flags and then the code; with one byte there is no code to
  // report.
  EXPECT_FALSE(connack_code({0x20, bytes({0x00})}));
}

}  // namespace
}  // namespace kelvo::net
