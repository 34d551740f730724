#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include "base/process.hpp"
#include "bus/command/connection.hpp"
#include "bus/command/context.hpp"
#include "bus_fixture.hpp"
#include "raw_socket.hpp"

namespace kelvo::bus {
namespace {

using kelvo::test::http_exchange;
using test::BusFixture;
using test::call;

void add_probe_commands(Registry& registry) {
  registry.add(test::reading_command("test.whoami", [](Context& context) {
    return Outcome::success({{"clientId", context.connection->client_id()}});
  }));
  registry.add(test::reading_command("test.echo", [](Context& context) { return Outcome::success({{"args", context.args}}); }));
}

TEST(BusServer, StartsOnAnEphemeralPortAndPublishesIt) {
  BusFixture bus;
  ASSERT_TRUE(bus.start());
  EXPECT_GT(bus.port(), 0);
  EXPECT_EQ(bus.server->url(), "ws://127.0.0.1:" + std::to_string(bus.port()) + "/bus");
  const std::string text = kelvo::test::read_text(bus.dir / "core.json");
  EXPECT_NE(text.find("\"port\": " + std::to_string(bus.port()) + ",\n"), std::string::npos);
  EXPECT_NE(text.find("\"token\": \"" + bus.token() + "\""), std::string::npos);
  struct stat info{};
  ASSERT_EQ(::stat((bus.dir / "core.json").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(BusServer, OccupiedPortIsRefused) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(fd, 1), 0);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  const int port = ntohs(address.sin_port);

  BusFixture bus;
  bus.options.port = static_cast<std::uint16_t>(port);
  std::string error;
  EXPECT_FALSE(bus.start(&error));
  EXPECT_EQ(error, "the command bus could not bind 127.0.0.1: 127.0.0.1:" + std::to_string(port) +
                       " is already in use. Another kelvo-core may already own the port named in the discovery file "
                       "\u2014 close it, or delete the discovery file and try again.");
  EXPECT_FALSE(std::filesystem::exists(bus.dir / "core.json"));
  ::close(fd);
}

TEST(BusServer, GateAnswersPlainTextAndCloses) {
  BusFixture bus;
  ASSERT_TRUE(bus.start());
  const std::string upgrade =
      "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\nSec-WebSocket-Key: "
      "dGhlIHNhbXBsZSBub25jZQ==\r\nHost: 127.0.0.1\r\n";
  const std::string token = bus.token();
  struct Case {
    std::string request;
    std::string status;
    std::string body;
  } cases[] = {
      {"POST /bus HTTP/1.1\r\n" + upgrade + "\r\n", "HTTP/1.1 400 Bad Request",
       "kelvo-core speaks a WebSocket command bus at /bus.\n"},
      {"GET /bus HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 400 Bad Request",
       "kelvo-core speaks a WebSocket command bus at /bus.\n"},
      {"GET /bus/ HTTP/1.1\r\n" + upgrade + "\r\n", "HTTP/1.1 404 Not Found", "The command bus is at /bus.\n"},
      {"GET /bus?x=1 HTTP/1.1\r\n" + upgrade + "\r\n", "HTTP/1.1 404 Not Found", "The command bus is at /bus.\n"},
      {"GET / HTTP/1.1\r\n" + upgrade + "\r\n", "HTTP/1.1 404 Not Found", "The command bus is at /bus.\n"},
      {"GET /bus HTTP/1.1\r\n" + upgrade + "x-kelvo-token: \r\n\r\n", "HTTP/1.1 401 Unauthorized", ""},
      {"GET /bus HTTP/1.1\r\n" + upgrade + "\r\n", "HTTP/1.1 401 Unauthorized", ""},
      {"GET /bus HTTP/1.1\r\n" + upgrade + "x-kelvo-token: " + token.substr(1) + "\r\n\r\n",
       "HTTP/1.1 401 Unauthorized", ""},
      {"GET /bus HTTP/1.1\r\n" + upgrade + "x-kelvo-token: " + token + "0\r\n\r\n", "HTTP/1.1 401 Unauthorized", ""},
      {"GET /bus HTTP/1.1\r\nUpgrade: WebSocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: "
       "13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nHost: 127.0.0.1\r\nX-KELVO-TOKEN: " +
           token + "\r\n\r\n",
       "HTTP/1.1 101 Switching Protocols", ""},
  };
  for (const Case& c : cases) {
    const bool upgrades = c.status.find(" 101 ") != std::string::npos;
    // An accepted upgrade keeps the connection open: its answer ends with the headers.
    const std::string answer = http_exchange(bus.port(), c.request, std::chrono::seconds(10), upgrades ? "\r\n\r\n" : "");
    EXPECT_EQ(answer.substr(0, c.status.size()), c.status) << c.request;
    if (upgrades) continue;
    EXPECT_NE(answer.find("Connection: close\r\n"), std::string::npos) << answer;
    EXPECT_NE(answer.find("Content-Type: text/plain; charset=utf-8\r\n"), std::string::npos) << answer;
    if (c.body.empty()) {
      EXPECT_TRUE(answer.ends_with("Present the session token from the Kelvo discovery file in the x-kelvo-token "
                                   "header.\n"))
          << answer;
    } else {
      EXPECT_TRUE(answer.ends_with(c.body)) << answer;
    }
  }
  const auto lines = bus.log_lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "handshake refused: bad or missing session token"), 4);
}

// Upgrades with the token but not the handshake's own fields are refused before any frame, and
// take no slot for good: more of them than there are slots still leave room for a client.
TEST(BusServer, HandshakeFaultsAreRefusedAndLeaveTheSlotsFree) {
  BusFixture bus;
  add_probe_commands(bus.registry);
  ASSERT_TRUE(bus.start());
  const std::string head = "GET /bus HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                           "x-kelvo-token: " + bus.token() + "\r\n";
  const std::string version = "Sec-WebSocket-Version: 13\r\n";
  const std::string key = "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n";
  struct Case {
    const char* name;
    std::string fields;
    std::string status;
  } cases[] = {
      {"no key", version, "HTTP/1.1 400 Bad Request"},
      {"key too short", version + "Sec-WebSocket-Key: abc\r\n", "HTTP/1.1 400 Bad Request"},
      {"key of 15 bytes", version + "Sec-WebSocket-Key: AAAAAAAAAAAAAAAAAAAA\r\n", "HTTP/1.1 400 Bad Request"},
      {"key not base64", version + "Sec-WebSocket-Key: !!!!!!!!!!!!!!!!!!!!!!==\r\n", "HTTP/1.1 400 Bad Request"},
      {"no version", key, "HTTP/1.1 400 Bad Request"},
      {"old version", key + "Sec-WebSocket-Version: 8\r\n", "HTTP/1.1 426 Upgrade Required"},
  };
  for (int round = 0; round < 12; ++round) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      const std::string answer = http_exchange(bus.port(), head + c.fields + "\r\n");
      ASSERT_TRUE(answer.starts_with(c.status)) << answer;
      // The refusal tells the client which version the bus speaks.
      if (c.status.find(" 426 ") != std::string::npos) {
        EXPECT_NE(answer.find("Sec-WebSocket-Version: 13\r\n"), std::string::npos) << answer;
      }
    }
  }
  // Requests cut short, or past the size a request may have, are dropped without an answer.
  for (const std::string& request : {head.substr(0, 40), head + "x-pad: " + std::string(20000, 'p') + "\r\n\r\n"}) {
    const int fd = test::connect_raw(bus.port());
    test::send_raw(fd, request);
    ::shutdown(fd, SHUT_WR);
    char c;
    const ssize_t got = ::recv(fd, &c, 1, 0);
    EXPECT_TRUE(got == 0 || (got < 0 && errno == ECONNRESET)) << request.size();
    ::close(fd);
  }
  EXPECT_EQ(call(*bus.connect(), "a", "test.whoami")["ok"], true);
}

TEST(BusServer, ClientsAreNumberedAndTheOthersHearOfThem) {
  BusFixture bus;
  add_probe_commands(bus.registry);
  ASSERT_TRUE(bus.start());
  auto first = bus.connect();
  EXPECT_EQ(call(*first, "a", "test.whoami")["result"]["clientId"], "cl:1");
  auto second = bus.connect();
  EXPECT_EQ(call(*second, "b", "test.whoami")["result"]["clientId"], "cl:2");
  std::optional<json> joined = first->next_json();
  ASSERT_TRUE(joined);
  EXPECT_EQ(*joined, json::parse(R"({"payload":{"clients":[{"clientId":"cl:1","kind":null,"name":null},)"
                                 R"({"clientId":"cl:2","kind":null,"name":null}]},"type":"connections.changed"})"));
  EXPECT_TRUE(second->drain().empty());
  second->close();
  std::optional<json> left = first->next_json();
  ASSERT_TRUE(left);
  EXPECT_EQ((*left)["payload"]["clients"].size(), 1u);
  second = bus.connect();
  EXPECT_EQ(call(*second, "c", "test.whoami")["result"]["clientId"], "cl:3");
}

// A client that has read the answer to its handshake hears every broadcast sent after it. Each
// client here is followed, the moment its handshake returns, by a broadcast from this thread,
// which races the accept thread that registers the client; every client must hear its own and all
// later ones.
TEST(BusServer, AClientHearsEveryBroadcastSentOnceItsHandshakeWasAnswered) {
  BusFixture bus;
  bus.log_level = log::warning;
  ASSERT_TRUE(bus.start());
  constexpr int rounds = 5;
  constexpr int clients = 40;
  for (int round = 0; round < rounds && !::testing::Test::HasFailure(); ++round) {
    std::vector<std::unique_ptr<kelvo::test::WsClient>> connected;
    for (int k = 0; k < clients; ++k) {
      connected.push_back(bus.connect());
      bus.session.broadcast(Event{"test.marker", {{"n", k}}});
    }
    bus.session.broadcast(Event{"test.end", nullptr});
    for (int k = 0; k < clients; ++k) {
      std::vector<int> heard;
      for (std::optional<json> frame; (frame = connected[k]->next_json()) && (*frame)["type"] != "test.end";) {
        if ((*frame)["type"] == "test.marker") heard.push_back((*frame)["payload"]["n"]);
      }
      std::vector<int> sent;
      for (int n = k; n < clients; ++n) sent.push_back(n);
      EXPECT_EQ(heard, sent) << "round " << round << ", client " << k;
    }
  }
}

TEST(BusServer, ABinaryFrameClosesWithItsReason) {
  BusFixture bus;
  ASSERT_TRUE(bus.start());
  auto other = bus.connect();
  auto binary = bus.connect();
  binary->send_binary("\x01\x02");
  std::optional<kelvo::test::CloseInfo> closed = binary->wait_closed();
  ASSERT_TRUE(closed);
  EXPECT_EQ(closed->code, 1008);
  EXPECT_EQ(closed->reason, "binary frames are not part of the command bus yet");
  EXPECT_TRUE(kelvo::test::eventually([&] { return bus.server->client_count() == 1; }));
}

// Replies come in order, and so do the log's lines, although the line of a command that ran is
// written after its reply, with later ones, and a refusal's line at once: all of them reach the
// log while the server runs on, at either level (at debug a line before each command).
TEST(BusServer, ABurstOfFramesIsHandledAndLoggedInOrder) {
  for (int level : {log::info, log::debug}) {
    BusFixture bus;
    bus.log_level = level;
    add_probe_commands(bus.registry);
    ASSERT_TRUE(bus.start());
    auto client = bus.connect();
    const auto refused = [](int i) { return i % 7 == 3; };
    for (int i = 0; i < 300; ++i) {
      client->send({{"id", std::to_string(i)}, {"cmd", refused(i) ? "test.none" : "test.echo"}, {"args", {{"n", i}}}});
    }
    for (int i = 0; i < 300; ++i) {
      std::optional<json> reply = client->next_json();
      ASSERT_TRUE(reply) << i;
      ASSERT_EQ((*reply)["id"], std::to_string(i));
      if (!refused(i)) {
        ASSERT_EQ((*reply)["result"]["args"]["n"], i);
      }
    }
    const auto ends_a_command = [](const std::string& line) {
      return line.starts_with("test.echo ok in ") || line.starts_with("test.none refused");
    };
    ASSERT_TRUE(bus.wait_for_log_count(ends_a_command, 300)) << level;
    std::vector<std::string> ids;
    for (const log::Record& record : bus.log_records()) {
      if (!record.source.empty()) ids.push_back(record.source);
    }
    std::vector<std::string> expected;
    for (int i = 0; i < 300; ++i) {
      if (level == log::debug && !refused(i)) expected.push_back(std::to_string(i));  // its arguments
      expected.push_back(std::to_string(i));
    }
    EXPECT_EQ(ids, expected) << level;
  }
}

TEST(BusServer, PollWaitsOnlyAsLongAsItMust) {
  BusFixture bus;
  std::atomic<bool> handled{false};
  bus.registry.add(test::reading_command("test.mark", [&](Context&) {
    handled = true;
    return Outcome::success({});
  }));
  bus.server = std::make_unique<Server>(bus.registry, bus.session, bus.options);
  std::string error;
  EXPECT_FALSE(bus.server->poll(0, error));
  EXPECT_EQ(error, "the bus was polled before start() succeeded");
  ASSERT_TRUE(bus.server->start(error)) << error;

  auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(bus.server->poll(0, error));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(500));

  // The frame must arrive while a long wait is under way, and end it.
  kelvo::test::WsClient observer, client;
  ASSERT_TRUE(observer.connect(bus.port(), bus.token()));
  std::atomic<pid_t> poller_id{0};
  std::atomic<bool> given_up{false};
  std::thread poller([&] {
    poller_id = ::gettid();
    std::string ignored;
    while (!handled && !given_up) bus.server->poll(10'000, ignored);
  });
  // A failed assertion below still lets the poller end before the thread is destroyed.
  struct Ender {
    std::atomic<bool>& given_up;
    std::thread& poller;
    ~Ender() {
      given_up = true;
      if (poller.joinable()) poller.join();
    }
  } ender{given_up, poller};
  ASSERT_TRUE(client.connect(bus.port(), bus.token()));
  // The observer hears of the second client from inside a poll: after it, the inbox is empty.
  std::optional<json> joined = observer.next_event("connections.changed");
  ASSERT_TRUE(joined);
  ASSERT_EQ((*joined)["payload"]["clients"].size(), 2u);
  ASSERT_TRUE(kelvo::test::eventually([&] { return bus.server->lends_its_turn(); }));
  const auto sent = std::chrono::steady_clock::now();
  client.send({{"id", "1"}, {"cmd", "test.mark"}, {"args", json::object()}});
  poller.join();
  EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(5));
}

// A frame that finds the poll waiting runs on the thread that read it, and the poll still returns
// after it. Under bursts from several clients, some frames run there and some wait in the inbox
// for the poll: whichever way each goes, commands never overlap, never run between two polls, and
// each client's replies keep its order.
TEST(BusServer, CommandsRunOneAtATimeOnlyWhilePolledAndInEachClientsOrder) {
  BusFixture bus;
  std::atomic<int> inside_poll{0};
  std::atomic<bool> running{false};
  std::atomic<int> overlaps{0};
  std::atomic<int> between_polls{0};
  std::atomic<pid_t> ran_on{0};
  bus.registry.add(test::reading_command("test.turn", [&](Context& context) {
    if (running.exchange(true)) ++overlaps;
    if (inside_poll == 0) ++between_polls;
    ran_on = ::gettid();
    const json n = context.args["n"];
    // Long enough for another thread to start a command, or for a poll to end, if either could.
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(20);
         std::chrono::steady_clock::now() < until;) {
    }
    if (inside_poll == 0) ++between_polls;
    running = false;
    return Outcome::success({{"n", n}});
  }));
  bus.server = std::make_unique<Server>(bus.registry, bus.session, bus.options);
  std::string error;
  ASSERT_TRUE(bus.server->start(error)) << error;

  std::atomic<int> period_ms{10'000};
  std::atomic<int> polls{0};
  std::atomic<pid_t> poller_id{0};
  std::atomic<bool> stop{false};
  std::thread poller([&] {
    poller_id = ::gettid();
    std::string ignored;
    while (!stop) {
      ++inside_poll;
      bus.server->poll(period_ms, ignored);
      --inside_poll;
      ++polls;
    }
  });
  struct Ender {
    std::atomic<bool>& stop;
    std::thread& poller;
    ~Ender() {
      stop = true;
      if (poller.joinable()) poller.join();
    }
  } ender{stop, poller};

  std::vector<std::unique_ptr<kelvo::test::WsClient>> clients;
  for (int i = 0; i < 4; ++i) clients.push_back(bus.connect());
  std::optional<json> joined = clients[0]->next_event("connections.changed");
  while (joined && (*joined)["payload"]["clients"].size() < clients.size()) {
    joined = clients[0]->next_event("connections.changed");
  }
  ASSERT_TRUE(joined);
  ASSERT_TRUE(kelvo::test::eventually([&] { return bus.server->lends_its_turn(); }));
  const int polls_before = polls;
  const json reply = test::call(*clients[0], "alone", "test.turn", {{"n", -1}});
  ASSERT_EQ(reply["ok"], true) << reply.dump();
  EXPECT_NE(ran_on.load(), poller_id.load());
  EXPECT_TRUE(kelvo::test::eventually([&] { return polls > polls_before; }));

  // Short polls, so that frames also arrive while the poller is between two of them; each client
  // sends its next frame once it has its answer, and sometimes two at once.
  period_ms = 1;
  constexpr int kFrames = 300;
  std::vector<std::string> faults(clients.size());
  std::vector<std::thread> senders;
  for (std::size_t c = 0; c < clients.size(); ++c) {
    senders.emplace_back([&, c] {
      kelvo::test::WsClient& client = *clients[c];
      int expected = 0;
      for (int n = 0; n < kFrames && faults[c].empty(); ++n) {
        client.send({{"id", std::to_string(n)}, {"cmd", "test.turn"}, {"args", {{"n", n}}}});
        if (n % 3 == 0 && n + 1 < kFrames) continue;  // the next frame follows at once
        while (expected <= n) {
          std::optional<json> frame = client.next_json();
          if (!frame) {
            faults[c] = "no reply to " + std::to_string(expected);
            break;
          }
          if (!frame->contains("id")) continue;  // another client's arrival
          if ((*frame)["id"] != std::to_string(expected) || (*frame)["result"]["n"] != expected) {
            faults[c] = "expected " + std::to_string(expected) + ", got " + frame->dump();
            break;
          }
          ++expected;
        }
      }
    });
  }
  for (std::thread& sender : senders) sender.join();
  for (std::size_t c = 0; c < clients.size(); ++c) EXPECT_EQ(faults[c], "") << c;
  EXPECT_EQ(overlaps, 0);
  EXPECT_EQ(between_polls, 0);
}

// A command may run on the thread of the connection that sent it, and that thread ends when the
// client leaves. A program started to serve the rest of the session (a renderer) stays: a child's
// death signal follows the thread that forked it, so a fork there would take it down with the
// client. The program is ended here by hand; the signal it died of tells who ended it.
TEST(BusServer, AProgramACommandStartsOutlivesTheClientThatAskedForIt) {
  process::Background program;
  BusFixture bus;
  std::atomic<pid_t> ran_on{0};
  bus.registry.add(test::reading_command("test.start_program", [&](Context&) {
    ran_on = ::gettid();
    std::string failure;
    process::spawn_in_job(program, "/bin/sh", {"-c", "exec sleep 60"}, failure);
    return Outcome::success({{"failure", failure}});
  }));
  add_probe_commands(bus.registry);
  bus.server = std::make_unique<Server>(bus.registry, bus.session, bus.options);
  std::string error;
  ASSERT_TRUE(bus.server->start(error)) << error;
  std::atomic<pid_t> poller_id{0};
  std::atomic<bool> stop{false};
  std::thread poller([&] {
    poller_id = ::gettid();
    std::string ignored;
    while (!stop) bus.server->poll(10'000, ignored);
  });
  struct Ender {
    std::atomic<bool>& stop;
    std::thread& poller;
    BusFixture& bus;
    ~Ender() {
      stop = true;
      // An arrival ends the poll's long wait.
      const std::unique_ptr<kelvo::test::WsClient> waker = bus.connect();
      if (poller.joinable()) poller.join();
    }
  } ender{stop, poller, bus};

  {
    std::unique_ptr<kelvo::test::WsClient> client = bus.connect();
    // Its arrival is behind it once a first command has its answer; then the poll waits, lent.
    ASSERT_EQ(test::call(*client, "1", "test.whoami", json::object())["ok"], true);
    ASSERT_TRUE(kelvo::test::eventually([&] { return bus.server->lends_its_turn(); }));
    const json reply = test::call(*client, "2", "test.start_program", json::object());
    ASSERT_EQ(reply["ok"], true) << reply.dump();
    ASSERT_EQ(reply["result"]["failure"], "");
  }
  ASSERT_NE(ran_on.load(), poller_id.load()) << "the command was meant to run on the connection's thread";
  const auto pid = static_cast<pid_t>(program.pid());
  ASSERT_GT(pid, 0);
  // Gone from the task list only after the kernel sent whatever its end sends to its children.
  ASSERT_TRUE(kelvo::test::eventually(
      [&] { return !std::filesystem::exists("/proc/self/task/" + std::to_string(ran_on.load())); }));
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGTERM) << "killed by signal " << WTERMSIG(status);
}

// A failure no step handles, met while a frame runs on its connection's thread, comes out of poll
// as it would had poll run the frame itself, and main's handler ends the core with its sentence.
// Let out on that thread it would abort the process. A log that cannot take a line stands in here
// for memory running out.
TEST(BusServer, AFailureNoStepHandlesOnAConnectionThreadComesOutOfPoll) {
  BusFixture bus;
  std::atomic<pid_t> failed_on{0};
  bus.options.log_sink = [&](std::span<const log::Record> records) {
    for (const log::Record& record : records) {
      // Once: the server's teardown offers the line again.
      if (record.message.find("UNKNOWN_COMMAND") == std::string::npos || failed_on != 0) continue;
      failed_on = ::gettid();
      throw std::runtime_error("the log cannot take another line");
    }
  };
  add_probe_commands(bus.registry);
  bus.server = std::make_unique<Server>(bus.registry, bus.session, bus.options);
  std::string error;
  ASSERT_TRUE(bus.server->start(error)) << error;
  std::atomic<pid_t> poller_id{0};
  std::string failure;
  std::thread poller([&] {
    poller_id = ::gettid();
    std::string ignored;
    try {
      while (true) bus.server->poll(10'000, ignored);
    } catch (const std::exception& thrown) {
      failure = thrown.what();
    }
  });
  std::unique_ptr<kelvo::test::WsClient> client = bus.connect();
  ASSERT_EQ(test::call(*client, "1", "test.whoami", json::object())["ok"], true);
  ASSERT_TRUE(kelvo::test::eventually([&] { return bus.server->lends_its_turn(); }));
  client->send({{"id", "2"}, {"cmd", "test.no_such_command"}, {"args", json::object()}});
  poller.join();
  EXPECT_EQ(failure, "the log cannot take another line");
  EXPECT_NE(failed_on.load(), poller_id.load()) << "the frame was meant to run on the connection's thread";
}

TEST(BusServer, DeletedDiscoveryFileComesBackAndTeardownRemovesIt) {
  BusFixture bus;
  ASSERT_TRUE(bus.start());
  const auto path = bus.dir / "core.json";
  const std::string first = kelvo::test::read_text(path);
  std::filesystem::remove(path);
  ASSERT_TRUE(kelvo::test::eventually([&] { return std::filesystem::exists(path); }));
  EXPECT_EQ(kelvo::test::read_text(path), first);

  auto client = bus.connect();
  bus.stop();
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_FALSE(bus.session.connected_clients);
  EXPECT_FALSE(bus.session.broadcast);
  EXPECT_TRUE(client->wait_closed());
}

TEST(BusServer, SummaryLine) {
  EXPECT_EQ(session_summary_text(SummaryCounts{3, 1, 0, 0, 0, 0}),
            "session summary: mesh cache 3 hits, 1 misses (75% of 4 lookups); 0 commands held by a pause, 0 refused "
            "PAUSED_BY_USER, 0 refused MODEL_CHANGED, 0 refused RATE_LIMITED");
  EXPECT_EQ(session_summary_text(SummaryCounts{}).substr(0, 61),
            "session summary: mesh cache unused (nothing was tessellated);");
}

}  // namespace
}  // namespace kelvo::bus
