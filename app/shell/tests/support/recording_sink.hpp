/*
 * Recorded events and byte frames go into two lists under one mutex, and each append bumps a
 * shared counter and wakes the waiting test. Readers get copies, so a test can inspect them while
 * other threads keep emitting. The waits for a count and for a reply both rest on one general
 * wait, which runs its condition again after recorded changes until a deadline.
 */
#pragma once
// An event sink that keeps what the shell emits, for tests to wait on.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ipc.hpp"

namespace kelvo::shell::test {

class RecordingSink final : public ipc::EventSink {
public:
  struct Event {
    std::string name;
    json payload;
  };

  void emit(std::string_view event, const json& payload) override {
    std::lock_guard lock(mutex_);
    events_.push_back({std::string(event), payload});
    ++version_;
    changed_.notify_all();
  }
  void send_bytes(std::uint32_t channel, std::string bytes) override {
    std::lock_guard lock(mutex_);
    bytes_.emplace_back(channel, std::move(bytes));
    ++version_;
    changed_.notify_all();
  }

  std::vector<Event> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::vector<std::pair<std::uint32_t, std::string>> bytes() const {
    std::lock_guard lock(mutex_);
    return bytes_;
  }
  std::size_t count(std::string_view name) const {
    std::lock_guard lock(mutex_);
    std::size_t found = 0;
    for (const Event& event : events_) found += event.name == name;
    return found;
  }

  // Waits until the condition holds for what has been recorded.
  bool wait_until(const std::function<bool(const RecordingSink&)>& holds,
                  std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::unique_lock lock(mutex_);
    while (true) {
      // The version is taken before the condition runs unlocked, so an append in between makes it
      // differ and the wait below returns at once. The lock must be released because conditions
      // call count() or events(), which take the same non-recursive mutex.
      const std::size_t seen = version_;
      lock.unlock();
      const bool done = holds(*this);
      lock.lock();
      if (done) return true;
      // False means the deadline passed with nothing recorded since the condition last ran, so no
      // final look is needed.
      if (!changed_.wait_until(lock, deadline, [&] { return version_ != seen; })) return false;
    }
  }
  bool wait_count(std::string_view name, std::size_t wanted, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    return wait_until([&](const RecordingSink& sink) { return sink.count(name) >= wanted; }, limit);
  }
  // The payload of the frame event answering the request id.
  std::optional<json> wait_reply(const std::string& id, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    std::optional<json> found;
    wait_until(
        [&](const RecordingSink& sink) {
          for (const Event& event : sink.events()) {
            // The object check comes first because value() throws on other JSON types; a missing
            // id becomes null and matches no string.
            if (event.name == "kelvo://bus-frame" && event.payload.is_object() && event.payload.value("id", json()) == id) {
              found = event.payload;
              return true;
            }
          }
          return false;
        },
        limit);
    return found;
  }

private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Event> events_;
  std::vector<std::pair<std::uint32_t, std::string>> bytes_;
  std::size_t version_ = 0;
};

}  // namespace kelvo::shell::test
