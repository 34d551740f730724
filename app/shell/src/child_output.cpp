/*
 * Keeps a bounded tail of a child's output under one lock, lets another thread wait for its end,
 * and formats text for messages.
 */
#include "child_output.hpp"

#include <cstdio>

namespace kelvo::shell::child_output {

void RecentLines::push(std::string line) {
  std::lock_guard lock(mutex_);
  lines_.push_back(std::move(line));
  while (lines_.size() > kept_) lines_.pop_front();
}

std::vector<std::string> RecentLines::lines() const {
  std::lock_guard lock(mutex_);
  return {lines_.begin(), lines_.end()};
}

void RecentLines::mark_ended() {
  {
    std::lock_guard lock(mutex_);
    ended_ = true;
  }
  // Notified after the lock is released, so a woken waiter can take it at once.
  ended_changed_.notify_all();
}

bool RecentLines::wait_ended(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  // Testing the flag covers an end marked before the wait began, and spurious wakeups.
  return ended_changed_.wait_for(lock, limit, [this] { return ended_; });
}

bool is_blank_character(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view trimmed_output(std::string_view text) {
  while (!text.empty() && is_blank_character(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank_character(text.back())) text.remove_suffix(1);
  return text;
}

std::string seconds_text(std::chrono::milliseconds duration) {
  const long long ms = duration.count();
  if (ms % 1000 == 0) return std::to_string(ms / 1000);
  char text[32];
  // Three significant digits: 1500 ms gives "1.5" and 1234 ms gives "1.23".
  std::snprintf(text, sizeof text, "%.3g", static_cast<double>(ms) / 1000.0);
  return text;
}

}  // namespace kelvo::shell::child_output
