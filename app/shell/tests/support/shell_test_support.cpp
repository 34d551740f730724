/*
 * Implements the process-level helpers: scope objects that change a folder, the environment or
 * standard error and put things back when destroyed, and waits that block on kernel notifications
 * (inotify, a pidfd, a pipe) instead of sleeping. XvfbServer builds on the others, running its
 * server as a Child that logs into a TempFolder. Environment and standard error belong to the
 * whole process, so overlapping scopes on the same one must end in reverse order.
 */
#include "shell_test_support.hpp"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kelvo::shell::test {

using Clock = std::chrono::steady_clock;

namespace {

// Clamped at 0 because poll takes a negative timeout as no limit: a deadline missed by 5 ms gives
// 0, and poll then only checks.
int remaining_ms(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

}  // namespace

TempFolder::TempFolder() {
  // mkdtemp replaces the X characters in place, so it needs a writable string, which then holds
  // the real path.
  std::string pattern = (fs::temp_directory_path() / "kelvo-shell-test-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

EnvOverride::EnvOverride(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
  // The old value is copied before setenv can invalidate getenv's pointer. An empty previous_
  // means the variable was unset, which differs from set to an empty text.
  if (const char* old = std::getenv(name_.c_str())) previous_ = old;
  if (value) ::setenv(name_.c_str(), value->c_str(), 1);
  else ::unsetenv(name_.c_str());
}

EnvOverride::~EnvOverride() {
  if (previous_) ::setenv(name_.c_str(), previous_->c_str(), 1);
  else ::unsetenv(name_.c_str());
}

StderrCapture::StderrCapture() {
  saved_ = ::dup(STDERR_FILENO);
  int file = ::open((folder_ / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ::dup2(file, STDERR_FILENO);
  ::close(file);
}

// Restores standard error even when the test never asked for the text; folder_ is destroyed only
// after this body, so the file still exists.
StderrCapture::~StderrCapture() { text(); }

std::string StderrCapture::text() {
  // Restoring happens once; later calls only read the file again.
  if (saved_ >= 0) {
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    saved_ = -1;
  }
  return read_text(folder_ / "stderr");
}

std::string read_text(const fs::path& path) {
  // A file that cannot be opened reads as empty text, which lets wait_for_text start before the
  // file exists.
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

void write_text(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

std::vector<std::string> text_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // A final newline adds no empty line: "a\n\nb\n" gives "a", "" and "b".
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

int listen_on_loopback(std::uint16_t& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The port in address is still 0, so bind picks a free one and getsockname reads it back. On
  // failure port is left untouched.
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 16) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (fd >= 0) ::close(fd);
    return -1;
  }
  port = ntohs(address.sin_port);
  return fd;
}

bool wait_for_text(const fs::path& file, const std::string& part, std::chrono::milliseconds limit) {
  const int watch = ::inotify_init1(IN_CLOEXEC);
  if (watch < 0) return false;
  // The watch is in place before the first look, so no change between the two goes unseen.
  ::inotify_add_watch(watch, file.parent_path().c_str(), IN_MODIFY | IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE);
  const auto deadline = Clock::now() + limit;
  bool found = false;
  while (!(found = read_text(file).find(part) != std::string::npos)) {
    pollfd changed{watch, POLLIN, 0};
    if (::poll(&changed, 1, remaining_ms(deadline)) <= 0) break;
    // Takes queued events off the watch, or poll would return at once again. Their content does
    // not matter, since the whole file is read anew.
    char events[4096];
    (void)!::read(watch, events, sizeof events);
  }
  ::close(watch);
  // One last look catches text that arrived just as the time ran out.
  return found || read_text(file).find(part) != std::string::npos;
}

Child::Child(const fs::path& program, const std::vector<std::string>& arguments,
             const std::map<std::string, std::string>& environment, const fs::path& out, const fs::path& err) {
  std::vector<std::string> texts{program.string()};
  texts.insert(texts.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // These pointers refer into texts, which must not grow or go away before posix_spawn has run.
  for (std::string& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);
  std::vector<std::string> pairs;
  for (const auto& [name, value] : environment) pairs.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (std::string& pair : pairs) envp.push_back(pair.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  int error = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) throw std::runtime_error("could not start " + program.string());
  // A pidfd becomes readable when the process ends, so wait() can poll it with a time limit, which
  // waitpid does not offer.
  pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
}

Child::~Child() {
  // Without a status the child has not been reaped, so its pid cannot have passed to another
  // process.
  if (!status_) {
    ::kill(pid_, SIGKILL);
    wait(10s);
  }
  if (pidfd_ >= 0) ::close(pidfd_);
}

void Child::signal(int number) const { ::kill(pid_, number); }

std::optional<int> Child::wait(std::chrono::milliseconds limit) {
  if (status_) return status_;
  pollfd ended{pidfd_, POLLIN, 0};
  if (::poll(&ended, 1, static_cast<int>(limit.count())) <= 0) return std::nullopt;
  int status = 0;
  if (::waitpid(pid_, &status, 0) != pid_) return std::nullopt;
  // An exit with 3 gives 3; death by SIGTERM, signal 15, gives 143.
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return status_;
}

XvfbServer::XvfbServer(int width, int height) {
  // The server picks a free display itself and writes its number down the pipe once it accepts
  // clients, so nothing has to guess a number or wait a fixed time.
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return;
  ::fcntl(ends[1], F_SETFD, 0);  // only the server keeps the write end
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  const std::string write_end = std::to_string(ends[1]);
  const fs::path log = folder_ / "xvfb.log";
  server_.emplace("/usr/bin/Xvfb",
                  std::vector<std::string>{"-displayfd", write_end, "-screen", "0", screen, "-nolisten", "tcp"},
                  std::map<std::string, std::string>{{"PATH", "/usr/bin:/bin"}}, log, log);
  ::close(ends[1]);
  std::string number;
  const auto deadline = Clock::now() + 30s;
  // The number may arrive in pieces, and the newline marks it complete. With the parent's write
  // end closed, a server that dies causes an end of file here instead of a wait for the whole 30
  // seconds.
  while (number.empty() || number.back() != '\n') {
    pollfd readable{ends[0], POLLIN, 0};
    if (::poll(&readable, 1, remaining_ms(deadline)) <= 0) break;
    char chunk[16];
    ssize_t got = ::read(ends[0], chunk, sizeof chunk);
    if (got <= 0) break;
    number.append(chunk, static_cast<std::size_t>(got));
  }
  ::close(ends[0]);
  if (!number.empty() && number.back() == '\n') display_ = ":" + number.substr(0, number.size() - 1);
}

XvfbServer::~XvfbServer() {
  if (server_) {
    // SIGTERM lets the server remove its own lock and socket files; if it outlasts the wait,
    // Child's destructor kills it.
    server_->signal(SIGTERM);
    server_->wait(10s);
  }
}

// Signal 0 only checks for existence. Pid 0 is excluded because kill would take it as the caller's
// own process group.
bool process_exists(std::uint32_t pid) { return pid != 0 && ::kill(static_cast<pid_t>(pid), 0) == 0; }

}  // namespace kelvo::shell::test
