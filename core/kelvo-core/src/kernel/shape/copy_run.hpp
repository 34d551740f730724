#pragma once
// Some Open CASCADE builders read through bad memory on inputs nothing outside them can recognise
// in advance. Where a kernel entry can tell that its input is of the kind that might, it first runs
// the builder in a copy of the process: a copy that faults takes nothing with it, and the entry
// refuses, rather than living on in memory the fault may have left broken.
#include <chrono>
#include <functional>

namespace kelvo::kernel {

enum class CopyRunEnd {
  finished,   // the work returned or threw
  faulted,    // the copy died of a signal
  timed_out,  // the copy was still running at the limit, and was killed
  not_run,    // no copy could be made
};

// Runs `work` in a forked copy of this process, where every fault signal has its default
// disposition, and waits at most `limit` for it. Nothing `work` changes reaches this process.
// Blocks the calling thread; the copy holds only that thread.
CopyRunEnd run_in_copy(const std::function<void()>& work, std::chrono::milliseconds limit);

}  // namespace kelvo::kernel
