#pragma once
// A real bus server on an ephemeral port, polled on a thread of its own the way the core's main
// loop polls it, with test-only commands registered beside the real ones.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "bus/bus_server.hpp"
#include "bus/schema/registry.hpp"
#include "bus/session/session.hpp"
#include "test_support.hpp"
#include "ws_client.hpp"

namespace kelvo::bus::test {

class BusFixture {
public:
  BusFixture() { options.discovery_path = dir / "core.json"; }
  ~BusFixture() { stop(); }

  // Starts the server and its poll thread; false with the error when it does not start.
  bool start(std::string* error = nullptr) {
    options.log_sink = [this](std::span<const log::Record> records) {
      std::lock_guard lock(mutex);
      logs.insert(logs.end(), records.begin(), records.end());
      logged.notify_all();
    };
    options.min_log_level = log_level;
    options.journal_sink = [this](std::span<const journal::Record> records) {
      std::lock_guard lock(mutex);
      journal::Appended appended;
      appended.cause = journal::Appended::Cause::not_written;
      if (!journal_failure.empty()) {
        appended.failure = journal_failure;
        return appended;
      }
      if (claimed_by && std::any_of(records.begin(), records.end(),
                                    [](const journal::Record& record) { return !record.place.recovered.empty(); })) {
        appended.cause = journal::Appended::Cause::claimed;
        appended.claim = *claimed_by;
        appended.failure = "the recording was claimed meanwhile";
        return appended;
      }
      if (refusing_checkpoints && std::any_of(records.begin(), records.end(), journal::is_checkpoint)) {
        ++refused_checkpoints;
        appended.failure = "no space left on the device";
        return appended;
      }
      journal.insert(journal.end(), records.begin(), records.end());
      return journal::Appended{};
    };
    server = std::make_unique<Server>(registry, session, options);
    std::string failure;
    if (!server->start(failure)) {
      if (error) *error = failure;
      return false;
    }
    polling = true;
    poller = std::thread([this] {
      std::string ignored;
      while (polling) {
        server->poll(10, ignored);
        std::lock_guard lock(mutex);
        ++polls;
        polled.notify_all();
      }
    });
    return true;
  }

  // Stops polling and tears the server down (held commands are cancelled then).
  void stop() {
    polling = false;
    if (poller.joinable()) poller.join();
    server.reset();
  }

  std::uint16_t port() const { return server->discovery().port; }
  const std::string& token() const { return server->discovery().token; }

  std::unique_ptr<kelvo::test::WsClient> connect() {
    auto client = std::make_unique<kelvo::test::WsClient>();
    std::string error;
    if (!client->connect(port(), token(), &error)) ADD_FAILURE() << error;
    return client;
  }

  std::vector<log::Record> log_records() {
    std::lock_guard lock(mutex);
    return logs;
  }
  std::vector<std::string> log_lines() {
    std::lock_guard lock(mutex);
    std::vector<std::string> lines;
    for (const auto& record : logs) lines.push_back(record.message);
    return lines;
  }
  // The first log line that contains `part`, waiting for one up to `limit`.
  std::optional<std::string> wait_for_log(const std::string& part,
                                          std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    std::unique_lock lock(mutex);
    std::optional<std::string> found;
    logged.wait_for(lock, limit, [&] {
      for (const auto& record : logs) {
        if (record.message.find(part) != std::string::npos) {
          found = record.message;
          return true;
        }
      }
      return false;
    });
    return found;
  }
  // Waits until `count` log lines satisfy `matches`, up to `limit`.
  template <typename Matches>
  bool wait_for_log_count(Matches matches, std::size_t count,
                          std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    std::unique_lock lock(mutex);
    std::size_t seen = 0, counted = 0;
    return logged.wait_for(lock, limit, [&] {
      for (; seen < logs.size(); ++seen) counted += matches(logs[seen].message) ? 1 : 0;
      return counted >= count;
    });
  }
  std::vector<journal::Record> journaled() {
    std::lock_guard lock(mutex);
    return journal;
  }
  // While set, the journal takes no line and answers this as why.
  void fail_journal(std::string cause) {
    std::lock_guard lock(mutex);
    journal_failure = std::move(cause);
  }

  // While set, the journal takes no line that brings back a recording, as if that core had
  // claimed it meanwhile.
  void claim_recordings(std::optional<LockFileInfo> by) {
    std::lock_guard lock(mutex);
    claimed_by = std::move(by);
  }

  // While set, the journal takes no checkpoint, as one too large for the room left; counted.
  void refuse_checkpoints(bool refuse) {
    std::lock_guard lock(mutex);
    refusing_checkpoints = refuse;
  }
  int checkpoints_refused() {
    std::lock_guard lock(mutex);
    return refused_checkpoints;
  }
  // Until the server has polled `count` more times: with nothing sent, each an idle moment.
  void wait_for_polls(int count) {
    std::unique_lock lock(mutex);
    const std::uint64_t until = polls + static_cast<std::uint64_t>(count);
    polled.wait(lock, [&] { return polls >= until; });
  }

  kelvo::test::TempDir dir;
  Registry registry;
  Session session;
  ServerOptions options;
  int log_level = log::debug;
  std::unique_ptr<Server> server;

private:
  std::atomic<bool> polling{false};
  std::thread poller;
  std::mutex mutex;
  std::condition_variable logged;
  std::vector<log::Record> logs;
  std::vector<journal::Record> journal;
  std::string journal_failure;
  std::optional<LockFileInfo> claimed_by;
  bool refusing_checkpoints = false;
  int refused_checkpoints = 0;
  std::uint64_t polls = 0;
  std::condition_variable polled;
};

// A test-only command that only reads: no class of the models, an open argument object, answered at
// once on the command thread whose road the tests follow.
inline CommandDef reading_command(std::string name, Handler handler) {
  return {.name = std::move(name), .schema = json::object(), .readOnly = true, .handler = std::move(handler),
          .command_class = CommandClass::other, .road = Road::session};
}

// Sends one envelope and waits for its reply.
inline json call(kelvo::test::WsClient& client, const std::string& id, const std::string& cmd,
                 json args = json::object()) {
  client.send(json{{"id", id}, {"cmd", cmd}, {"args", std::move(args)}});
  std::optional<json> reply = client.reply_to(id);
  return reply ? *reply : json{{"missing", id}};
}

}  // namespace kelvo::bus::test
