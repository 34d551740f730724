#pragma once
// What the text frames clients sent hold of the core's memory, from their first byte until the
// command thread has begun or refused them: bounded for each connection, and, past a share each
// connection keeps for itself, for all of them together, so that no client's frames, half read or
// waiting their turn, take the memory another's need. A frame past either bound is read on without
// being kept and refused in words; a connection's own share lets its small frames through whatever
// the others hold.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>

namespace kelvo::net {

class FrameBudget {
public:
  struct Bounds {
    std::size_t per_connection = std::size_t{96} << 20;
    std::size_t own_share = std::size_t{1} << 20;
    std::size_t shared = std::size_t{256} << 20;
  };
  // Whether bytes were taken, and if not, the bound they would have passed and what was held
  // against it: the connection's frames, or those of all connections past their own shares.
  struct Taken {
    enum class Past : std::uint8_t { none, connection, core };
    Past past = Past::none;
    std::size_t held = 0;
    std::size_t limit = 0;
    explicit operator bool() const { return past == Past::none; }
  };
  // What one connection's frames hold.
  struct Account {
    std::size_t held = 0;
  };

  explicit FrameBudget(Bounds bounds) : bounds_(bounds) {}

  Taken take(Account& account, std::size_t bytes) {
    std::lock_guard lock(mutex_);
    const std::size_t after = account.held + bytes;
    if (after > bounds_.per_connection) return {Taken::Past::connection, account.held, bounds_.per_connection};
    const std::size_t more = beyond_share(after) - beyond_share(account.held);
    if (shared_held_ + more > bounds_.shared) return {Taken::Past::core, shared_held_, bounds_.shared};
    shared_held_ += more;
    account.held = after;
    return {};
  }

  void give(Account& account, std::size_t bytes) {
    std::lock_guard lock(mutex_);
    const std::size_t after = account.held - std::min(bytes, account.held);
    shared_held_ -= beyond_share(account.held) - beyond_share(after);
    account.held = after;
  }

  const Bounds& bounds() const { return bounds_; }

private:
  std::size_t beyond_share(std::size_t held) const { return held > bounds_.own_share ? held - bounds_.own_share : 0; }

  std::mutex mutex_;
  const Bounds bounds_;
  std::size_t shared_held_ = 0;
};

// The bytes one frame holds of its connection's account: given back when the hold goes, whichever
// thread lets it go (the connection's, reading it, or the command thread, done with it).
class FrameHold {
public:
  FrameHold() = default;
  FrameHold(std::shared_ptr<FrameBudget> budget, std::shared_ptr<FrameBudget::Account> account)
      : budget_(std::move(budget)), account_(std::move(account)) {}
  FrameHold(FrameHold&& other) noexcept
      : budget_(std::move(other.budget_)), account_(std::move(other.account_)), bytes_(std::exchange(other.bytes_, 0)) {}
  FrameHold& operator=(FrameHold&& other) noexcept {
    if (this != &other) {
      release();
      budget_ = std::move(other.budget_);
      account_ = std::move(other.account_);
      bytes_ = std::exchange(other.bytes_, 0);
    }
    return *this;
  }
  FrameHold(const FrameHold&) = delete;
  FrameHold& operator=(const FrameHold&) = delete;
  ~FrameHold() { release(); }

  // Without a budget (a frame made in process) every size is taken.
  FrameBudget::Taken grow(std::size_t bytes) {
    if (!budget_) return {};
    FrameBudget::Taken taken = budget_->take(*account_, bytes);
    if (taken) bytes_ += bytes;
    return taken;
  }
  void shrink(std::size_t bytes) {
    bytes = std::min(bytes, bytes_);
    if (budget_ && bytes > 0) budget_->give(*account_, bytes);
    bytes_ -= bytes;
  }
  void release() { shrink(bytes_); }
  std::size_t bytes() const { return bytes_; }

private:
  std::shared_ptr<FrameBudget> budget_;
  std::shared_ptr<FrameBudget::Account> account_;
  std::size_t bytes_ = 0;
};

}  // namespace kelvo::net
