// The bus under abuse: stalled handshakes, more clients than it serves, and clients that stop
// reading while replies pile up for them.
#include <gtest/gtest.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "bus/command/context.hpp"
#include "bus_fixture.hpp"
#include "commands/command_families.hpp"
#include "raw_socket.hpp"

namespace kelvo::bus {
namespace {

using namespace std::chrono_literals;
using kelvo::test::WsClient;

// A live bus with a command that piles events up for one client, the way a big reply does.
class LimitsBus : public test::BusFixture {
public:
  explicit LimitsBus(const ServerOptions& given = {}) {
    options = given;
    options.discovery_path = dir / "core.json";
    options.rate_limit = false;
    register_command_families(registry);
    registry.add(CommandDef{.name = "test.flood",
                            .schema = json::object(),
                            .readOnly = true,
                            .handler =
                                [this](Context& context) {
                                  const std::string client = context.args["client"];
                                  const Event event{"test.flood",
                                                    json{{"pad", std::string(context.args["size"], 'x')}}};
                                  for (int i = 0; i < context.args["count"].get<int>(); ++i) {
                                    session.send_to_client(client, event);
                                  }
                                  return Outcome::success(json::object());
                                },
                            .command_class = CommandClass::other});
    if (!start()) throw std::runtime_error("the bus did not start");
  }
  bool logged(const std::string& part) { return wait_for_log(part, std::chrono::milliseconds(0)).has_value(); }
};

// A hostile local process: keeps `count` handshakes open that never finish their request, and
// opens a new one as soon as the bus closes one. Stalls are numbered in the order they are opened.
class HandshakeStaller {
public:
  HandshakeStaller(std::uint16_t port, std::size_t count) : port_(port), fds_(count, -1), numbers_(count, 0) {
    thread_ = std::thread([this] { run(); });
  }
  ~HandshakeStaller() {
    stop_ = true;
    thread_.join();
    for (int fd : fds_) {
      if (fd >= 0) ::close(fd);
    }
  }
  // Waits until the bus has closed at least `n` stalls and every one was opened again.
  bool wait_for_reopened(std::size_t n) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 30s, [&] { return reopened_ >= n; });
  }
  std::size_t opened() {
    std::lock_guard lock(mutex_);
    return opened_;
  }
  // Waits until the bus has closed a stall numbered above `mark`.
  bool wait_for_closed_after(std::size_t mark) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 30s, [&] { return newest_closed_ > mark; });
  }

private:
  void open_stall(std::size_t i) {
    {
      // Numbered before it connects, so that one numbered above what opened() answered after a
      // client connected reaches the bus after that client.
      std::lock_guard lock(mutex_);
      numbers_[i] = ++opened_;
    }
    fds_[i] = test::connect_raw(port_);
    if (fds_[i] >= 0) test::send_raw(fds_[i], "GET /bus HTTP/1.1\r\nHost: 127.0.0.1\r\n");
  }

  void run() {
    for (std::size_t i = 0; i < fds_.size(); ++i) open_stall(i);
    std::vector<pollfd> watched(fds_.size());
    while (!stop_) {
      for (std::size_t i = 0; i < fds_.size(); ++i) watched[i] = pollfd{fds_[i], POLLIN, 0};
      if (::poll(watched.data(), watched.size(), 50) <= 0) continue;
      for (std::size_t i = 0; i < fds_.size(); ++i) {
        if (watched[i].revents == 0 && fds_[i] >= 0) continue;
        if (fds_[i] >= 0) {
          ::close(fds_[i]);
          std::lock_guard lock(mutex_);
          newest_closed_ = std::max(newest_closed_, numbers_[i]);
        }
        open_stall(i);
        std::lock_guard lock(mutex_);
        ++reopened_;
        changed_.notify_all();
      }
    }
  }

  std::uint16_t port_;
  std::vector<int> fds_;
  std::vector<std::size_t> numbers_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t reopened_ = 0;
  std::size_t opened_ = 0;
  std::size_t newest_closed_ = 0;
};

TEST(BusLimits, StalledHandshakesNeverKeepAClientOut) {
  LimitsBus bus;
  HandshakeStaller staller(bus.port(), 128);
  // More stalls than there are slots, and the bus is busy closing them as new ones come.
  ASSERT_TRUE(staller.wait_for_reopened(200));
  for (int attempt = 0; attempt < 20; ++attempt) {
    WsClient client;
    std::string error;
    ASSERT_TRUE(client.connect(bus.port(), bus.token(), &error)) << "attempt " << attempt << ": " << error;
    client.send(json{{"id", "q"}, {"cmd", "query.commands"}, {"args", {{"limit", 1}}}});
    std::optional<json> reply = client.reply_to("q");
    ASSERT_TRUE(reply && (*reply)["ok"] == true) << "attempt " << attempt;
  }
  // Handshakes closed to make room are not logged one by one.
  EXPECT_FALSE(bus.logged("handshake refused: Operation canceled"));
}

TEST(BusLimits, AClientWhoseRequestIsLateIsNotClosedToMakeRoomForStalls) {
  LimitsBus bus;
  HandshakeStaller staller(bus.port(), 128);
  ASSERT_TRUE(staller.wait_for_reopened(200));
  const int late = test::connect_raw(bus.port());
  ASSERT_GE(late, 0);
  // While its request is on its way, a stall that came in after it is closed to make room.
  ASSERT_TRUE(staller.wait_for_closed_after(staller.opened()));
  EXPECT_TRUE(test::upgrade_raw(late, bus.token()));
  ::close(late);
}

TEST(BusLimits, OnlyClientsPastTheGateTakeTheSixtyFourSlots) {
  LimitsBus bus;
  HandshakeStaller staller(bus.port(), 100);
  ASSERT_TRUE(staller.wait_for_reopened(1));
  std::vector<std::unique_ptr<WsClient>> clients;
  for (int i = 0; i < 64; ++i) {
    clients.push_back(std::make_unique<WsClient>());
    std::string error;
    ASSERT_TRUE(clients.back()->connect(bus.port(), bus.token(), &error)) << "client " << i << ": " << error;
  }
  // A bad token is still told so while every slot is taken; the sixty-fifth client is refused.
  EXPECT_TRUE(
      kelvo::test::http_exchange(bus.port(), test::upgrade_request("nope")).starts_with("HTTP/1.1 401 Unauthorized"));
  const std::string refused = kelvo::test::http_exchange(bus.port(), test::upgrade_request(bus.token()));
  EXPECT_TRUE(refused.starts_with("HTTP/1.1 503 Service Unavailable")) << refused;
  EXPECT_NE(refused.find("kelvo-core serves at most 64 clients at once; close one and try again.\n"),
            std::string::npos);
  EXPECT_TRUE(bus.wait_for_log("handshake refused: 64 clients are already connected"));

  // A slot that comes free is there for the next client as soon as the core has let the last one go.
  clients.front()->close();
  ASSERT_TRUE(bus.wait_for_log("client cl:1 disconnected"));
  WsClient next;
  std::string error;
  EXPECT_TRUE(next.connect(bus.port(), bus.token(), &error)) << error;
}

// A connection that completes the handshake and then never reads a byte.
class DeafClient {
public:
  DeafClient(std::uint16_t port, const std::string& token)
      : fd_(test::connect_raw(port, 4096)), ok_(test::upgrade_raw(fd_, token)) {}
  ~DeafClient() { ::close(fd_); }
  bool ok() const { return ok_; }

private:
  int fd_;
  bool ok_;
};

TEST(BusLimits, TooMuchUnreadAcrossClientsClosesTheLargestQueueFirst) {
  ServerOptions options;
  options.max_total_buffered_bytes = 48u << 20;
  LimitsBus bus(options);
  DeafClient first(bus.port(), bus.token());
  DeafClient second(bus.port(), bus.token());
  ASSERT_TRUE(first.ok() && second.ok());
  WsClient driver;
  ASSERT_TRUE(driver.connect(bus.port(), bus.token()));
  auto flood = [&](const std::string& client, int mib) {
    driver.send(
        json{{"id", "f"}, {"cmd", "test.flood"}, {"args", {{"client", client}, {"count", mib}, {"size", 1 << 20}}}});
    return driver.reply_to("f");
  };
  // Each alone stays below its own limit of 256 MiB; together they pass the ceiling.
  ASSERT_TRUE(flood("cl:1", 40));
  ASSERT_TRUE(flood("cl:2", 24));

  std::optional<std::string> closed = bus.wait_for_log("closed by the core");
  ASSERT_TRUE(closed);
  EXPECT_EQ(closed->substr(0, closed->find(" (")),
            "client cl:1 closed by the core with code 1008: the clients together left more than 50331648 bytes "
            "unread, and this client the most of them");
  EXPECT_FALSE(bus.logged("client cl:2 closed"));
  // The bus goes on serving, and the client that reads is untouched.
  driver.send(json{{"id", "q"}, {"cmd", "query.commands"}, {"args", {{"limit", 1}}}});
  EXPECT_TRUE(driver.reply_to("q"));
}

TEST(BusLimits, OneClientPastItsOwnLimitIsClosedWithTheReason) {
  ServerOptions options;
  options.max_buffered_bytes = 16u << 20;
  LimitsBus bus(options);
  DeafClient deaf(bus.port(), bus.token());
  ASSERT_TRUE(deaf.ok());
  WsClient driver;
  ASSERT_TRUE(driver.connect(bus.port(), bus.token()));
  driver.send(
      json{{"id", "f"}, {"cmd", "test.flood"}, {"args", {{"client", "cl:1"}, {"count", 32}, {"size", 1 << 20}}}});
  ASSERT_TRUE(driver.reply_to("f"));
  std::optional<std::string> closed = bus.wait_for_log("closed by the core");
  ASSERT_TRUE(closed);
  EXPECT_EQ(*closed,
            "client cl:1 closed by the core with code 1008: the client stopped reading its messages while more than "
            "16777216 bytes piled up (it did not take the close in time, so the connection was cut)");
}

}  // namespace
}  // namespace kelvo::bus
