#include "base/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <tuple>

#include "base/build_info.hpp"
#include "base/platform.hpp"
#include "base/wait_bound.hpp"

namespace kelvo::process {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

std::string system_error_text(int error_number) {
  return "error " + std::to_string(error_number) + ": " + platform::error_text(error_number);
}

namespace {

// ---- Starting a child -------------------------------------------------------------------------

// Descriptors of the parent that become the child's standard input, output and error.
struct ChildStreams {
  int input = -1;
  int output = -1;
  int error = -1;
};

// Everything the child needs, prepared before fork: between fork and exec only async-signal-safe
// calls are allowed, so nothing there may allocate.
struct ChildPlan {
  std::string program;
  std::vector<std::string> texts;
  std::vector<char*> argv;
  ChildStreams streams;
  int report_fd = -1;  // write end of the pipe that carries a failed exec's errno
  pid_t parent = 0;
  int highest_fd = 0;  // for kernels without close_range
};

[[noreturn]] void report_and_exit(int report_fd) {
  int error = errno;
  ssize_t ignored = ::write(report_fd, &error, sizeof error);
  (void)ignored;
  ::_exit(127);
}

// Moves a descriptor to 3 or above, so that installing the standard streams cannot overwrite it.
int above_standard_streams(int fd, int report_fd) {
  if (fd >= 3) return fd;
  int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  if (moved < 0) report_and_exit(report_fd);
  return moved;
}

void install_stream(int fd, int target, int report_fd) {
  if (::dup2(fd, target) < 0) report_and_exit(report_fd);
}

// Marks every descriptor from 3 up close-on-exec: the child inherits nothing of the core (the
// listening socket least of all), while the report pipe stays usable until the exec.
void close_inherited_on_exec(const ChildPlan& plan) {
#if defined(SYS_close_range) && defined(CLOSE_RANGE_CLOEXEC)
  if (::syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC) == 0) return;
#endif
  for (int fd = 3; fd <= plan.highest_fd; ++fd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
}

[[noreturn]] void run_child(const ChildPlan& plan) {
  int report_fd = plan.report_fd;
  ::setpgid(0, 0);
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) report_and_exit(report_fd);
  // The parent may have ended before the death signal was armed.
  if (::getppid() != plan.parent) ::_exit(127);

  struct sigaction default_action{};
  default_action.sa_handler = SIG_DFL;
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    ::sigaction(signal_number, &default_action, nullptr);
  }

  report_fd = above_standard_streams(report_fd, report_fd);
  int input = above_standard_streams(plan.streams.input, report_fd);
  int output = above_standard_streams(plan.streams.output, report_fd);
  int error = above_standard_streams(plan.streams.error, report_fd);
  install_stream(input, STDIN_FILENO, report_fd);
  install_stream(output, STDOUT_FILENO, report_fd);
  install_stream(error, STDERR_FILENO, report_fd);
  close_inherited_on_exec(plan);

  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::execv(plan.program.c_str(), plan.argv.data());
  report_and_exit(report_fd);
}

// Every child is forked on this one thread. A child's death signal (PR_SET_PDEATHSIG) follows the
// thread that forked it, not the process: forked on a thread that ends before the core, as a
// client's connection thread does once a command has run there and the client leaves, a program
// meant to run for the rest of the session would be killed with it. This thread lasts as long as
// the process, and keeps every signal blocked, so no handler of the core runs in a child before
// its dispositions are reset.
class Forker {
public:
  // This process's, started at the first call and never destroyed: it forks for whoever asks
  // until the process ends. A forked copy of the process has none of its parent's threads, so it
  // starts its own. Throws std::system_error when no thread can be had; a later call tries again.
  static Forker& instance() {
    static std::mutex made_mutex;
    static Forker* made = nullptr;
    std::lock_guard lock(made_mutex);
    if (!made || made->owner_ != ::getpid()) made = new Forker;
    return *made;
  }

  // fork()'s result for `plan`, and errno when it failed.
  std::pair<pid_t, int> fork_child(const ChildPlan& plan) {
    Job job{&plan};
    std::unique_lock lock(mutex_);
    jobs_.push_back(&job);
    asked_.notify_one();
    forked_.wait(lock, [&job] { return job.done; });
    return {job.pid, job.error};
  }

private:
  struct Job {
    const ChildPlan* plan;
    pid_t pid = -1;
    int error = 0;
    bool done = false;
  };

  Forker() {
    // Blocked from its first instruction: created with the caller's mask, it could take a signal
    // meant for another thread before it blocked them itself.
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    try {
      std::thread([this] { serve(); }).detach();
    } catch (...) {
      ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
      throw;
    }
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  }

  [[noreturn]] void serve() {
    std::unique_lock lock(mutex_);
    while (true) {
      asked_.wait(lock, [this] { return !jobs_.empty(); });
      Job& job = *jobs_.front();
      jobs_.erase(jobs_.begin());
      const pid_t pid = ::fork();
      if (pid == 0) run_child(*job.plan);
      job.pid = pid;
      job.error = pid < 0 ? errno : 0;
      job.done = true;
      forked_.notify_all();
    }
  }

  const pid_t owner_ = ::getpid();
  std::mutex mutex_;
  std::condition_variable asked_;
  std::condition_variable forked_;
  std::vector<Job*> jobs_;
};

int highest_possible_fd() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 65535;
  return static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 1 << 20)) - 1;
}

struct Started {
  pid_t pid = -1;
  std::string failure;  // empty when the program runs
};

// Waits for a child's exit and collects it; a child that does not go within the time is
// collected later (below), so no zombie stays behind.
std::optional<int> reap_within(pid_t pid, milliseconds limit);

Started start_child(const fs::path& program, const std::vector<std::string>& arguments, ChildStreams streams) {
  ChildPlan plan;
  plan.program = program.string();
  plan.texts.reserve(arguments.size() + 1);
  plan.texts.push_back(plan.program);
  plan.texts.insert(plan.texts.end(), arguments.begin(), arguments.end());
  for (std::string& text : plan.texts) plan.argv.push_back(text.data());
  plan.argv.push_back(nullptr);
  plan.streams = streams;
  plan.parent = ::getpid();
  plan.highest_fd = highest_possible_fd();

  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    return {-1, "its start-up attributes could not be prepared (" + system_error_text(errno) + ")"};
  }
  platform::File report_read(report[0]);
  platform::File report_write(report[1]);
  plan.report_fd = report_write.fd();

  pid_t pid = -1;
  int fork_error = 0;
  try {
    std::tie(pid, fork_error) = Forker::instance().fork_child(plan);
  } catch (const std::system_error& failure) {
    fork_error = failure.code().value();
  }
  report_write.close();
  if (pid < 0) return {-1, "it could not be started (" + system_error_text(fork_error) + ")"};
  // Also from this side, so that the group exists before anyone signals it.
  ::setpgid(pid, pid);

  int exec_error = 0;
  ssize_t got;
  do {
    got = ::read(report_read.fd(), &exec_error, sizeof exec_error);
  } while (got < 0 && errno == EINTR);
  if (got == static_cast<ssize_t>(sizeof exec_error)) {
    reap_within(pid, milliseconds(2000));
    return {-1, "it could not be started (" + system_error_text(exec_error) + ")"};
  }
  return {pid, {}};
}

// ---- Waiting and reaping ----------------------------------------------------------------------

std::mutex unreaped_mutex;
std::vector<pid_t> unreaped;

// Collects the children that did not go when they were killed (stuck in the kernel for a while).
void reap_stragglers() {
  std::lock_guard lock(unreaped_mutex);
  std::erase_if(unreaped, [](pid_t pid) {
    int status = 0;
    pid_t got = ::waitpid(pid, &status, WNOHANG);
    return got == pid || (got < 0 && errno == ECHILD);
  });
}

std::optional<int> exit_code_of(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return std::nullopt;
}

std::optional<int> reap_within(pid_t pid, milliseconds limit) {
  const Clock::time_point deadline = Clock::now() + limit;
  milliseconds pause(1);
  while (true) {
    int status = 0;
    pid_t got = ::waitpid(pid, &status, WNOHANG);
    if (got == pid) return exit_code_of(status);
    if (got < 0 && errno != EINTR) return std::nullopt;  // already collected elsewhere
    if (Clock::now() >= deadline) break;
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, milliseconds(20));
  }
  std::lock_guard lock(unreaped_mutex);
  unreaped.push_back(pid);
  return std::nullopt;
}

enum class ChildState {
  running,
  ended,  // ended and not yet collected: its id, which is also its group's, stays reserved
  gone,   // collected elsewhere; its id may already name another process
};

ChildState child_state(pid_t pid, int* exit_code = nullptr, int* signal = nullptr) {
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
    if (errno != EINTR) return ChildState::gone;
  }
  if (info.si_pid != pid) return ChildState::running;
  const bool exited = info.si_code == CLD_EXITED;
  if (exit_code) *exit_code = exited ? info.si_status : 0;
  if (signal) *signal = exited ? 0 : info.si_status;
  return ChildState::ended;
}

// Ends the child and every process left in its group, unless its id is no longer ours to use.
void kill_group(pid_t pid) {
  if (child_state(pid) == ChildState::gone) return;
  ::kill(-pid, SIGKILL);
  ::kill(pid, SIGKILL);  // in case it never got a group of its own
}


// ---- Collecting output ------------------------------------------------------------------------

class OutputTail {
public:
  void add(const char* data, std::size_t size) {
    bytes_.append(data, size);
    if (bytes_.size() > 2 * kept_output_bytes) bytes_.erase(0, bytes_.size() - kept_output_bytes);
  }
  std::string take() {
    if (bytes_.size() > kept_output_bytes) bytes_.erase(0, bytes_.size() - kept_output_bytes);
    return std::move(bytes_);
  }

private:
  std::string bytes_;
};

// Reads what the pipe holds; false once it reports its end (or fails).
bool read_available(int fd, OutputTail& tail) {
  char chunk[16384];
  while (true) {
    ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got > 0) {
      tail.add(chunk, static_cast<std::size_t>(got));
      return true;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno == EAGAIN) return true;
    return false;
  }
}

int milliseconds_until(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 1 << 30));
}

// Waits until the pipe has data or ends, the child ends, or the deadline passes; whether the pipe
// can be read. Without a pidfd the child is looked at every 10 ms.
bool wait_for_activity(int pipe_fd, int pidfd, Clock::time_point deadline) {
  pollfd entries[3];
  nfds_t count = 0;
  if (pipe_fd >= 0) entries[count++] = {pipe_fd, POLLIN, 0};
  if (pidfd >= 0) entries[count++] = {pidfd, POLLIN, 0};
  // The bound of the command the thread runs the program for: its stop wakes the wait.
  if (const waits::Bound* bound = waits::current()) entries[count++] = {bound->descriptor(), POLLIN, 0};
  int timeout = milliseconds_until(deadline);
  if (pidfd < 0) timeout = std::min(timeout, 10);
  if (::poll(entries, count, timeout) <= 0) return false;
  return pipe_fd >= 0 && entries[0].revents != 0;
}

}  // namespace

// ---- Background -------------------------------------------------------------------------------

Background::~Background() { terminate(); }

double Background::seconds_running() const {
  if (!started_) return 0;
  return std::chrono::duration<double>(Clock::now() - started_at_).count();
}

void Background::terminate() {
  if (pid_ > 0) {
    kill_group(pid_);
    reap_within(pid_, milliseconds(2000));
  }
  pid_ = 0;
  started_ = false;
  reap_stragglers();
}

bool spawn_in_job(Background& background, const fs::path& program, const std::vector<std::string>& arguments,
                  std::string& failure) {
  background.terminate();
  platform::File null_device = platform::open_file("/dev/null", O_RDWR);
  if (!null_device.is_open()) {
    failure = "/dev/null could not be opened (" + system_error_text(errno) + ")";
    return false;
  }
  int fd = null_device.fd();
  Started started = start_child(program, arguments, {fd, fd, fd});
  if (started.pid < 0) {
    failure = std::move(started.failure);
    return false;
  }
  background.pid_ = started.pid;
  background.started_at_ = Clock::now();
  background.started_ = true;
  return true;
}

bool process_still_running(const Background& background) {
  return background.pid_ > 0 && child_state(background.pid_) == ChildState::running;
}

// ---- Run to completion ------------------------------------------------------------------------

RunResult run_captured(const fs::path& program, const std::vector<std::string>& arguments,
                       int time_limit_seconds) {
  reap_stragglers();
  const Clock::time_point start = Clock::now();
  const Clock::time_point deadline =
      std::min(start + std::chrono::seconds(std::max(time_limit_seconds, 1)), waits::deadline());
  RunResult result;

  int pipe_ends[2];
  if (::pipe2(pipe_ends, O_CLOEXEC) != 0) {
    result.error = "no pipe could be made for its output (" + system_error_text(errno) + ")";
    return result;
  }
  platform::File read_end(pipe_ends[0]);
  platform::File write_end(pipe_ends[1]);
  platform::File null_device = platform::open_file("/dev/null", O_RDONLY);
  if (!null_device.is_open()) {
    result.error = "/dev/null could not be opened (" + system_error_text(errno) + ")";
    return result;
  }
  Started started = start_child(program, arguments, {null_device.fd(), write_end.fd(), write_end.fd()});
  // The pipe reports its end only once no process holds the write end any more.
  write_end.close();
  null_device.close();
  if (started.pid < 0) {
    result.error = std::move(started.failure);
    return result;
  }
  result.started = true;
  const pid_t pid = started.pid;
  platform::File pidfd(platform::open_pidfd(pid));

  OutputTail tail;
  bool pipe_open = true;
  int exit_code = 0;
  int end_signal = 0;
  ChildState state;
  while ((state = child_state(pid, &exit_code, &end_signal)) == ChildState::running && Clock::now() < deadline &&
         !waits::stopped()) {
    if (wait_for_activity(pipe_open ? read_end.fd() : -1, pidfd.fd(), deadline)) {
      pipe_open = read_available(read_end.fd(), tail);
    }
  }

  // Whatever the program left running in its group goes with it, as it does on a time-out.
  kill_group(pid);
  if (state != ChildState::running) {
    result.signal = end_signal;
    result.exitCode = exit_code;
    reap_within(pid, milliseconds(2000));
  } else {
    result.stopped = waits::stopped();
    result.timedOut = !result.stopped;
    reap_within(pid, milliseconds(5000));
  }

  // A descendant that left the group may still hold the pipe: read only for a short grace.
  const Clock::time_point drain_deadline = Clock::now() + drain_grace;
  while (pipe_open && Clock::now() < drain_deadline) {
    pollfd entry{read_end.fd(), POLLIN, 0};
    if (::poll(&entry, 1, milliseconds_until(drain_deadline)) > 0) pipe_open = read_available(read_end.fd(), tail);
  }

  result.output = tail.take();
  result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return result;
}

// ---- Programs of the user's ------------------------------------------------------------------

int start_detached(const fs::path& program, const std::vector<std::string>& arguments) {
  std::vector<std::string> texts{program.string()};
  texts.insert(texts.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  if (int failed = posix_spawn_file_actions_init(&actions)) return failed;
  if (int failed = posix_spawnattr_init(&attributes)) {
    posix_spawn_file_actions_destroy(&actions);
    return failed;
  }
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  // posix_spawn rather than fork: the core is threaded, and its copy would run between fork and
  // exec holding whatever locks the other threads held.
  int error = posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (!error) error = posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  if (!error) error = posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  if (!error) error = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  if (!error) error = posix_spawnattr_setsigmask(&attributes, &none);
  if (!error) error = posix_spawnattr_setsigdefault(&attributes, &all);
  if (!error) {
    error = posix_spawnattr_setflags(&attributes,
                                     POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  pid_t pid = -1;
  if (!error) error = posix_spawn(&pid, texts.front().c_str(), &actions, &attributes, argv.data(), ::environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (error) return error;
  // The program may run for hours; a thread of its own waits for it so that its exit never leaves
  // a zombie behind, and no command waits.
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return 0;
}

// ---- Display helpers --------------------------------------------------------------------------

std::string quote_argument(std::string_view argument) {
  if (!argument.empty() && argument.find_first_of(" \t\"") == std::string_view::npos) {
    return std::string(argument);
  }
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes escape only when a quote follows them.
    quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    quoted += c;
    backslashes = 0;
  }
  quoted.append(2 * backslashes, '\\');
  quoted += '"';
  return quoted;
}

std::string command_line(const fs::path& program, const std::vector<std::string>& arguments) {
  std::string line = quote_argument(path_to_utf8(program));
  for (const std::string& argument : arguments) {
    line += ' ';
    line += quote_argument(argument);
  }
  return line;
}

}  // namespace kelvo::process
