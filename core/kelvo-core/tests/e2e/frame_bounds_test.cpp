// The real kelvo-core, found through its discovery file and driven over its WebSocket: frames past
// the bus's bound close their connections as soon as their length is known, none of them kept; one
// of exactly the bound, a file imported by content, is taken; and another client is answered at
// once meanwhile, whatever frames the others send.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

#include "base/base64.hpp"
#include "core_runner.hpp"

namespace kelvo::e2e {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kBound = 33'554'432;
const std::string kOverBound = "the bus accepts messages up to 33554432 bytes";

// A client that sends one text frame as a careless one would: all of it, whatever the core answers
// meanwhile, then answers the close it heard. What the core sends is read on a thread of its own.
class WholeFrameSender {
public:
  WholeFrameSender(std::uint16_t port, const std::string& token) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return;
    const std::string request = "GET /bus HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                                "x-kelvo-token: " + token + "\r\n\r\n";
    if (!send_all(request)) return;
    std::string answer;
    char c = 0;
    while (!answer.ends_with("\r\n\r\n") && ::recv(fd_, &c, 1, 0) == 1) answer += c;
    upgraded_ = answer.starts_with("HTTP/1.1 101");
    if (upgraded_) reader_ = std::thread([this] { read_frames(); });
  }
  ~WholeFrameSender() {
    ::shutdown(fd_, SHUT_RDWR);
    if (reader_.joinable()) reader_.join();
    ::close(fd_);
  }
  bool upgraded() const { return upgraded_; }

  // One text frame of `length` spaces, masked with a key of zeros (so its bytes go as they are).
  void send_frame(std::uint64_t length) {
    std::string header{'\x81', static_cast<char>(0x80 | 127)};
    for (int i = 7; i >= 0; --i) header += static_cast<char>(length >> (8 * i));
    header.append(4, '\0');
    if (!send_all(header)) return;
    const std::string chunk(1u << 20, ' ');
    for (std::uint64_t sent = 0; sent < length;) {
      const std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), length - sent));
      if (!send_all(std::string_view(chunk).substr(0, size))) return;
      sent += size;
    }
  }
  // Waits for the core's close, answers it, and says what it was.
  test::CloseInfo closed() {
    if (reader_.joinable()) {
      {
        std::unique_lock lock(mutex_);
        heard_.wait_for(lock, std::chrono::minutes(2), [this] { return close_.has_value() || ended_; });
      }
      // The close code echoed, as a client answers a close; a core that has cut the connection
      // already takes nothing.
      if (close_) send_all(std::string{'\x88', '\x82', 0, 0, 0, 0, static_cast<char>(close_->code >> 8),
                                       static_cast<char>(close_->code & 0xFF)});
      ::shutdown(fd_, SHUT_WR);
      reader_.join();
    }
    return close_.value_or(test::CloseInfo{});
  }

private:
  bool send_all(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
  }
  bool read_exactly(char* into, std::size_t size) {
    while (size > 0) {
      const ssize_t got = ::recv(fd_, into, size, 0);
      if (got <= 0) return false;
      into += got;
      size -= static_cast<std::size_t>(got);
    }
    return true;
  }
  void read_frames() {
    for (;;) {
      unsigned char head[2];
      if (!read_exactly(reinterpret_cast<char*>(head), 2)) break;
      std::uint64_t length = head[1] & 0x7F;
      if (length >= 126) {
        unsigned char extended[8];
        const int count = length == 126 ? 2 : 8;
        if (!read_exactly(reinterpret_cast<char*>(extended), count)) break;
        length = 0;
        for (int i = 0; i < count; ++i) length = (length << 8) | extended[i];
      }
      std::string payload(length, '\0');
      if (length > 0 && !read_exactly(payload.data(), length)) break;
      if ((head[0] & 0x0F) == 8 && payload.size() >= 2) {
        std::lock_guard lock(mutex_);
        close_ = test::CloseInfo{static_cast<std::uint16_t>((std::uint8_t(payload[0]) << 8) | std::uint8_t(payload[1])),
                                 payload.substr(2)};
        heard_.notify_all();
      }
    }
    std::lock_guard lock(mutex_);
    ended_ = true;
    heard_.notify_all();
  }

  int fd_;
  bool upgraded_ = false;
  std::thread reader_;
  std::mutex mutex_;
  std::condition_variable heard_;
  std::optional<test::CloseInfo> close_;
  bool ended_ = false;
};

// A field of the core's /proc status, in bytes.
std::uint64_t status_bytes(pid_t pid, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(field + ":")) return std::stoull(line.substr(field.size() + 1)) * 1024;
  }
  ADD_FAILURE() << "no " << field << " for " << pid;
  return 0;
}

// A binary STL of `count` thin triangles along a strip, none of them with two corners in one place.
std::string strip_stl(std::uint32_t count) {
  std::string bytes(84 + 50 * std::size_t{count}, '\0');
  std::memcpy(bytes.data() + 80, &count, 4);
  for (std::uint32_t i = 0; i < count; ++i) {
    const float corners[9] = {float(i), 0, 0, float(i + 1), 0, 0, float(i), 1, float(i % 7)};
    std::memcpy(bytes.data() + 84 + 50 * std::size_t{i} + 12, corners, sizeof corners);
  }
  return bytes;
}

class FrameBounds : public CoreSession {
protected:
  // The bystander's round trips of query.version until `done`, at least one: the slowest.
  Clock::duration slowest_while(const std::function<bool()>& done) {
    Clock::duration slowest{};
    do {
      const auto sent = Clock::now();
      EXPECT_EQ(ask("query.version")["ok"], true);
      slowest = std::max(slowest, Clock::now() - sent);
    } while (!done());
    return slowest;
  }
  // As many round trips with nothing else sent: what the machine itself costs the bystander now.
  Clock::duration slowest_idle(int count = 50) {
    int left = count;
    return slowest_while([&] { return --left <= 0; });
  }
  static double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }
  // The most characters an import's content may hold, as query.commands serves its schema.
  std::uint64_t served_most_content(const std::string& command) {
    const json page = result_of("query.commands", {{"filter", command}});
    for (const json& row : page["commands"]) {
      if (row["name"] == command) return row["schema"]["properties"]["content"]["maxLength"];
    }
    ADD_FAILURE() << page;
    return 0;
  }
  // The bystander's slowest round trip while `importer` sends `frame` and until it is answered.
  Clock::duration slowest_while_answered(test::WsClient& importer, std::string frame, json& reply) {
    std::atomic<bool> answered{false};
    std::thread sending([&] {
      importer.send_text(std::move(frame));
      reply = importer.reply_to("big", std::chrono::minutes(3)).value_or(json());
      answered = true;
    });
    const Clock::duration during = slowest_while([&] { return answered.load(); });
    sending.join();
    return during;
  }
};

// Three connections each send a 100 MB frame at once: each is closed with 1009 and the bus's words
// as soon as its header is read, the core's memory does not grow by what they send, and a
// bystander's round trips are as quick as its own when nothing else is sent (the 0.1 s the bus
// promises beyond what the machine itself takes now, on a busy one).
TEST_F(FrameBounds, FramesPastTheBoundAreClosedOnTheirLengthWhileABystanderIsAnswered) {
  start();
  const Clock::duration idle = slowest_idle();
  const pid_t pid = core->pid();
  const std::uint64_t resident = status_bytes(pid, "VmRSS");
  // The peak from here on.
  std::ofstream(("/proc/" + std::to_string(pid) + "/clear_refs").c_str()) << "5";
  const json discovery = json::parse(test::read_text(core->discovery_file()));
  std::vector<std::unique_ptr<WholeFrameSender>> senders;
  for (int i = 0; i < 3; ++i) {
    senders.push_back(std::make_unique<WholeFrameSender>(discovery["port"].get<std::uint16_t>(), discovery["token"]));
    ASSERT_TRUE(senders.back()->upgraded());
  }
  std::atomic<int> sending{3};
  std::vector<std::thread> threads;
  for (auto& sender : senders) {
    threads.emplace_back([&sending, &sender] {
      sender->send_frame(100'000'000);
      --sending;
    });
  }
  const Clock::duration during = slowest_while([&] { return sending == 0; });
  for (std::thread& thread : threads) thread.join();
  for (auto& sender : senders) {
    const test::CloseInfo close = sender->closed();
    EXPECT_EQ(close.code, 1009);
    EXPECT_EQ(close.reason, kOverBound);
  }
  const std::uint64_t peak = status_bytes(pid, "VmHWM");
  EXPECT_LT(peak, resident + 100'000'000) << "resident " << resident << ", peak " << peak;
  EXPECT_LT(during, idle + std::chrono::milliseconds(100)) << "idle " << ms(idle) << " ms, during " << ms(during) << " ms";
  std::printf("bystander: slowest of its idle round trips %.1f ms, while three 100 MB frames came %.1f ms; peak "
              "memory %.1f MB over %.1f MB resident\n",
              ms(idle), ms(during), (double(peak) - double(resident)) / 1e6, double(resident) / 1e6);
  EXPECT_EQ(ask("query.version")["ok"], true);
}

// A frame of exactly the bound, an STL imported by content and padded with the blanks JSON allows, is
// taken and imported whole, and a bystander is answered meanwhile as quickly as when nothing else
// is sent (within the bus's 0.1 s beyond what the machine itself takes now): the frame is read and
// parsed on its connection's thread, its bytes decoded and its record kept on its document's road.
TEST_F(FrameBounds, AFrameOfExactlyTheBoundIsImportedWhileABystanderIsAnswered) {
  start();
  auto importer = core->connect();
  ASSERT_EQ(call(*importer, "n", "doc.new")["ok"], true);
  // The most triangles whose bytes as base64 the schema's content takes.
  const std::uint64_t most = served_most_content("import.stl");
  const auto triangles = static_cast<std::uint32_t>((most / 4 * 3 - 84) / 50);
  const std::string head = R"({"id":"big","cmd":"import.stl","args":{"name":"strip","content":")";
  std::string frame = head + base64_encode(strip_stl(triangles)) + "\"}";
  ASSERT_LE(frame.size() + 1, kBound);
  frame.append(kBound - frame.size() - 1, ' ').push_back('}');
  ASSERT_EQ(frame.size(), kBound);
  const Clock::duration idle = slowest_idle();
  json reply;
  const Clock::duration during = slowest_while_answered(*importer, std::move(frame), reply);
  ASSERT_EQ(reply["ok"], true) << reply.dump().substr(0, 400);
  EXPECT_EQ(reply["result"]["triangles"], triangles);
  EXPECT_LT(during, idle + std::chrono::milliseconds(100)) << "idle " << ms(idle) << " ms, during " << ms(during) << " ms";
  std::printf("bystander: slowest of its idle round trips %.1f ms, while a %llu-byte import by content came %.1f ms\n",
              ms(idle), static_cast<unsigned long long>(kBound), ms(during));
}

// A STEP file padded with a comment to the most bytes the schema's content takes.
std::string padded_step(std::string step, std::uint64_t bytes) {
  const std::size_t at = step.rfind("ENDSEC;");
  const std::string open = "/*", close = "*/\n";
  const std::uint64_t pad = bytes - step.size() - open.size() - close.size();
  return step.insert(at, open + std::string(pad, 'x') + close);
}

// An IGES file whose start section, the lines a reader keeps as the file's preface, is padded to
// the most bytes the schema's content takes; its terminate line counts the lines anew.
std::string padded_iges(const std::string& iges, std::uint64_t bytes) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < iges.size();) {
    const std::size_t end = iges.find('\n', at);
    lines.push_back(iges.substr(at, end - at));
    at = end == std::string::npos ? iges.size() : end + 1;
  }
  const auto section = [](const std::string& line) { return line.size() >= 73 ? line[72] : ' '; };
  const auto numbered = [](char letter, std::uint64_t n) {
    std::string field = std::to_string(n);
    return letter + std::string(7 - field.size(), ' ') + field;
  };
  std::string rest;
  for (const std::string& line : lines) {
    if (section(line) == 'T') break;
    if (section(line) != 'S') rest += line + "\n";
  }
  std::string terminate = lines.back();
  while (section(terminate) != 'T') {
    lines.pop_back();
    terminate = lines.back();
  }
  const std::uint64_t count = (bytes - rest.size() - 81) / 81;
  std::string out;
  for (std::uint64_t i = 1; i <= count; ++i) out += std::string(72, 'x') + numbered('S', i) + "\n";
  out += rest;
  out += numbered('S', count) + terminate.substr(8) + "\n";
  return out;
}

// A STEP and an IGES file near the bound, imported by content: each is decoded, read and recorded
// while a bystander is answered as quickly as when nothing else is sent (the same 0.1 s beyond what
// the machine itself takes now), and goes in as one body.
TEST_F(FrameBounds, ExactFilesNearTheBoundImportedByContentWhileABystanderIsAnswered) {
  start();
  const test::TempDir files;
  auto importer = core->connect();
  ASSERT_EQ(call(*importer, "n", "doc.new")["ok"], true);
  const std::string box = result_of("body.box", {{"width", 10}, {"depth", 10}, {"height", 10}})["bodyId"];
  const struct {
    const char* command;
    const char* exporter;
    const char* file;
    std::string (*padded)(std::string, std::uint64_t);
  } cases[] = {
      {"import.step", "export.step", "box.step", [](std::string step, std::uint64_t bytes) { return padded_step(std::move(step), bytes); }},
      {"import.iges", "export.iges", "box.igs", [](std::string iges, std::uint64_t bytes) { return padded_iges(iges, bytes); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    ok(c.exporter, {{"path", (files / c.file).string()}, {"bodies", {box}}});
    const std::string head = std::string(R"({"id":"big","cmd":")") + c.command + R"(","args":{"name":"padded","content":")";
    const std::uint64_t most = std::min<std::uint64_t>(served_most_content(c.command), kBound - head.size() - 3);
    std::string frame = head + base64_encode(c.padded(test::read_text(files / c.file), most / 4 * 3)) + "\"}}";
    ASSERT_LE(frame.size(), kBound);
    ASSERT_GT(frame.size(), kBound - 1'000'000);
    const Clock::duration idle = slowest_idle();
    json reply;
    const Clock::duration during = slowest_while_answered(*importer, std::move(frame), reply);
    ASSERT_EQ(reply["ok"], true) << reply.dump().substr(0, 400);
    EXPECT_EQ(reply["result"]["bodyIds"].size(), 1u);
    EXPECT_LT(during, idle + std::chrono::milliseconds(100)) << "idle " << ms(idle) << " ms, during " << ms(during) << " ms";
    std::printf("bystander: slowest of its idle round trips %.1f ms, while %s by content came %.1f ms\n", ms(idle),
                c.command, ms(during));
  }
}

}  // namespace
}  // namespace kelvo::e2e
