#pragma once
// Which of the core's threads the caller is, to the bus that runs its commands: the one answer to
// "am I the command thread" (see pending_work.hpp for what runs on the others). The bus marks its
// threads with a scope while they have a part; a thread no bus marked has none.
#include <cstdint>

namespace kelvo::bus {

enum class CommandThreadRole : std::uint8_t {
  none,
  // The thread that polls the bus: it runs commands, finishes work done beside it and forks copies.
  command_thread,
  // A connection's thread the command thread lent its right to run commands for one frame.
  lent,
  // The command thread reading a lent connection's frames while that connection's thread runs one.
  reading_for_lent,
};

// While one lives this thread has `role` for the bus `owner` stands for; the role before comes back
// at its end.
class CommandThreadScope {
public:
  CommandThreadScope(CommandThreadRole role, const void* owner);
  ~CommandThreadScope();
  CommandThreadScope(const CommandThreadScope&) = delete;
  CommandThreadScope& operator=(const CommandThreadScope&) = delete;

private:
  CommandThreadRole outer_role_;
  const void* outer_owner_;
};

// This thread's role; for `owner`'s bus only when one is given.
CommandThreadRole command_thread_role(const void* owner = nullptr);

}  // namespace kelvo::bus
