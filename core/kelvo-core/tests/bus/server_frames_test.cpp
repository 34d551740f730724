// The WebSocket frames as the bus reads and writes them, driven byte by byte from a plain socket:
// fragments, control frames, and the protocol errors a careless or hostile client sends.
#include <gtest/gtest.h>

#include "bus_fixture.hpp"
#include "raw_socket.hpp"

namespace kelvo::bus {
namespace {

using test::BusFixture;

// The opcodes used below are the protocol's: 0 continues a message, 1 is text, 8 a close, 9 a ping
// and 10 a pong.
struct Frame {
  bool fin = true;
  int opcode = 0;
  std::string payload;
};

// A client that speaks the framing itself, so it can also speak it wrong.
class RawClient {
public:
  RawClient(std::uint16_t port, const std::string& token)
      : fd_(test::connect_raw(port)), upgraded_(fd_ >= 0 && test::upgrade_raw(fd_, token)) {}
  ~RawClient() { ::close(fd_); }
  bool upgraded() const { return upgraded_; }

  void send_bytes(const std::string& bytes) { test::send_raw(fd_, bytes); }

  // A client frame: masked unless told otherwise; `first_byte_extra` sets reserved bits.
  static std::string frame(int opcode, const std::string& payload, bool fin = true, bool masked = true,
                           int first_byte_extra = 0) {
    std::string bytes;
    // The fin bit is the top one and the opcode the low four: a final text frame starts with 0x81,
    // an unfinished one with 0x01, and a final one with the extra 0x40 with 0xC1.
    bytes += static_cast<char>((fin ? 0x80 : 0) | first_byte_extra | opcode);
    const char mask_bit = masked ? char(0x80) : char(0);
    // Up to 125 the length fits beside the mask bit. From 126 on, that place holds the marker 126
    // and two bytes follow, high byte first: 126 is sent as 0xFE 0x00 0x7E. The 64-bit form is not
    // written, so a payload must stay under 65536 bytes.
    if (payload.size() < 126) {
      bytes += static_cast<char>(mask_bit | payload.size());
    } else {
      bytes += static_cast<char>(mask_bit | 126);
      bytes += static_cast<char>(payload.size() >> 8);
      bytes += static_cast<char>(payload.size() & 0xFF);
    }
    const char key[4] = {0x12, 0x34, 0x56, 0x78};
    // The key goes ahead of the payload so the receiver can undo the XOR. It has no terminating
    // zero, hence the explicit length.
    if (masked) bytes.append(key, 4);
    for (std::size_t i = 0; i < payload.size(); ++i) bytes += masked ? char(payload[i] ^ key[i % 4]) : payload[i];
    return bytes;
  }

  // The next frame from the bus; nothing once the connection has ended.
  std::optional<Frame> next() {
    // Unsigned, so that a byte of 0x80 or more is not sign-extended when it joins the length.
    unsigned char head[2];
    if (!read_exactly(head, 2)) return std::nullopt;
    // No key is read after the length, because a server's frames are unmasked.
    std::uint64_t length = head[1] & 0x7F;
    if (length >= 126) {
      unsigned char extended[8];
      const int count = length == 126 ? 2 : 8;
      if (!read_exactly(extended, count)) return std::nullopt;
      // The marker gives way to the real length, high byte first: 0x01 0x00 makes 256.
      length = 0;
      for (int i = 0; i < count; ++i) length = (length << 8) | extended[i];
    }
    Frame frame{(head[0] & 0x80) != 0, head[0] & 0x0F, std::string(length, '\0')};
    // A payload cut short gives no frame at all rather than a partial one.
    if (length > 0 && !read_exactly(frame.payload.data(), length)) return std::nullopt;
    return frame;
  }
  // True when the bus closed the TCP connection.
  bool ended() {
    char c;
    // Zero is the peer's orderly end. A byte still waiting gives 1 and so false, which means this
    // also checks that nothing follows the last frame read; that byte is consumed.
    return ::recv(fd_, &c, 1, 0) == 0;
  }

private:
  bool read_exactly(void* into, std::size_t size) {
    auto* bytes = static_cast<char*>(into);
    while (size > 0) {
      // One recv may return less than was asked for, so the loop goes on until the size is
      // reached; an end, an error or a timeout gives up.
      const ssize_t got = ::recv(fd_, bytes, size, 0);
      if (got <= 0) return false;
      bytes += got;
      size -= static_cast<std::size_t>(got);
    }
    return true;
  }

  // Must stay declared before `upgraded_`: members are initialised in this order, and the upgrade
  // uses the descriptor.
  int fd_;
  bool upgraded_;
};

// The code goes first, high byte first: 1001 is 0x03 0xE9. Without a reason the payload is those
// two bytes alone.
std::string close_payload(std::uint16_t code, const std::string& reason = "") {
  return std::string{static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)} + reason;
}

// The cuts at 10 and 30 below fall after the comma behind the id and before the last letter of the
// command's name.
const std::string envelope = R"({"id":"a","cmd":"query.commands","args":{"limit":1}})";

TEST(BusFrames, FragmentsAndHeadersSplitAnywhereMakeOneCommand) {
  BusFixture bus;
  register_command_families(bus.registry);
  ASSERT_TRUE(bus.start());
  RawClient client(bus.port(), bus.token());
  ASSERT_TRUE(client.upgraded());
  // Three fragments with a ping between them, sent one byte at a time.
  const std::string bytes = RawClient::frame(1, envelope.substr(0, 10), false) +
                            RawClient::frame(9, "are you there") +
                            RawClient::frame(0, envelope.substr(10, 20), false) +
                            RawClient::frame(0, envelope.substr(30), true);
  for (char c : bytes) client.send_bytes(std::string(1, c));

  // The pong comes before the reply, since the ping is whole while the text message still lacks
  // its last fragment.
  std::optional<Frame> pong = client.next();
  ASSERT_TRUE(pong);
  EXPECT_EQ(pong->opcode, 10);
  EXPECT_EQ(pong->payload, "are you there");
  std::optional<Frame> reply = client.next();
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->opcode, 1);
  EXPECT_TRUE(reply->fin);
  json answer = json::parse(reply->payload);
  EXPECT_EQ(answer["id"], "a");
  EXPECT_EQ(answer["ok"], true) << reply->payload;
}

TEST(BusFrames, AClientsCloseIsAnsweredWithItsCodeAndLogged) {
  BusFixture bus;
  ASSERT_TRUE(bus.start());
  RawClient client(bus.port(), bus.token());
  ASSERT_TRUE(client.upgraded());
  client.send_bytes(RawClient::frame(8, close_payload(1001, "window closed")));
  std::optional<Frame> answer = client.next();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->opcode, 8);
  // Only the code comes back; the client's reason shows in the log line instead.
  EXPECT_EQ(answer->payload, close_payload(1001));
  EXPECT_TRUE(client.ended());
  bus.stop();
  const auto lines = bus.log_lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "client cl:1 disconnected with code 1001: window closed"),
            lines.end());
}

TEST(BusFrames, ProtocolErrorsCloseWithTheirCode) {
  // What is sent, then the code and reason expected both in the close frame and in the log. The
  // long ping is one byte past the 125 a control frame may carry, 0xC0 0xAF is an overlong
  // encoding, and a one-byte close cannot hold the two-byte code.
  struct Case {
    const char* name;
    std::string bytes;
    std::uint16_t code;
    std::string reason;
  } cases[] = {
      {"unmasked", RawClient::frame(1, envelope, true, false), 1002, "the frame was malformed"},
      {"reserved bit", RawClient::frame(1, envelope, true, true, 0x40), 1002, "the frame was malformed"},
      {"unknown opcode", RawClient::frame(3, "x"), 1002, "unknown opcode"},
      {"long ping", RawClient::frame(9, std::string(126, 'p')), 1002, "a control frame was fragmented or too long"},
      {"fragmented ping", RawClient::frame(9, "p", false), 1002, "a control frame was fragmented or too long"},
      {"continuation first", RawClient::frame(0, envelope), 1002, "a message was interleaved with another"},
      {"text inside text", RawClient::frame(1, "{", false) + RawClient::frame(1, "}"), 1002,
       "a message was interleaved with another"},
      {"bad UTF-8", RawClient::frame(1, "{\"id\":\"\xc0\xaf\"}"), 1007, "the text frame was not valid UTF-8"},
      {"one-byte close", RawClient::frame(8, "x"), 1002, "the close frame was malformed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new bus for each case, so its client is cl:1 every time, as the log line below expects.
    BusFixture bus;
    ASSERT_TRUE(bus.start());
    RawClient client(bus.port(), bus.token());
    ASSERT_TRUE(client.upgraded());
    client.send_bytes(c.bytes);
    std::optional<Frame> close = client.next();
    ASSERT_TRUE(close);
    EXPECT_EQ(close->opcode, 8);
    // Here the bus closes first, so its frame carries the reason as well as the code.
    EXPECT_EQ(close->payload, close_payload(c.code, c.reason));
    // Nothing more is read from a stream that broke the protocol: the bus ends the connection.
    EXPECT_TRUE(client.ended());
    bus.stop();
    const auto lines = bus.log_lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "client cl:1 closed by the core with code " + std::to_string(c.code) + ": " + c.reason),
              lines.end());
  }
}

}  // namespace
}  // namespace kelvo::bus
