#pragma once
// Open CASCADE's blend and offset builders keep state of their own between runs in the library's
// statics (the old boolean builder a blend finishes its corners with keeps its maps there, the
// offset its tables). Two of them at once on two threads spoil each other's results: a chamfer
// that meets another comes out with other geometry than the same chamfer alone, so a document and
// its rebuild digest apart. Each runs only while its thread holds this turn, taken before the
// builder is made and let go once it is gone, outside the guard a fault jumps back to. A thread
// that holds it takes it again at once. A wait for it ends as its command's kernel work ends (its
// time, its client gone, the core stopping), refused as a stop of the operation; in a copy of the
// core, where no other thread runs and the turn may have been held at the fork, nothing waits.
#include <functional>
#include <string_view>

#include "kernel/kernel_error.hpp"

namespace kelvo::kernel {

class LibraryTurn {
public:
  // `operation` names the work, as a phrase ("the chamfer"); a program constant.
  LibraryTurn(std::string_view operation, KernelError& error);
  ~LibraryTurn();
  LibraryTurn(const LibraryTurn&) = delete;
  LibraryTurn& operator=(const LibraryTurn&) = delete;

  // False when the wait was stopped: `error` says so, and the work is not to run.
  bool taken() const { return taken_; }

private:
  bool taken_ = false;
  bool owner_ = false;
};

// Tests only: told on its thread when a thread starts to wait for the turn, takes it from no other
// holder, and lets it go, so that a test can hold one holder inside while another comes.
enum class TurnEvent { waiting, taken, let_go };
void set_library_turn_observer(std::function<void(TurnEvent)> observer);

}  // namespace kelvo::kernel
