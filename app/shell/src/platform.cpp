/*
 * Wraps the Linux calls for environment, files and child processes, and turns their failures into
 * return values: an errno number with 0 for success, an empty optional, a File that is not open,
 * or a fault text. Descriptors are opened close-on-exec, so a started program gets only the
 * streams meant for it. A child is started by fork and exec, with an extra pipe that reports a
 * failed exec back. Its end status can be collected from the system only once, so the object keeps
 * it, and waiting, killing and destruction all look there first.
 */
#include "platform.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>
#include <thread>

namespace kelvo::shell::platform {

namespace fs = std::filesystem;

// A variable that is set but empty gives an empty string, not nothing; env_nonempty treats both
// alike. The value is copied, because a later change of the environment may invalidate the
// pointer.
std::optional<std::string> env_value(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

std::optional<std::string> env_nonempty(const char* name) {
  std::optional<std::string> value = env_value(name);
  if (!value || value->empty()) return std::nullopt;
  return value;
}

std::uint32_t process_id() { return static_cast<std::uint32_t>(::getpid()); }

// The link is read, not followed further. Once the running file has been deleted, Linux adds "
// (deleted)" to the name it gives.
std::optional<fs::path> executable_path() {
  std::error_code ec;
  fs::path path = fs::read_symlink("/proc/self/exe", ec);
  if (ec || path.empty()) return std::nullopt;
  return path;
}

// The first variable that is set and not empty wins, so APPDATA goes before the XDG folder here
// too.
std::optional<fs::path> user_config_folder() {
  if (auto appdata = env_nonempty("APPDATA")) return fs::path(*appdata);
  if (auto config = env_nonempty("XDG_CONFIG_HOME")) return fs::path(*config);
  if (auto home = env_nonempty("HOME")) return fs::path(*home) / ".config";
  return std::nullopt;
}

std::string error_text(int error_number) { return std::generic_category().message(error_number); }

// Creates each missing level in turn: for "/a/b" it tries "/", "/a" and "/a/b", and passes over
// those that exist. The mode, reduced by the umask, applies to every level created.
int make_directories(const fs::path& folder, unsigned mode) {
  std::error_code ec;
  if (fs::is_directory(folder, ec)) return 0;
  fs::path partial;
  for (const fs::path& part : folder) {
    partial /= part;
    if (::mkdir(partial.c_str(), mode) != 0 && errno != EEXIST) {
      // Saved at once, since the folder test below may change errno. If the whole folder exists
      // after all, the failure on one level does not matter.
      int error = errno;
      return fs::is_directory(folder, ec) ? 0 : error;
    }
  }
  // EEXIST is also what mkdir says when a plain file has the name, so the result is checked once
  // more.
  return fs::is_directory(folder, ec) ? 0 : ENOTDIR;
}

File& File::operator=(File&& other) noexcept {
  // Without this test, assigning a File to itself would close the descriptor it is meant to keep.
  if (this != &other) {
    close();
    fd_ = other.release();
  }
  return *this;
}

void File::close() {
  if (fd_ >= 0) ::close(fd_);
  // Forgetting the number makes a second close do nothing; the system may have given the same
  // number to another file by then.
  fd_ = -1;
}

// With O_APPEND each write goes to the current end of the file, also when several processes have
// it open. On failure the File is not open and errno holds the reason.
File open_append(const fs::path& path) {
  return File(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
}

// write may take only part of the data, so the rest is tried again. A result of 0 becomes EIO,
// because repeating it could go on forever.
int write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t written = ::write(fd, data.data(), data.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (written == 0) return EIO;
    data.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

std::optional<std::uint64_t> file_size(int fd) {
  struct stat info{};
  if (::fstat(fd, &info) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(info.st_size);
}

// The text goes to a temporary file beside the target, which then takes over its name in one step,
// so a reader sees the old contents or the new, never a mixture. Both must lie in the same folder
// because rename does not work across file systems. The new file has at most mode 0600, whatever
// the old one had, and a symbolic link at the path is itself replaced.
int replace_file_contents(const fs::path& path, std::string_view text) {
  fs::path temporary = path;
  temporary += ".tmp-" + std::to_string(::getpid());
  ::unlink(temporary.c_str());  // left by an earlier process of the same id that crashed
  // O_EXCL refuses a name that exists again after the unlink, so the text cannot land in someone
  // else's file.
  File file(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!file.is_open()) return errno;
  int error = write_all(file.fd(), text);
  // Synced before the rename; otherwise a power loss could leave the final name on a file whose
  // data never reached the disk.
  if (error == 0 && ::fsync(file.fd()) != 0) error = errno;
  file.close();
  // Each step runs only while error is 0, so the first failure is the one returned, and the
  // temporary file is then removed.
  if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) ::unlink(temporary.c_str());
  return error;
}

void write_stderr(std::string_view text) {
  // A closed or broken standard error is the windowed program's normal case: nothing to do.
  write_all(STDERR_FILENO, text);
}

void write_stdout(std::string_view text) { write_all(STDOUT_FILENO, text); }

namespace {

// The rest of an open file, unless it holds more than `max_bytes`.
FileRead read_open_file(int fd, std::size_t max_bytes) {
  FileRead result;
  char buffer[65536];
  while (true) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      result.error = errno;
      result.text.clear();
      return result;
    }
    if (got == 0) return result;
    // Exactly max_bytes is still accepted; one byte more sets too_large and leaves error at its
    // initial value. The text is cleared on both failures, so a caller never sees part of a file.
    if (result.text.size() + static_cast<std::size_t>(got) > max_bytes) {
      result.too_large = true;
      result.text.clear();
      return result;
    }
    result.text.append(buffer, static_cast<std::size_t>(got));
  }
}

}  // namespace

FileRead read_file(const fs::path& path, std::size_t max_bytes) {
  File file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.is_open()) {
    FileRead failed;
    failed.error = errno;
    return failed;
  }
  return read_open_file(file.fd(), max_bytes);
}

namespace {

// Opens without following a link and without blocking on a pipe, and checks what was opened.
File open_checked(const fs::path& path, FileRead& result, struct stat& info) {
  // O_NOFOLLOW covers only the last part of the path, and a link there fails with ELOOP. Without
  // O_NONBLOCK, opening a named pipe would wait for a writer.
  File file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (!file.is_open()) {
    result.error = errno;
    return file;
  }
  // Asks about the open descriptor, not the path, so the checks made by the callers concern the
  // very file that is read afterwards.
  if (::fstat(file.fd(), &info) != 0) {
    result.error = errno;
    file.close();
  }
  return file;
}

}  // namespace

FileRead read_trusted_file(const fs::path& path, std::size_t max_bytes) {
  FileRead result;
  struct stat info{};
  File file = open_checked(path, result, info);
  if (!file.is_open()) return result;
  // Must be a regular file of the effective user that neither group nor others can write: mode
  // 0644 passes, 0664 gives EPERM.
  if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    result.error = EPERM;
    return result;
  }
  return read_open_file(file.fd(), max_bytes);
}

FileRead read_regular_file(const fs::path& path, std::size_t max_bytes) {
  FileRead result;
  struct stat info{};
  File file = open_checked(path, result, info);
  if (!file.is_open()) return result;
  if (!S_ISREG(info.st_mode)) {
    result.error = EINVAL;
    return result;
  }
  return read_open_file(file.fd(), max_bytes);
}

int remove_file(const fs::path& path) {
  // A file that is already gone counts as removed.
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return 0;
  return errno;
}

fs::path make_private_folder(const fs::path& parent, std::string_view prefix, std::string& fault) {
  std::error_code ec;
  fs::path base = parent.empty() ? fs::temp_directory_path(ec) : parent;
  if (ec) {
    fault = ec.message();
    return {};
  }
  std::string pattern = (base / (std::string(prefix) + "XXXXXX")).string();
  // mkdtemp replaces the six X in place with a unique ending and creates the folder for this user
  // only, so pattern holds the real name afterwards.
  if (!::mkdtemp(pattern.data())) {
    fault = error_text(errno);
    return {};
  }
  return fs::path(pattern);
}

// Fails with EEXIST, through a File that is not open, when the name is taken, even by a dangling
// link.
File create_private_file(const fs::path& path) {
  return File(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
}

std::uint32_t user_id() { return static_cast<std::uint32_t>(::geteuid()); }

std::optional<std::uint32_t> loopback_listener_owner(std::uint16_t port) {
  // Each line: "sl local_address rem_address st tx:rx tr:when retrnsmt uid ...", addresses as
  // hexadecimal host-order words; 0A is the listening state.
  char wanted[32];
  std::snprintf(wanted, sizeof wanted, "0100007F:%04X", static_cast<unsigned>(port));
  std::ifstream table("/proc/net/tcp");
  std::string line;
  // The first line holds the column headings.
  std::getline(table, line);
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits;
    std::uint32_t uid = 0;
    if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid)) continue;
    if (local == wanted && state == "0A") return uid;
  }
  return std::nullopt;
}

namespace {

// In the child between fork and exec only async-signal-safe calls are allowed. `streams` holds the
// descriptors that become standard input, output and error (-1: keep ours).
[[noreturn]] void exec_child(const char* program, char* const* argv, char* const* envp, const int (&streams)[3],
                             int report_fd, bool die_with_parent, pid_t parent) {
  ::setpgid(0, 0);
  // The death signal works only for a parent that dies after the request, so the parent's id,
  // taken before the fork, is compared afterwards.
  if (die_with_parent) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);  // the parent died before the request took hold
  }
  struct sigaction default_action{};
  default_action.sa_handler = SIG_DFL;
  // Ignored signals stay ignored across exec, and so does the signal mask, hence both are reset.
  // SIGKILL and SIGSTOP refuse the change, which does no harm.
  for (int number = 1; number < NSIG; ++number) ::sigaction(number, &default_action, nullptr);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  // A pipe end that landed on 0, 1 or 2 (one of ours was closed) is moved out of the way first, so
  // that placing one stream cannot overwrite another.
  int sources[3];
  for (int target = 0; target < 3; ++target) {
    sources[target] = streams[target] >= 0 && streams[target] < 3 ? ::fcntl(streams[target], F_DUPFD_CLOEXEC, 3)
                                                                    : streams[target];
  }
  for (int target = 0; target < 3; ++target) {
    // The copy made by dup2 does not have close-on-exec set, so it survives into the new program
    // while its source is closed.
    if (sources[target] >= 0) ::dup2(sources[target], target);
  }
  // Everything above the standard three goes, except the report pipe, which closes on exec.
  if (report_fd > 3) ::syscall(SYS_close_range, 3u, static_cast<unsigned>(report_fd - 1), 0u);
  ::syscall(SYS_close_range, static_cast<unsigned>(report_fd + 1), ~0u, 0u);
  ::execve(program, argv, envp);
  // Reached only when execve failed. The number goes to the parent through the report pipe; after
  // a successful exec that pipe closes with nothing in it.
  const int error = errno;
  (void)!::write(report_fd, &error, sizeof error);
  ::_exit(127);
}

// This process's environment with the given variables set on top; built before the fork, as the
// child may not allocate.
std::vector<std::string> child_environment(const std::vector<std::pair<std::string, std::string>>& changes) {
  std::vector<std::string> texts;
  for (char** entry = environ; *entry; ++entry) {
    std::string_view text(*entry);
    std::string_view name = text.substr(0, text.find('='));
    bool replaced = false;
    // An inherited variable is left out when a change names it, so the child does not get two
    // entries for it.
    for (const auto& change : changes) replaced = replaced || change.first == name;
    if (!replaced) texts.emplace_back(text);
  }
  for (const auto& [name, value] : changes) texts.push_back(name + "=" + value);
  return texts;
}

// The pointers lead into the given strings, which must stay alive and unchanged until exec. The
// null at the end is how execve finds the end of the list.
std::vector<char*> pointers_to(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// One pipe per requested stream: the child's end and the parent's end.
struct StreamPipe {
  File child;
  File parent;
};

// For standard input the child gets the reading end, for the other two the writing end. An
// unwanted stream leaves both Files unopened, and the -1 from them tells the child to keep our
// stream.
int make_stream_pipe(bool wanted, bool child_reads, StreamPipe& pipe) {
  if (!wanted) return 0;
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return errno;
  pipe.child = File(child_reads ? ends[0] : ends[1]);
  pipe.parent = File(child_reads ? ends[1] : ends[0]);
  return 0;
}

}  // namespace

// Builds arguments, environment and pipes first, since the child may not allocate after the fork,
// and returns only once the exec has succeeded or failed. The program is taken as a path: PATH is
// not searched, which is what find_program is for.
std::unique_ptr<ChildProcess> ChildProcess::start(const fs::path& program, const std::vector<std::string>& arguments,
                                                  const Options& options, std::string& error) {
  std::vector<std::string> texts{program.string()};
  texts.insert(texts.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv = pointers_to(texts);
  std::vector<std::string> environment = child_environment(options.environment);
  std::vector<char*> envp = pointers_to(environment);

  StreamPipe input, output, errors;
  for (int failure : {make_stream_pipe(options.pipe_stdin, true, input),
                      make_stream_pipe(options.pipe_stdout, false, output),
                      make_stream_pipe(options.pipe_stderr, false, errors)}) {
    if (failure != 0) {
      error = error_text(failure);
      return nullptr;
    }
  }
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    error = error_text(errno);
    return nullptr;
  }
  File report_read(report[0]);
  File report_write(report[1]);

  // Taken before the fork, so that the child can notice that it has been handed to another parent.
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) {
    error = error_text(errno);
    return nullptr;
  }
  if (pid == 0) {
    const int streams[3] = {input.child.fd(), output.child.fd(), errors.child.fd()};
    exec_child(argv[0], argv.data(), envp.data(), streams, report_write.fd(), options.die_with_parent, parent);
  }

  // While the parent holds its own copies, the output pipes would never report an end of stream,
  // and the read of the report pipe below would not return after a successful exec.
  input.child.close();
  output.child.close();
  errors.child.close();
  report_write.close();
  int exec_error = 0;
  ssize_t got = 0;
  // Waits until the child has either replaced itself, which closes the pipe and gives 0 bytes, or
  // written the errno of its failed exec.
  do got = ::read(report_read.fd(), &exec_error, sizeof exec_error);
  while (got < 0 && errno == EINTR);
  if (got == static_cast<ssize_t>(sizeof exec_error)) {
    int status = 0;
    // The failed child has ended or is about to; its status is collected here, as no object will
    // exist to do it.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    error = error_text(exec_error);
    return nullptr;
  }
  // Where the kernel lacks this call the result is -1, and wait_for falls back to asking at
  // intervals.
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  std::unique_ptr<ChildProcess> child(new ChildProcess(pid, pidfd));
  child->stdin_ = std::move(input.parent);
  child->stdout_ = std::move(output.parent);
  child->stderr_ = std::move(errors.parent);
  return child;
}

// Does not end the child. One still running is left to a detached thread, which holds only the
// process id because this object is going away.
ChildProcess::~ChildProcess() {
  if (ended_) return;
  if (reap(false).exited) return;
  // Still running: someone must collect its status when it ends, or it stays a zombie.
  std::thread([pid = pid_] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

// Has three outcomes: exited with a code; not exited and no error, meaning still running; or an
// error number. Only the first is kept in ended_.
ChildProcess::Status ChildProcess::reap(bool block) {
  // Once the status is collected the system may give the id to another process, so waitpid must
  // not be asked again.
  if (ended_) return *ended_;
  int status = 0;
  pid_t got = 0;
  do got = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
  while (got < 0 && errno == EINTR);
  Status result;
  if (got < 0) {
    result.error = errno;
    return result;
  }
  if (got == 0) return result;
  result.exited = true;
  // An exit with 3 gives 3, an end by SIGKILL, which is signal 9, gives -9. The sign tells the two
  // apart.
  result.code = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  ended_ = result;
  pidfd_.close();
  return result;
}

ChildProcess::Status ChildProcess::try_wait() { return reap(false); }

ChildProcess::Status ChildProcess::wait_for(std::chrono::milliseconds limit) {
  if (ended_) return *ended_;
  if (pidfd_.is_open()) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
      // Worked out anew in each round, so a wait interrupted by a signal does not start the limit
      // over.
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      pollfd ended{pidfd_.fd(), POLLIN, 0};
      // A negative timeout would make poll wait without limit, so a deadline already passed
      // becomes 0.
      const int ready = ::poll(&ended, 1, static_cast<int>(std::max<long long>(0, left)));
      // The descriptor becomes readable when the process ends, so the blocking form returns at
      // once here.
      if (ready > 0) return reap(true);
      if (ready == 0) return reap(false);
      if (errno != EINTR) break;
    }
  }
  // Without a process descriptor the wait is a poll of the status.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (true) {
    Status status = reap(false);
    // The status is asked for before the clock, so even a limit of 0 gets one look at the child.
    if (status.exited || status.error != 0 || std::chrono::steady_clock::now() >= deadline) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

int ChildProcess::kill() {
  // Also keeps the signal from reaching an unrelated process that has been given the id of a child
  // already collected.
  if (ended_) return 0;
  if (::kill(pid_, SIGKILL) != 0 && errno != ESRCH) return errno;
  // SIGKILL cannot be caught, so this waits for the end and collects it; a return of 0 means the
  // child is gone and its code is kept for later calls.
  Status status = reap(true);
  return status.exited ? 0 : status.error;
}

// Takes a bare name only; one with a "/" gives nothing. The folders are tried in PATH order and
// the first match wins.
std::optional<fs::path> find_program(std::string_view name) {
  std::optional<std::string> search = env_value("PATH");
  if (!search || name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
  std::string_view rest = *search;
  while (true) {
    const std::size_t colon = rest.find(':');
    std::string_view folder = rest.substr(0, colon);
    // An empty entry means the current folder, which a program looking for a helper never wants.
    if (!folder.empty()) {
      fs::path candidate = fs::path(folder) / name;
      struct stat info{};
      // stat follows links, so a link to a program counts. The test for a regular file is needed
      // because folders usually carry the execute permission too.
      if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0) {
        return candidate;
      }
    }
    if (colon == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(colon + 1);
  }
}

// There is no registry on this platform, so every question gets the default result.
RegistryRead read_registry_value(Hive, std::string_view, std::string_view) { return {}; }

}  // namespace kelvo::shell::platform
