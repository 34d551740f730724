// Work run in a forked copy of the process under a time limit.
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <optional>
#include <thread>

#include "base/platform.hpp"
#include "base/process.hpp"

namespace kelvo::process {

namespace copy_run_detail {

using std::chrono::milliseconds;
using CopyClock = std::chrono::steady_clock;

// The copy must die of these rather than hand them to handlers the process installed to turn a
// fault into a failure (a library's guard): a copy that lived on would report a finished run.
constexpr std::array<int, 6> kCopyFaultSignals = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGSYS, SIGABRT};

// A copy that faults, as it may on purpose, writes no dump: a dump of the whole process takes
// longer than the work itself, the more so on a busy disk, and holds the user's documents.
void write_no_dump() {
  const rlimit no_dump{0, 0};
  ::setrlimit(RLIMIT_CORE, &no_dump);
  ::prctl(PR_SET_DUMPABLE, 0);
}

// A copy left behind by a core that died has no one to report to. The system's death signal
// follows the thread that forked the copy, not the process (see Forker in process.cpp): it ends
// the copy with the process only where that thread waits for the copy to its end.
void die_with_forking_thread(pid_t parent) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != parent) ::_exit(0);
}

// Forks with every signal blocked across the fork, so no handler of this process runs in the copy
// before its dispositions are reset; the copy runs `as_copy(parent)`, which never returns. The
// copy's pid, or -1 when the system made none.
template <class AsCopy>
pid_t fork_masked(AsCopy&& as_copy) {
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &previous);
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) as_copy(parent);
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return pid;
}

[[noreturn]] void run_as_copy(const std::function<void()>& work, pid_t parent) {
  // The forking thread waits in run_in_copy until the copy has ended.
  die_with_forking_thread(parent);
  write_no_dump();
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  for (const int signal_number : kCopyFaultSignals) sigaction(signal_number, &fallback, nullptr);
  sigset_t none;
  sigemptyset(&none);
  ::pthread_sigmask(SIG_SETMASK, &none, nullptr);
  // A thrown failure ends the run as a return does: the caller meets it again in its own run.
  try {
    work();
  } catch (...) {
  }
  ::_exit(0);
}

// The processor time the copy has used, its threads together; negative once it cannot be read.
std::chrono::nanoseconds processor_used(pid_t pid) {
  clockid_t clock{};
  timespec used{};
  if (::clock_getcpuclockid(pid, &clock) != 0 || ::clock_gettime(clock, &used) != 0) return std::chrono::nanoseconds(-1);
  return std::chrono::seconds(used.tv_sec) + std::chrono::nanoseconds(used.tv_nsec);
}

// Whether the copy's processor time has stood still for the bound: looked at every quarter of it.
class StallWatch {
public:
  StallWatch(pid_t pid, milliseconds bound) : pid_(pid), bound_(bound), since_(CopyClock::now()) {}

  bool watching() const { return bound_.count() > 0; }
  milliseconds look_every() const { return std::max(bound_ / 4, milliseconds(10)); }
  bool stalled() {
    const CopyClock::time_point now = CopyClock::now();
    const std::chrono::nanoseconds used = processor_used(pid_);
    // A copy whose time cannot be read (it has just ended) is not taken for a stalled one.
    if (used.count() < 0 || used != last_) {
      last_ = used;
      since_ = now;
      return false;
    }
    return now - since_ >= bound_;
  }

private:
  pid_t pid_;
  milliseconds bound_;
  CopyClock::time_point since_;
  std::chrono::nanoseconds last_{-1};
};

// How a wait for a copy ended: its wait status, or none when it outlived the deadline or (with
// `watch` watching) its processor time stood still past the watch's bound.
struct CopyWait {
  std::optional<int> status;
  bool stalled = false;
};

CopyWait wait_for_copy(pid_t pid, CopyClock::time_point deadline, StallWatch& watch) {
  int status = 0;
  platform::File pidfd(platform::open_pidfd(pid));
  if (pidfd.is_open()) {
    pollfd entry{pidfd.fd(), POLLIN, 0};
    while (true) {
      if (watch.watching() && watch.stalled()) return {std::nullopt, true};
      auto left = std::chrono::duration_cast<milliseconds>(deadline - CopyClock::now());
      if (left.count() <= 0) return {};
      if (watch.watching()) left = std::min(left, watch.look_every());
      const int ready = ::poll(&entry, 1, static_cast<int>(std::max<milliseconds::rep>(left.count(), 0)));
      if (ready > 0) {
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return {status};
      }
      // A poll that cannot wait falls back to asking, within the same limit.
      if (ready < 0 && errno != EINTR) break;
    }
  }
  // Kernels without pidfd: ask for the copy every few milliseconds.
  while (true) {
    const pid_t got = ::waitpid(pid, &status, WNOHANG);
    if (got == pid) return {status};
    if (got < 0 && errno != EINTR) return {status};
    if (watch.watching() && watch.stalled()) return {std::nullopt, true};
    if (CopyClock::now() >= deadline) return {};
    std::this_thread::sleep_for(milliseconds(5));
  }
}

// Forks of one run: a copy that stalls on a lock held at its fork is forked again, when that lock
// is most likely free (such a lock is held for a few instructions, or for as long as a thread
// kept from the processor on a busy machine holds it).
constexpr int kMostForks = 4;

}  // namespace copy_run_detail

using namespace copy_run_detail;

CopyRunEnd run_in_copy(const std::function<void()>& work, milliseconds limit, milliseconds stall) {
  const CopyClock::time_point deadline = CopyClock::now() + limit;
  for (int fork = 1;; ++fork) {
    const pid_t pid = fork_masked([&](pid_t parent) { run_as_copy(work, parent); });
    if (pid < 0) return CopyRunEnd::not_run;
    StallWatch watch(pid, stall);
    const CopyWait waited = wait_for_copy(pid, deadline, watch);
    if (!waited.status) {
      ::kill(pid, SIGKILL);
      int ignored = 0;
      while (::waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
      }
      if (!waited.stalled) return CopyRunEnd::timed_out;
      if (fork == kMostForks || CopyClock::now() >= deadline) return CopyRunEnd::stalled;
      continue;
    }
    // The copy ends itself with 0; anything else ended it first (a sanitizer's report exits with 1).
    const int status = *waited.status;
    const bool faulted = WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) != 0);
    return faulted ? CopyRunEnd::faulted : CopyRunEnd::finished;
  }
}

namespace copy_answer_detail {

using std::chrono::milliseconds;
using CopyClock = std::chrono::steady_clock;

constexpr int kThrewStatus = 70;
constexpr int kAnswerLostStatus = 71;

bool is_fault_signal(int signal_number) {
  return std::find(kCopyFaultSignals.begin(), kCopyFaultSignals.end(), signal_number) != kCopyFaultSignals.end() &&
         signal_number != SIGABRT;
}

// Every descriptor from 3 up, but those in `keep` (-1 keeps none).
void close_descriptors_but(std::array<int, 2> keep) {
  std::sort(keep.begin(), keep.end());
#if defined(SYS_close_range)
  bool closed = true;
  unsigned from = 3;
  for (const int fd : keep) {
    if (fd < static_cast<int>(from)) continue;
    if (static_cast<unsigned>(fd) > from) {
      closed = closed && ::syscall(SYS_close_range, from, static_cast<unsigned>(fd - 1), 0u) == 0;
    }
    from = static_cast<unsigned>(fd) + 1;
  }
  closed = closed && ::syscall(SYS_close_range, from, ~0u, 0u) == 0;
  if (closed) return;
#endif
  const long highest = std::min<long>(::sysconf(_SC_OPEN_MAX), 1L << 16);
  for (int fd = 3; fd < highest; ++fd) {
    if (fd != keep[0] && fd != keep[1]) ::close(fd);
  }
}

// The pidfd of the process an answering copy works for: set in the copy before its watcher
// starts, read only by that watcher.
int watched_parent_fd = -1;

// The copy's watcher, on a thread of its own with every signal blocked: ends the copy once the
// process it works for has ended. It waits on nothing else, so it adds nothing to the copy's
// processor time, which tells a copy at work from one standing still.
void* end_with_parent(void*) {
  pollfd entry{watched_parent_fd, POLLIN, 0};
  while (::poll(&entry, 1, -1) < 0 && errno == EINTR) {
  }
  ::_exit(0);
}

// An answering copy need not be collected by the thread that forked it, which may end first (a
// worker the command thread lent its right to ends once idle): with the death signal it would die
// with that thread, its answer taken for a fault. It watches the process instead, and falls back
// on the death signal only where it can have no pidfd or no thread for that. The pidfd it watches
// by, or -1.
int die_with_process(pid_t parent) {
  watched_parent_fd = platform::open_pidfd(parent);
  // The parent may have ended, and its pid gone to another, before the pidfd was made.
  if (::getppid() != parent) ::_exit(0);
  bool watching = false;
  if (watched_parent_fd >= 0) {
    pthread_attr_t attributes;
    ::pthread_attr_init(&attributes);
    ::pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    ::pthread_attr_setstacksize(&attributes, std::size_t{64} << 10);
    pthread_t watcher{};
    watching = ::pthread_create(&watcher, &attributes, &end_with_parent, nullptr) == 0;
    ::pthread_attr_destroy(&attributes);
  }
  if (watching) return watched_parent_fd;
  copy_run_detail::die_with_forking_thread(parent);
  return -1;
}

// The copy's own address space now, from /proc; 0 when it cannot be read.
std::uint64_t address_space_bytes() {
  // fopen would take the stdio lock, which a thread of the parent may have held at the fork.
  const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[64] = {};
  const ssize_t got = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (got <= 0) return 0;
  std::uint64_t pages = 0;
  for (const char* c = text; *c >= '0' && *c <= '9'; ++c) pages = 10 * pages + static_cast<std::uint64_t>(*c - '0');
  return pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

[[noreturn]] void answer_as_copy(const std::function<std::string()>& work, pid_t parent, int answer_fd,
                                 const CopyBounds& bounds) {
  copy_run_detail::write_no_dump();
  // The process's stop and console handlers, and whatever a library installed, would act on the
  // copy's behalf as if the process had been signalled.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    if (signal_number == SIGKILL || signal_number == SIGSTOP || is_fault_signal(signal_number)) continue;
    ::sigaction(signal_number, &fallback, nullptr);
  }
  // A reader that went away is seen as a failed write, not as a death that looks like a fault.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, nullptr);
  close_descriptors_but({answer_fd, die_with_process(parent)});
  const rlim_t seconds = static_cast<rlim_t>(std::max<std::chrono::seconds::rep>(bounds.processor.count(), 1));
  // Past the soft limit SIGXCPU ends the copy; the hard one a second later is the kernel's SIGKILL.
  const rlimit processor{seconds, seconds + 1};
  ::setrlimit(RLIMIT_CPU, &processor);
  if (bounds.extra_address_space > 0) {
    if (const std::uint64_t now = address_space_bytes(); now > 0) {
      const rlimit space{static_cast<rlim_t>(now + bounds.extra_address_space),
                         static_cast<rlim_t>(now + bounds.extra_address_space)};
      ::setrlimit(RLIMIT_AS, &space);
    }
  }
  sigset_t none;
  sigemptyset(&none);
  ::pthread_sigmask(SIG_SETMASK, &none, nullptr);
  std::string answer;
  try {
    answer = work();
  } catch (...) {
    ::_exit(kThrewStatus);
  }
  if (platform::write_all(answer_fd, answer) != 0) ::_exit(kAnswerLostStatus);
  ::_exit(0);
}

// Reads what the pipe holds now, without waiting; false at its end (or on a failure).
bool take_available(int fd, std::string& into, std::size_t cap, bool& over) {
  char chunk[1 << 16];
  while (true) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got > 0) {
      if (into.size() + static_cast<std::size_t>(got) > cap) {
        over = true;
        return false;
      }
      into.append(chunk, static_cast<std::size_t>(got));
      continue;
    }
    if (got == 0) return false;
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK;
  }
}

// Reads the answer until the copy ends, its answer grows past the cap, the deadline passes, its
// processor time stands still past its bound or the stop descriptor is written. True when the copy
// ended by itself (to be reaped); false when it must be killed.
bool collect_answer(pid_t pid, int answer_fd, int stop_fd, CopyClock::time_point deadline, const CopyBounds& bounds,
                    std::string& answer, bool& over, bool& stopped, bool& stalled) {
  platform::File pidfd(platform::open_pidfd(pid));
  StallWatch watch(pid, bounds.stall);
  bool pipe_open = true;
  while (true) {
    // A copy whose answer has begun is past whatever lock it might have waited for: it may stand
    // still in a write while this thread is kept from the processor.
    const bool watching = watch.watching() && answer.empty();
    if (watching && watch.stalled()) {
      stalled = true;
      return false;
    }
    auto left = std::chrono::duration_cast<milliseconds>(deadline - CopyClock::now());
    if (left.count() <= 0) return false;
    if (watching) left = std::min(left, watch.look_every());
    // The answer first, the copy's end, then the stop: poll looks at the ones present in order.
    pollfd entries[3];
    nfds_t count = 0;
    const int answer_at = pipe_open ? static_cast<int>(count) : -1;
    if (pipe_open) entries[count++] = {answer_fd, POLLIN, 0};
    const int end_at = pidfd.is_open() ? static_cast<int>(count) : -1;
    if (pidfd.is_open()) entries[count++] = {pidfd.fd(), POLLIN, 0};
    const int stop_at = stop_fd >= 0 ? static_cast<int>(count) : -1;
    if (stop_fd >= 0) entries[count++] = {stop_fd, POLLIN, 0};
    // Without a pidfd the copy is asked for every few milliseconds.
    const int wait_ms = pidfd.is_open() ? static_cast<int>(std::min<milliseconds::rep>(left.count(), 1 << 30)) : 5;
    const int ready = count > 0 ? ::poll(entries, count, wait_ms) : (std::this_thread::sleep_for(milliseconds(5)), 0);
    if (ready < 0 && errno != EINTR) return false;
    if (ready < 0) continue;
    if (stop_at >= 0 && (entries[stop_at].revents & POLLIN)) {
      stopped = true;
      return false;
    }
    if (answer_at >= 0 && (entries[answer_at].revents & (POLLIN | POLLHUP | POLLERR))) {
      pipe_open = take_available(answer_fd, answer, bounds.answer_bytes, over);
      if (over) return false;
    }
    bool ended = end_at >= 0 && (entries[end_at].revents & POLLIN);
    if (!pidfd.is_open()) {
      siginfo_t info{};
      ended = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
    }
    if (ended) {
      // Whatever the copy wrote before it ended is in the pipe now.
      if (pipe_open) take_available(answer_fd, answer, bounds.answer_bytes, over);
      return !over;
    }
  }
}

// Whether the stop descriptor has been written, without waiting.
bool stop_asked(int stop_fd) {
  pollfd entry{stop_fd, POLLIN, 0};
  return stop_fd >= 0 && ::poll(&entry, 1, 0) > 0 && (entry.revents & POLLIN);
}

}  // namespace copy_answer_detail

AnsweringCopy::AnsweringCopy(const std::function<std::string()>& work, const CopyBounds& bounds)
    : work_(work), bounds_(bounds), started_(std::chrono::steady_clock::now()) {
  platform::File stop(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!stop.is_open()) return;
  stop_fd_ = stop.release();
  fork_copy(bounds_.processor);
}

bool AnsweringCopy::fork_copy(std::chrono::seconds processor) {
  using namespace copy_answer_detail;
  int ends[2] = {-1, -1};
  if (::pipe2(ends, O_CLOEXEC) != 0) return false;
  platform::File reading(ends[0]);
  platform::File writing(ends[1]);
  CopyBounds bounds = bounds_;
  bounds.processor = processor;
  const pid_t pid = copy_run_detail::fork_masked(
      [&](pid_t parent) { answer_as_copy(work_, parent, writing.fd(), bounds); });
  if (pid < 0) return false;
  // The copy holds the only writing end, so the pipe ends when the copy does.
  writing.close();
  ::fcntl(reading.fd(), F_SETFL, ::fcntl(reading.fd(), F_GETFL) | O_NONBLOCK);
  pid_ = pid;
  answer_fd_ = reading.release();
  return true;
}

AnsweringCopy::~AnsweringCopy() {
  if (pid_ >= 0 && !collected_) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (answer_fd_ >= 0) ::close(answer_fd_);
  if (stop_fd_ >= 0) ::close(stop_fd_);
}

void AnsweringCopy::stop() {
  if (stop_fd_ < 0) return;
  const std::uint64_t one = 1;
  // A full counter is as stopped as a written one.
  [[maybe_unused]] const ssize_t written = ::write(stop_fd_, &one, sizeof one);
}

CopyAnswer AnsweringCopy::collect() {
  using namespace copy_answer_detail;
  CopyAnswer result;
  if (pid_ < 0 || collected_) return result;
  collected_ = true;
  const CopyClock::time_point deadline = started_ + bounds_.wall;
  std::chrono::seconds processor = bounds_.processor;
  for (int fork = 1;; ++fork) {
    bool over = false;
    bool stopped = false;
    bool stalled = false;
    result.bytes.clear();
    const bool ended =
        collect_answer(pid_, answer_fd_, stop_fd_, deadline, bounds_, result.bytes, over, stopped, stalled);
    if (!ended) ::kill(pid_, SIGKILL);
    int status = 0;
    rusage usage{};
    while (::wait4(pid_, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    ::close(answer_fd_);
    answer_fd_ = -1;
    const double used = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                        static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    result.processor_seconds += used;
    result.peak_resident_kilobytes = std::max<std::int64_t>(result.peak_resident_kilobytes, usage.ru_maxrss);
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    if (stalled && !stopped && fork < bounds_.forks && CopyClock::now() < deadline && !stop_asked(stop_fd_)) {
      // The next copy has what the ones before left of the processor time, whole seconds as the
      // system counts them, and at least one.
      const auto spent = std::chrono::seconds(static_cast<std::chrono::seconds::rep>(result.processor_seconds));
      processor = std::max(bounds_.processor - spent, std::chrono::seconds(1));
      if (!fork_copy(processor)) {
        result.end = CopyRunEnd::not_run;
        result.signal = 0;
        return result;
      }
      continue;
    }
    const bool out_of_processor_time =
        result.signal == SIGXCPU ||
        (ended && result.signal == SIGKILL &&
         used >= static_cast<double>(std::max<std::chrono::seconds::rep>(processor.count(), 1)));
    if (stopped || (stalled && stop_asked(stop_fd_))) {
      result.end = CopyRunEnd::stopped;
    } else if (stalled) {
      result.end = CopyRunEnd::stalled;
    } else if (out_of_processor_time) {
      result.end = CopyRunEnd::processor_exhausted;
    } else if (!ended && !over) {
      result.end = CopyRunEnd::timed_out;
    } else if (over || result.signal != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      result.end = CopyRunEnd::faulted;
    } else {
      result.end = CopyRunEnd::finished;
    }
    if (result.end != CopyRunEnd::finished) result.bytes.clear();
    return result;
  }
}

CopyAnswer answer_from_copy(const std::function<std::string()>& work, const CopyBounds& bounds) {
  AnsweringCopy copy(work, bounds);
  return copy.collect();
}

}  // namespace kelvo::process
