#pragma once
// The processor time a thread has used: what its work has cost, however long a busy machine kept
// it waiting for a processor.
#include <pthread.h>
#include <sys/types.h>

#include <chrono>
#include <optional>

namespace kelvo::platform {

class ThreadProcessorClock {
public:
  // The calling thread's.
  ThreadProcessorClock();

  // Its processor time so far, read from any thread of the process; none once it cannot be read
  // (the thread has ended). In a forked copy of the process the thread that forked it goes on from
  // what it had used before the fork, read by itself; the other threads of the process it was
  // forked from are not there to read.
  std::optional<std::chrono::nanoseconds> read() const;

private:
  pthread_t thread_;
  pid_t process_;
  clockid_t clock_{};
  bool readable_ = false;
};

}  // namespace kelvo::platform
