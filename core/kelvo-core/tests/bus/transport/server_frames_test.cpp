// The WebSocket frames as the bus reads and writes them, driven byte by byte from a plain socket:
// fragments, control frames, and the protocol errors a careless or hostile client sends.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <random>
#include <thread>

#include "bus/command/context.hpp"
#include "bus_fixture.hpp"
#include "commands/command_families.hpp"
#include "raw_socket.hpp"
#include "transport/client_roster.hpp"

namespace kelvo::bus {
namespace {

using test::BusFixture;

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
  // Tells the bus nothing more comes, as a client that gives up mid-frame does.
  void hang_up() { ::shutdown(fd_, SHUT_WR); }

  // A client frame: masked unless told otherwise; `first_byte_extra` sets reserved bits.
  static std::string frame(int opcode, const std::string& payload, bool fin = true, bool masked = true,
                           int first_byte_extra = 0) {
    std::string bytes;
    bytes += static_cast<char>((fin ? 0x80 : 0) | first_byte_extra | opcode);
    const char mask_bit = masked ? char(0x80) : char(0);
    if (payload.size() < 126) {
      bytes += static_cast<char>(mask_bit | payload.size());
    } else {
      bytes += static_cast<char>(mask_bit | 126);
      bytes += static_cast<char>(payload.size() >> 8);
      bytes += static_cast<char>(payload.size() & 0xFF);
    }
    const char key[4] = {0x12, 0x34, 0x56, 0x78};
    if (masked) bytes.append(key, 4);
    for (std::size_t i = 0; i < payload.size(); ++i) bytes += masked ? char(payload[i] ^ key[i % 4]) : payload[i];
    return bytes;
  }

  // A masked frame header with its length in the 64-bit form, whatever the length; no payload.
  static std::string long_header(int opcode, std::uint64_t length, bool fin = true) {
    std::string bytes{static_cast<char>((fin ? 0x80 : 0) | opcode), static_cast<char>(0x80 | 127)};
    for (int i = 7; i >= 0; --i) bytes += static_cast<char>(length >> (8 * i));
    return bytes + std::string("\x12\x34\x56\x78", 4);
  }

  // The next frame from the bus; nothing once the connection has ended.
  std::optional<Frame> next() {
    unsigned char head[2];
    if (!read_exactly(head, 2)) return std::nullopt;
    std::uint64_t length = head[1] & 0x7F;
    if (length >= 126) {
      unsigned char extended[8];
      const int count = length == 126 ? 2 : 8;
      if (!read_exactly(extended, count)) return std::nullopt;
      length = 0;
      for (int i = 0; i < count; ++i) length = (length << 8) | extended[i];
    }
    Frame frame{(head[0] & 0x80) != 0, head[0] & 0x0F, std::string(length, '\0')};
    if (length > 0 && !read_exactly(frame.payload.data(), length)) return std::nullopt;
    return frame;
  }
  // True when the bus closed the TCP connection.
  bool ended() {
    char c;
    const ssize_t got = ::recv(fd_, &c, 1, 0);
    // Bytes the bus never read make its close a reset; a timeout is not an end.
    return got == 0 || (got < 0 && errno == ECONNRESET);
  }

private:
  bool read_exactly(void* into, std::size_t size) {
    auto* bytes = static_cast<char*>(into);
    while (size > 0) {
      const ssize_t got = ::recv(fd_, bytes, size, 0);
      if (got <= 0) return false;
      bytes += got;
      size -= static_cast<std::size_t>(got);
    }
    return true;
  }

  int fd_;
  bool upgraded_;
};

std::string close_payload(std::uint16_t code, const std::string& reason = "") {
  return std::string{static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)} + reason;
}

// The first fragment of the split below ends inside the id's second character.
const std::string envelope = R"({"id":"éé","cmd":"query.commands","args":{"limit":1}})";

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

  std::optional<Frame> pong = client.next();
  ASSERT_TRUE(pong);
  EXPECT_EQ(pong->opcode, 10);
  EXPECT_EQ(pong->payload, "are you there");
  std::optional<Frame> reply = client.next();
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->opcode, 1);
  EXPECT_TRUE(reply->fin);
  json answer = json::parse(reply->payload);
  EXPECT_EQ(answer["id"], "éé");
  EXPECT_EQ(answer["ok"], true) << reply->payload;
}

// `head` and `tail` of a frame padded between them, inside a string, to `size` bytes.
std::string padded(const std::string& head, const std::string& tail, std::size_t size) {
  return head + std::string(size - head.size() - tail.size(), 'x') + tail;
}

// The next frame that is no event: the bus tells every connection of others who come and go, at
// whatever moment they do.
std::optional<Frame> next_past_events(RawClient& client) {
  for (std::optional<Frame> frame; (frame = client.next());) {
    if (frame->opcode != 1 || json::parse(frame->payload, nullptr, false).contains("id")) return frame;
  }
  return std::nullopt;
}

// The next reply, past the events of others who come and go.
json next_reply(RawClient& client) {
  for (std::optional<Frame> frame; (frame = client.next());) {
    json read = json::parse(frame->payload, nullptr, false);
    if (read.contains("id")) return read;
  }
  return json();
}

// A text frame longer than the bus's bound closes its connection with 1009 on its header's word,
// before any of its payload has come: nothing of it is read or queued. One of exactly the bound
// is read as any other.
TEST(BusFrames, AFramePastTheBoundClosesItsConnectionOnItsLengthAndOneAtItIsRead) {
  constexpr std::size_t bound = 4096;
  BusFixture bus;
  register_command_families(bus.registry);
  bus.options.max_message_bytes = bound;
  ASSERT_TRUE(bus.start());
  const std::string reason = "the bus accepts messages up to 4096 bytes";
  const struct {
    const char* name;
    std::string bytes;  // what is sent: no more than the header that says the frame is too long
  } cases[] = {
      {"one byte past it", RawClient::long_header(1, bound + 1)},
      {"a 64-bit length", RawClient::long_header(1, 1ull << 40)},
      {"fragments together past it", RawClient::frame(1, std::string(bound - 10, ' '), false) + RawClient::long_header(0, 11)},
  };
  auto bystander = bus.connect();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawClient client(bus.port(), bus.token());
    ASSERT_TRUE(client.upgraded());
    client.send_bytes(c.bytes);
    const std::optional<Frame> close = next_past_events(client);
    ASSERT_TRUE(close);
    EXPECT_EQ(close->opcode, 8);
    EXPECT_EQ(close->payload, close_payload(1009, reason));
    EXPECT_TRUE(test::call(*bystander, c.name, "query.commands", {{"limit", 1}})["ok"] == true);
  }
  // At the bound exactly, the frame is read as sent: here a command with an argument it does not take.
  RawClient exact(bus.port(), bus.token());
  ASSERT_TRUE(exact.upgraded());
  exact.send_bytes(RawClient::frame(1, padded(R"({"id":"e","cmd":"query.commands","args":{"pad":")", R"("}})", bound)));
  const json read = next_reply(exact);
  EXPECT_EQ(read["id"], "e");
  EXPECT_EQ(read["error"]["code"], "SCHEMA_VALIDATION_FAILED") << read;
  EXPECT_TRUE(bus.wait_for_log("client cl:2 closed by the core with code 1009: " + reason));
}

// A text frame its connection's share of the frame budget has no room for is read to its end,
// none of it kept but its top-level id wherever it stands, and refused under that id naming the
// bound; the connection then answers its next frame. One that fits while it is read but not once
// it is whole (it counts twice then) is refused so too.
TEST(BusFrames, AFrameTheBudgetHasNoRoomForIsRefusedUnderItsIdAndTheConnectionGoesOn) {
  constexpr std::size_t room = 4096;
  BusFixture bus;
  register_command_families(bus.registry);
  bus.options.max_waiting_bytes = room;
  ASSERT_TRUE(bus.start());
  const std::string next = R"({"id":"next","cmd":"query.commands","args":{"limit":1}})";
  // Fragments of which the second takes the message past the room, its id begun in the first.
  const std::string fragments[] = {R"({"args":{"c":")" + std::string(room - 20, 'x') + R"("},"i)", R"(d":"split",)",
                                   R"("cmd":"query.commands"})"};
  const struct {
    const char* name;
    std::string bytes;  // the frames as sent
    std::size_t length;
    const char* id;
  } cases[] = {
      {"its id first", RawClient::frame(1, padded(R"({"id":"a1","cmd":"query.commands","args":{"content":")", R"("}})", room + 1)),
       room + 1, "a1"},
      {"its id after the content, as a writer that sorts its members puts it",
       RawClient::frame(1, padded(R"({"args":{"content":")", R"("},"cmd":"import.step","id":"z9"})", room + 1)), room + 1,
       "z9"},
      {"its id written with escapes", RawClient::frame(1, padded(R"({"id":"q\"\u00e9","args":{"c":")", R"("}})", 3 * room)),
       3 * room, "q\"\u00e9"},
      {"an id only inside its arguments", RawClient::frame(1, padded(R"({"args":{"id":"inner","c":")", R"("}})", room + 1)),
       room + 1, "unknown"},
      {"an id that is no text", RawClient::frame(1, padded(R"({"id":5,"args":{"c":")", R"("},"id":"later"})", room + 1)),
       room + 1, "unknown"},
      {"two ids", RawClient::frame(1, padded(R"({"id":"first","args":{"c":")", R"("},"id":"second"})", room + 1)),
       room + 1, "first"},
      {"fragments past the room together, its id across two of them",
       RawClient::frame(1, fragments[0], false) + RawClient::frame(0, fragments[1], false) +
           RawClient::frame(0, fragments[2]),
       fragments[0].size() + fragments[1].size() + fragments[2].size(), "split"},
      {"no JSON at all", RawClient::frame(1, std::string(room + 1, ' ')), room + 1, "unknown"},
      {"within the room as it is read, past it once whole",
       RawClient::frame(1, padded(R"({"id":"w","cmd":"query.commands","args":{"c":")", R"("}})", room / 2 + 1)),
       room / 2 + 1, "w"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawClient client(bus.port(), bus.token());
    ASSERT_TRUE(client.upgraded());
    client.send_bytes(c.bytes + RawClient::frame(1, next));
    const json refusal = next_reply(client);
    EXPECT_EQ(refusal["id"], c.id);
    EXPECT_EQ(refusal["error"]["code"], "RATE_LIMITED");
    EXPECT_EQ(refusal["error"]["messageId"], "bus.command.too_much_waiting");
    EXPECT_EQ(refusal["error"]["details"], json({{"bound", "connection"}, {"bytes", c.length}, {"limit", room}}))
        << refusal;
    EXPECT_EQ(refusal["error"]["message"], "This connection's frames not yet run hold 0 bytes, and this one of " +
                                               std::to_string(c.length) + " bytes would take them past the " +
                                               std::to_string(room) + " bytes one connection's may hold.");
    const json answered = next_reply(client);
    EXPECT_EQ(answered["id"], "next");
    EXPECT_EQ(answered["ok"], true) << answered;
  }
  EXPECT_TRUE(bus.wait_for_log("frame of " + std::to_string(room + 1) + " bytes refused: RATE_LIMITED (past the " +
                               std::to_string(room) + " bytes one connection's frames not yet run may hold)"));
}

// The client closes with 1001 "window closed": the bus answers with the code and ends the connection.
void expect_close_answered(RawClient& client) {
  client.send_bytes(RawClient::frame(8, close_payload(1001, "window closed")));
  std::optional<Frame> answer = next_past_events(client);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->opcode, 8);
  EXPECT_EQ(answer->payload, close_payload(1001));
  EXPECT_TRUE(client.ended());
}

TEST(BusFrames, AClientsCloseIsAnsweredWithItsCodeAndLogged) {
  BusFixture bus;
  ASSERT_TRUE(bus.start());
  RawClient client(bus.port(), bus.token());
  ASSERT_TRUE(client.upgraded());
  expect_close_answered(client);
  bus.stop();
  const auto lines = bus.log_lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "client cl:1 disconnected with code 1001: window closed"),
            lines.end());
}

// What a hostile or broken client sends, one case per connection, while another client is served.
// A close code of 0 means the bus drops the connection without a close frame.
TEST(BusFrames, ProtocolErrorsCloseWithTheirCodeAndOthersAreStillServed) {
  const std::string malformed = "the frame was malformed";
  const std::string too_long = "a control frame was fragmented or too long";
  const std::string interleaved = "a message was interleaved with another";
  const std::string not_utf8 = "the text frame was not valid UTF-8";
  const std::string over_bound = "the bus accepts messages up to 33554432 bytes";
  const std::string bad_close_code = "the close code was not one a client may send";
  struct Case {
    const char* name;
    std::string bytes;
    std::uint16_t code;
    std::string reason;
  } cases[] = {
      {"unmasked", RawClient::frame(1, envelope, true, false), 1002, malformed},
      {"reserved bit", RawClient::frame(1, envelope, true, true, 0x40), 1002, malformed},
      {"reserved bit on a ping", RawClient::frame(9, "p", true, true, 0x10), 1002, malformed},
      {"top bit of a 64-bit length", RawClient::long_header(1, 1ull << 63), 1002, malformed},
      {"unknown data opcode", RawClient::frame(3, "x"), 1002, "unknown opcode"},
      {"unknown control opcode", RawClient::frame(11, "x"), 1002, "unknown opcode"},
      {"long ping", RawClient::frame(9, std::string(126, 'p')), 1002, too_long},
      {"long close", RawClient::frame(8, close_payload(1000, std::string(124, 'r'))), 1002, too_long},
      {"fragmented ping", RawClient::frame(9, "p", false), 1002, too_long},
      {"fragmented close", RawClient::frame(8, close_payload(1000), false), 1002, too_long},
      {"continuation first", RawClient::frame(0, envelope), 1002, interleaved},
      {"text inside text", RawClient::frame(1, "{", false) + RawClient::frame(1, "}"), 1002, interleaved},
      {"binary inside text", RawClient::frame(1, "{", false) + RawClient::frame(2, "}"), 1002, interleaved},
      // Lengths are refused on the header's word, before any payload arrives.
      {"64-bit length past the bound", RawClient::long_header(1, 1ull << 40), 1009, over_bound},
      {"one byte past the bound", RawClient::long_header(1, 33554433), 1009, over_bound},
      {"fragments together past the bound", RawClient::frame(1, "{", false) + RawClient::long_header(0, 33554432), 1009,
       over_bound},
      {"bad UTF-8", RawClient::frame(1, "{\"id\":\"\xc0\xaf\"}"), 1007, not_utf8},
      {"bad UTF-8 in a first fragment", RawClient::frame(1, "{\"id\":\"\xff", false), 1007, not_utf8},
      {"message ends inside a character", RawClient::frame(1, "\"\xe2\x82"), 1007, not_utf8},
      {"one-byte close", RawClient::frame(8, "x"), 1002, "the close frame was malformed"},
      {"close code 999", RawClient::frame(8, close_payload(999)), 1002, bad_close_code},
      {"close code 1005", RawClient::frame(8, close_payload(1005)), 1002, bad_close_code},
      {"close code 1006", RawClient::frame(8, close_payload(1006)), 1002, bad_close_code},
      {"close code 1015", RawClient::frame(8, close_payload(1015)), 1002, bad_close_code},
      {"close code 2999", RawClient::frame(8, close_payload(2999)), 1002, bad_close_code},
      {"close code 5000", RawClient::frame(8, close_payload(5000)), 1002, bad_close_code},
      {"close reason not UTF-8", RawClient::frame(8, close_payload(1000, "\xff")), 1007,
       "the close reason was not valid UTF-8"},
      // Codes a client may send are answered in kind.
      {"close code 1000", RawClient::frame(8, close_payload(1000)), 1000, ""},
      {"close code 4999", RawClient::frame(8, close_payload(4999, "app")), 4999, ""},
      // Nothing after a close is read as a command.
      {"bytes after a close", RawClient::frame(8, close_payload(1000)) + RawClient::frame(1, envelope), 1000, ""},
      {"truncated header", RawClient::frame(1, envelope).substr(0, 1), 0, ""},
      {"truncated 64-bit length", RawClient::long_header(1, 5).substr(0, 6), 0, ""},
      {"truncated payload", RawClient::frame(1, envelope).substr(0, 20), 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BusFixture bus;
    register_command_families(bus.registry);
    ASSERT_TRUE(bus.start());
    auto bystander = bus.connect();
    ASSERT_TRUE(test::call(*bystander, "before", "query.commands", {{"limit", 1}})["ok"] == true);
    RawClient client(bus.port(), bus.token());
    ASSERT_TRUE(client.upgraded());
    client.send_bytes(c.bytes);
    client.hang_up();
    if (c.code != 0) {
      std::optional<Frame> close = next_past_events(client);
      EXPECT_TRUE(close && close->opcode == 8) << "no close frame";
      if (close) {
        EXPECT_EQ(close->payload, close_payload(c.code, c.reason));
      }
    }
    EXPECT_TRUE(client.ended());
    EXPECT_TRUE(test::call(*bystander, "after", "query.commands", {{"limit", 1}})["ok"] == true);
    bus.stop();
    if (c.reason.empty()) continue;
    const auto lines = bus.log_lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "client cl:2 closed by the core with code " + std::to_string(c.code) + ": " + c.reason),
              lines.end());
  }
}

// A client that breaks the protocol after the bus has closed on it is cut at once, not left to
// the deadline for a client that does not answer the close.
TEST(BusFrames, AProtocolErrorAfterTheBusClosedEndsTheConnectionAtOnce) {
  BusFixture bus;
  ASSERT_TRUE(bus.start());
  RawClient client(bus.port(), bus.token());
  ASSERT_TRUE(client.upgraded());
  client.send_bytes(RawClient::frame(2, "\x01"));
  std::optional<Frame> close = next_past_events(client);
  ASSERT_TRUE(close);
  EXPECT_EQ(close->opcode, 8);
  client.send_bytes(RawClient::frame(1, envelope, true, false));
  client.hang_up();
  EXPECT_TRUE(client.ended());
  std::optional<std::string> logged = bus.wait_for_log("client cl:1 closed by the core");
  ASSERT_TRUE(logged);
  EXPECT_EQ(*logged, "client cl:1 closed by the core with code 1008: binary frames are not part of the command bus yet");
}

// Valid frames with a few bytes changed, inserted, dropped or cut, each on a connection of its own
// that then says it is done sending: whatever the bus makes of them, it must end the connection at
// once (a hang shows as a read that times out, a late end as a cut close in the log), never crash,
// and give every slot back. The bus's bound and its frame budget are small, so that frames near and
// past them, whole or in fragments, are among what is changed.
TEST(BusFrames, MutatedFramesNeverCrashHangOrKeepASlot) {
  constexpr std::size_t bound = 600;
  BusFixture bus;
  register_command_families(bus.registry);
  bus.options.rate_limit = false;
  bus.options.max_message_bytes = bound;
  bus.options.max_waiting_bytes = 900;
  ASSERT_TRUE(bus.start());
  const std::string head = R"({"id":"near","cmd":"query.commands","args":{"pad":")", tail = R"("}})";
  const std::string at_bound = padded(head, tail, bound);
  const std::string pieces[] = {
      RawClient::frame(1, envelope),
      RawClient::frame(1, envelope.substr(0, 9), false) + RawClient::frame(0, envelope.substr(9)),
      RawClient::frame(1, std::string(200, ' ') + envelope),
      RawClient::frame(9, "ping"),
      RawClient::frame(10, ""),
      RawClient::frame(2, "\x01\x02"),
      RawClient::frame(8, close_payload(1000, "bye")),
      RawClient::frame(1, padded(head, tail, bound - 1)),
      RawClient::frame(1, at_bound),
      RawClient::frame(1, padded(head, tail, bound + 1)),
      RawClient::frame(1, at_bound.substr(0, 300), false) + RawClient::frame(0, at_bound.substr(300)),
      RawClient::frame(1, at_bound.substr(0, 300), false) + RawClient::frame(0, at_bound.substr(300) + " "),
      RawClient::long_header(1, bound + 1) + at_bound,
  };
  std::mt19937 random(20261217);
  auto below = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  constexpr int rounds = 3000;
  for (int round = 0; round < rounds; ++round) {
    std::string bytes;
    for (std::size_t n = 1 + below(3); n > 0; --n) bytes += pieces[below(std::size(pieces))];
    for (std::size_t n = 1 + below(4); n > 0 && !bytes.empty(); --n) {
      const std::size_t at = below(bytes.size());
      switch (below(5)) {
        case 0: bytes[at] = static_cast<char>(bytes[at] ^ (1 << below(8))); break;
        case 1: bytes[at] = static_cast<char>(random()); break;
        case 2: bytes.insert(at, 1, static_cast<char>(random())); break;
        case 3: bytes.erase(at, 1); break;
        default: bytes.resize(at); break;
      }
    }
    RawClient client(bus.port(), bus.token());
    ASSERT_TRUE(client.upgraded()) << "round " << round;
    client.send_bytes(bytes);
    client.hang_up();
    while (client.next()) {
    }
    ASSERT_TRUE(client.ended()) << "round " << round << " hung";
  }
  // Each connection logs one line as it ends, after its slot is free.
  ASSERT_TRUE(bus.wait_for_log_count(
      [](const std::string& line) {
        return line.find(" disconnected") != std::string::npos || line.find(" dropped: ") != std::string::npos ||
               line.find(" closed by the core ") != std::string::npos;
      },
      rounds));
  for (const std::string& line : bus.log_lines()) {
    EXPECT_EQ(line.find("did not take the close in time"), std::string::npos) << line;
  }
  std::vector<std::unique_ptr<RawClient>> everyone;
  for (int i = 0; i < 64; ++i) {
    everyone.push_back(std::make_unique<RawClient>(bus.port(), bus.token()));
    ASSERT_TRUE(everyone.back()->upgraded()) << "client " << i;
  }
}

// A bus polled with long waits, so that a frame sent while the poll waits runs on the thread of the
// connection that read it, and a command that holds that thread until the test lets it go.
class HeldCommandBus {
public:
  explicit HeldCommandBus(const std::function<void(ServerOptions&)>& set = {}) {
    bus.options.rate_limit = false;
    if (set) set(bus.options);
    bus.registry.add(test::reading_command("test.hold", [this](Context&) {
      std::unique_lock lock(mutex_);
      ran_on_ = ::gettid();
      holding_ = true;
      changed_.notify_all();
      changed_.wait(lock, [this] { return released_; });
      holding_ = released_ = false;
      return Outcome::success({{"held", true}});
    }));
    bus.registry.add(test::reading_command("test.turn", [](Context& context) {
      return Outcome::success({{"n", context.args["n"]}});
    }));
    bus.server = std::make_unique<Server>(bus.registry, bus.session, bus.options);
    std::string error;
    EXPECT_TRUE(bus.server->start(error)) << error;
    poller_ = std::thread([this] {
      poller_id_ = ::gettid();
      std::string ignored;
      while (!stop_) bus.server->poll(10'000, ignored);
    });
  }
  ~HeldCommandBus() {
    release();
    stop_ = true;
    // An arrival ends the poll's long wait.
    RawClient waker(bus.port(), bus.token());
    poller_.join();
  }

  // Sends test.hold once the poll lends its turn, and returns once the command holds.
  void hold(RawClient& client) {
    ASSERT_TRUE(kelvo::test::eventually([&] { return bus.server->lends_its_turn(); }));
    client.send_bytes(RawClient::frame(1, R"({"id":"hold","cmd":"test.hold","args":{}})"));
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return holding_; });
  }
  bool holding() {
    std::lock_guard lock(mutex_);
    return holding_;
  }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = holding_;
    changed_.notify_all();
  }
  // The command ran on a thread of its connection, not on the poll's.
  bool ran_on_its_connection() {
    std::lock_guard lock(mutex_);
    return ran_on_ != 0 && ran_on_ != poller_id_.load();
  }

  BusFixture bus;

private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool holding_ = false;
  bool released_ = false;
  pid_t ran_on_ = 0;
  std::atomic<pid_t> poller_id_{0};
  std::atomic<bool> stop_{false};
  std::thread poller_;
};

std::string turn_frame(int n) {
  return RawClient::frame(1, R"({"id":")" + std::to_string(n) + R"(","cmd":"test.turn","args":{"n":)" +
                                 std::to_string(n) + "}}");
}

// More frames than the inbox holds arrive behind the long command; they run after it, in order.
TEST(BusFrames, AConnectionWhoseCommandRunsLongAnswersItsPingsAndRunsWhatItSentMeanwhileInOrder) {
  HeldCommandBus held;
  RawClient client(held.bus.port(), held.bus.token());
  ASSERT_TRUE(client.upgraded());
  held.hold(client);
  client.send_bytes(RawClient::frame(9, "are you there"));
  std::optional<Frame> pong = client.next();
  ASSERT_TRUE(pong);
  EXPECT_EQ(pong->opcode, 10);
  EXPECT_EQ(pong->payload, "are you there");
  EXPECT_TRUE(held.holding());
  EXPECT_TRUE(held.ran_on_its_connection());

  constexpr int kBehind = 300;
  static_assert(kBehind > ClientRoster::inbox_capacity);
  std::string behind;
  for (int n = 0; n < kBehind; ++n) behind += turn_frame(n);
  client.send_bytes(behind);
  held.release();
  std::optional<Frame> reply = client.next();
  ASSERT_TRUE(reply);
  EXPECT_EQ(json::parse(reply->payload)["id"], "hold") << reply->payload;
  for (int n = 0; n < kBehind; ++n) {
    reply = client.next();
    ASSERT_TRUE(reply) << "no reply to " << n;
    EXPECT_EQ(json::parse(reply->payload)["result"]["n"], n) << reply->payload;
  }
  // The connection's own thread reads it again, and runs what finds the poll waiting.
  held.hold(client);
  client.send_bytes(RawClient::frame(9, "still there"));
  pong = client.next();
  ASSERT_TRUE(pong);
  EXPECT_EQ(pong->payload, "still there");
  held.release();
}

// Frames that wait behind a long command hold the frame budget until they run: past what all
// connections may hold together beyond their own shares, the next one is refused naming that
// bound, while a small frame of another connection, within its own share, still waits its turn.
TEST(BusFrames, FramesWaitingTheirTurnHoldTheBudgetTheCoreSharesUntilTheyRun) {
  HeldCommandBus held([](ServerOptions& options) {
    options.own_waiting_bytes = 1024;
    options.max_total_waiting_bytes = 4096;
  });
  const auto turn = [](const std::string& id, std::size_t size) {
    return RawClient::frame(1, padded(R"({"id":")" + id + R"(","cmd":"test.turn","args":{"n":")" + id + R"(","pad":")",
                                      R"("}})", size));
  };
  RawClient holding(held.bus.port(), held.bus.token()), big(held.bus.port(), held.bus.token()),
      small(held.bus.port(), held.bus.token());
  ASSERT_TRUE(holding.upgraded() && big.upgraded() && small.upgraded());
  held.hold(holding);
  // A pong comes once the frames before it have been read, and kept or refused; the others'
  // arrivals may be told before it.
  const auto read_up_to_here = [](RawClient& client) {
    client.send_bytes(RawClient::frame(9, "read"));
    std::optional<Frame> frame;
    while ((frame = client.next()) && frame->opcode == 1 && !json::parse(frame->payload).contains("id")) {
    }
    ASSERT_TRUE(frame && frame->opcode == 10);
  };
  big.send_bytes(turn("b1", 1500) + turn("b2", 1500) + turn("b3", 1500));
  read_up_to_here(big);
  small.send_bytes(turn("s1", 200));
  read_up_to_here(small);
  held.release();
  EXPECT_EQ(next_reply(holding)["id"], "hold");
  EXPECT_EQ(next_reply(big)["result"]["n"], "b1");
  EXPECT_EQ(next_reply(big)["result"]["n"], "b2");
  const json refused = next_reply(big);
  EXPECT_EQ(refused["id"], "b3");
  EXPECT_EQ(refused["error"]["messageId"], "bus.command.too_much_waiting") << refused;
  EXPECT_EQ(refused["error"]["details"], json({{"bound", "core"}, {"bytes", 1500}, {"limit", 4096}}));
  EXPECT_EQ(next_reply(small)["result"]["n"], "s1");
  // Run, they hold nothing: the next is read as any other.
  big.send_bytes(turn("b4", 1500));
  EXPECT_EQ(next_reply(big)["result"]["n"], "b4");
}

TEST(BusFrames, AConnectionWhoseCommandRunsLongAnswersItsCloseAtOnce) {
  HeldCommandBus held;
  RawClient client(held.bus.port(), held.bus.token());
  ASSERT_TRUE(client.upgraded());
  held.hold(client);
  expect_close_answered(client);
  EXPECT_TRUE(held.holding());
  held.release();
  EXPECT_TRUE(kelvo::test::eventually([&] { return held.bus.server->client_count() == 0; }));
}

}  // namespace
}  // namespace kelvo::bus
