#pragma once
// Programs the core starts: a background program that lives beside the core and dies with it
// (the headless renderer), and a program run to completion under a time limit whose output is
// wanted (a slicer); and work run in a copy of the core itself, where a fault cannot reach it.
//
// Every child runs in a process group of its own, gets SIGKILL when the thread that started it
// ends (so start children from a thread that lives as long as they should: the main thread),
// inherits no descriptor but its standard streams, starts with an empty signal mask and default
// signal dispositions, inherits the core's environment and current folder, and is reaped.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo::process {

// One background program with its process group. The exit of a program that ended by itself is
// collected only by `terminate` (or the next start): until then its id, and with it its process
// group's id, stay reserved, so ending the group can never hit an unrelated process.
class Background {
public:
  Background() = default;
  // Ends the program and everything it left in its group.
  ~Background();
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;

  // Seconds since the start, still counting after the program ended by itself; 0 when none was
  // started or after `terminate`.
  double seconds_running() const;
  // Kills the program's whole process group with SIGKILL, collects its exit and forgets it.
  void terminate();
  // The program's process id while one is held, else 0.
  std::int64_t pid() const { return pid_; }

private:
  friend bool spawn_in_job(Background&, const std::filesystem::path&, const std::vector<std::string>&,
                           std::string&);
  friend bool process_still_running(const Background&);

  int pid_ = 0;
  std::chrono::steady_clock::time_point started_at_{};
  bool started_ = false;
};

// Starts the program (ending any program the holder already had) with the null device as its
// standard input, output and error. False with the failure text set when it could not start.
bool spawn_in_job(Background& background, const std::filesystem::path& program,
                  const std::vector<std::string>& arguments, std::string& failure);
bool process_still_running(const Background& background);

inline constexpr std::size_t kept_output_bytes = 4096;

struct RunResult {
  bool started = false;
  bool timedOut = false;
  // Ended before its time because the bound of the thread's waits was stopped (the caller has gone).
  bool stopped = false;
  // The exit status of a program that exited; 0 when it was ended by a signal, timed out or never
  // started. A program that calls exit(139) and one killed by SIGSEGV differ only in `signal`.
  std::int64_t exitCode = 0;
  int signal = 0;  // the signal that ended the program; 0 when it exited or timed out
  std::string output;  // the last `kept_output_bytes` of standard output and error together
  std::string error;   // why the program could not be started
  double seconds = 0;
};

// Runs the program to its end with standard output and error on one pipe and the null device as
// input. Past the time limit (at least 1 second), or the deadline of the thread's wait bound, or at
// once when that bound is stopped, the process group is killed. Once the program
// has ended, whatever it left running in its group is killed too, and output still held open by
// a descendant that left the group is read for at most `drain_grace` more.
RunResult run_captured(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                       int time_limit_seconds);
inline constexpr std::chrono::milliseconds drain_grace{2000};

// Starts a program that is the user's rather than the core's (a file's viewer, a slicer window): in
// a session and process group of its own, so it outlives the core, with the null device as its
// standard streams, no inherited descriptor and default signal handling. No shell is involved: each
// argument reaches the program as one element of its argv. Its exit is collected whenever it comes.
// 0 when it started, else the errno of the failure (ENOENT for a program that is not there).
int start_detached(const std::filesystem::path& program, const std::vector<std::string>& arguments);

// The command line as a Windows program would receive it: for display only, the arguments are
// never joined to start a program.
std::string command_line(const std::filesystem::path& program, const std::vector<std::string>& arguments);
std::string quote_argument(std::string_view argument);

// How a run in a copy of the process ended.
enum class CopyRunEnd {
  finished,   // the work returned or threw
  faulted,    // the copy died of a signal, or something in it exited with a failure
  timed_out,  // the copy was still running at the limit, and was killed
  not_run,    // no copy could be made
  processor_exhausted,  // the copy used up the processor time it was given
  stopped,    // whoever waited for it stopped it (AnsweringCopy::stop)
  stalled,    // its processor time stood still past its stall bound, and it was killed
};

// Runs `work` in a forked copy of this process and waits at most `limit` for it: for work that may
// read through bad memory on inputs nothing can recognise in advance, so that a fault takes nothing
// with it. In the copy every fault signal (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGSYS, SIGABRT) has
// its default disposition, whatever handlers this process installed, so a fault ends the copy; the
// copy also dies with this process. Nothing `work` changes reaches this process. Blocks the calling
// thread; the copy holds only that thread, so `work` must not wait on another. A lock another
// thread held at the fork (a library's, taken by every thread for a moment) is held in the copy
// for ever: with a `stall` bound, a copy whose processor time stands still that long is killed and
// the work forked again within the same limit, a few times, and `stalled` answers when every copy
// stood still. For work that computes without waiting on anything outside it.
CopyRunEnd run_in_copy(const std::function<void()>& work, std::chrono::milliseconds limit,
                       std::chrono::milliseconds stall = std::chrono::milliseconds(0));

// Bounds on a copy that answers. The processor time is the copy's own (RLIMIT_CPU): a busy
// machine that gives it less of its time does not end it sooner. The wall time only ends a copy
// that waits without working (a lock it inherited held); it should be generous. Copies forked again
// after a stall share both: each later one is given what the earlier ones left.
struct CopyBounds {
  std::chrono::seconds processor{30};
  std::chrono::milliseconds wall{std::chrono::minutes(10)};
  std::size_t answer_bytes = std::size_t{1} << 30;  // a longer answer ends the copy as a fault
  // The address space the copy may grow by beyond what it starts with; 0 leaves it unbounded (as
  // it is under the sanitizers, which reserve more than any bound).
  std::uint64_t extra_address_space = 0;
  // Only the forking thread lives on in the copy: one that waits for a lock another thread held at
  // the fork waits for ever, using no processor time. A copy whose processor time stands still this
  // long is ended as stalled, for the caller to fork again; 0 never ends one so. For work that
  // computes without waiting on anything outside it; far longer than any busy machine leaves a
  // working process without a processor. A copy that has begun its answer is past its work and is
  // never taken for stalled: it may wait for its reader.
  std::chrono::milliseconds stall{0};
  // How many copies collect may fork in all, each once the one before stood still before it
  // answered, when the lock it waits for is most likely free again; `stalled` answers when every
  // one did. Copies after the first are forked on the collecting thread, from the process as it is
  // then: the work, and everything it reads, must stand unchanged until collect returns. 1 leaves a
  // stalled copy to the caller, to fork again where what the work reads is still.
  int forks = 1;
};

struct CopyAnswer {
  // finished: the work returned and its answer came whole; processor_exhausted: the copy used
  // its processor time and was ended by the system; timed_out: it outlived the wall time.
  CopyRunEnd end = CopyRunEnd::not_run;
  std::string bytes;  // the answer, empty unless finished
  double processor_seconds = 0;  // the copies' user and system time together
  std::int64_t peak_resident_kilobytes = 0;  // the largest resident set of a copy
  int signal = 0;  // the signal that ended the copy, when one did
};

// Runs `work` in a forked copy of this process, as run_in_copy does, and hands back what it
// returned, written to a pipe while this thread reads it: for work whose result is wanted but
// whose input may make a library fault, loop or eat memory. In the copy every descriptor but the
// standard streams, the pipe and a pidfd it watches this process by is closed (so it can touch no
// socket or file of the process's), every signal but the fault signals has its default
// disposition (the fault signals keep this process's handlers, so a fault they turn into a failure
// is answered as that failure, and one they cannot handle ends the copy), and the bounds hold. A
// throw ends the copy as a fault. The copy is always reaped before this returns. Blocks the
// calling thread.
CopyAnswer answer_from_copy(const std::function<std::string()>& work, const CopyBounds& bounds);

// The same copy begun on one thread and waited for on another: forked when made (on the thread
// that holds what the work reads, and no lock the work needs), its answer collected by one other
// thread, which forks it again after a stall as CopyBounds::forks allows, and stoppable from any.
// The thread that made it may end before it is collected: the copy lives as long as this process,
// not that thread, and dies with the process. Every copy is reaped, by collect or, when nobody
// collected it, by the destructor, which kills it first.
class AnsweringCopy {
public:
  AnsweringCopy(const std::function<std::string()>& work, const CopyBounds& bounds);
  ~AnsweringCopy();
  AnsweringCopy(const AnsweringCopy&) = delete;
  AnsweringCopy& operator=(const AnsweringCopy&) = delete;

  // Blocks until the copy ends, outlives its bounds or is stopped, and reaps it; once, on one thread.
  CopyAnswer collect();
  // From any thread, any number of times: the copy is killed, and collect answers `stopped`.
  void stop();

private:
  // A pipe and a copy under `processor`; false when the system made none.
  bool fork_copy(std::chrono::seconds processor);

  std::function<std::string()> work_;
  CopyBounds bounds_;
  std::chrono::steady_clock::time_point started_;
  int pid_ = -1;
  int answer_fd_ = -1;
  int stop_fd_ = -1;
  bool collected_ = false;
};

// "error N: <the system's text>", for the failure texts above.
std::string system_error_text(int error_number);

}  // namespace kelvo::process
