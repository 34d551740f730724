#pragma once
// The window program's operating-system layer: one function per concern, so that no other module
// calls the system directly for these. Every descriptor opened here is close-on-exec.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <memory>
#include <utility>
#include <vector>

namespace kelvo::shell::platform {

// The variable's value when it is set (possibly empty).
std::optional<std::string> env_value(const char* name);
// The variable's value when it is set and not empty.
std::optional<std::string> env_nonempty(const char* name);

std::uint32_t process_id();
// The running program's own file; nothing when the system will not say.
std::optional<std::filesystem::path> executable_path();

// The per-user folder where programs keep their settings: APPDATA when set (tests and a user who
// wants one place for every Kelvo program set it), else XDG_CONFIG_HOME, else HOME/.config; the
// core decides its own folder by the same rule, so a shell and the core it starts agree.
std::optional<std::filesystem::path> user_config_folder();

// The system's sentence for an errno value.
std::string error_text(int error_number);

// Creates the folder and its missing parents; 0 or an errno value. A folder that exists after all
// (another creator won the race) is success.
int make_directories(const std::filesystem::path& folder, unsigned mode = 0700);

// An owned file descriptor.
class File {
public:
  File() = default;
  explicit File(int fd) : fd_(fd) {}
  File(File&& other) noexcept : fd_(other.release()) {}
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File() { close(); }

  bool is_open() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void close();

private:
  int fd_ = -1;
};

// Opens for appending, creating the file (private to the user) when missing; errno is set when
// the result is not open.
File open_append(const std::filesystem::path& path);
// Writes every byte; 0 or an errno value.
int write_all(int fd, std::string_view data);
// The file's length; nothing when it cannot be read.
std::optional<std::uint64_t> file_size(int fd);

// Replaces the file's contents as one step (a private sibling written, then renamed over it), so
// that a crash leaves either the old or the new contents; 0 or an errno value.
int replace_file_contents(const std::filesystem::path& path, std::string_view text);

// Writes to standard error or output; nothing happens when the process has none.
void write_stderr(std::string_view text);
void write_stdout(std::string_view text);

struct FileRead {
  std::string text;
  int error = 0;          // errno of a failed open or read, else 0
  bool too_large = false;  // the file holds more than the cap allows
  bool ok() const { return error == 0 && !too_large; }
};
// The whole file, unless it is larger than `max_bytes`.
FileRead read_file(const std::filesystem::path& path, std::size_t max_bytes);

// A file holding a credential or an address to trust: read only when it is a regular file (not a
// link), owned by this user and writable by nobody else, so that no other account can plant it.
FileRead read_trusted_file(const std::filesystem::path& path, std::size_t max_bytes);
// The whole file when it is a regular file and not a link; a pipe or device put in its place
// fails with EINVAL rather than blocking the reader.
FileRead read_regular_file(const std::filesystem::path& path, std::size_t max_bytes);
// 0 or an errno value; a file that is already gone is success.
int remove_file(const std::filesystem::path& path);

// A new folder only this user can enter, named the prefix and random characters, inside the parent
// (the system's temporary folder when empty); an empty path, with the fault, on failure.
std::filesystem::path make_private_folder(const std::filesystem::path& parent, std::string_view prefix,
                                          std::string& fault);
// Creates a file that did not exist, readable and writable by this user only, never through a
// link; errno is set when the result is not open.
File create_private_file(const std::filesystem::path& path);

// The user id that owns the socket listening on 127.0.0.1 at the port; nothing when no such
// listener is found.
std::optional<std::uint32_t> loopback_listener_owner(std::uint16_t port);
std::uint32_t user_id();

// The first executable file of that name in the folders of PATH; nothing when there is none.
std::optional<std::filesystem::path> find_program(std::string_view name);

// A program this process started. Each of its standard streams is either this process's or a pipe
// whose other end is handed to the caller. It runs in its own process group with the signal mask
// and dispositions reset and no other descriptor of ours; dropping the handle neither kills nor
// abandons it: it is reaped whenever it ends.
class ChildProcess {
public:
  struct Options {
    bool pipe_stdin = false;
    bool pipe_stdout = false;
    bool pipe_stderr = false;
    // Set in the child's environment on top of this process's own, replacing a variable of the same name.
    std::vector<std::pair<std::string, std::string>> environment;
    // Kill the child when this process dies; off for children meant to outlive a crash of ours.
    bool die_with_parent = true;
  };
  // The child, or nothing with the system's error text.
  static std::unique_ptr<ChildProcess> start(const std::filesystem::path& program,
                                             const std::vector<std::string>& arguments, const Options& options,
                                             std::string& error);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  std::uint32_t pid() const { return static_cast<std::uint32_t>(pid_); }
  // The parent's ends of the piped streams, each once; closed on exec of any later child.
  File take_stdin() { return std::move(stdin_); }
  File take_stdout() { return std::move(stdout_); }
  File take_stderr() { return std::move(stderr_); }

  struct Status {
    bool exited = false;
    int code = 0;  // the exit status, or the negated signal number of a signal death
    int error = 0;  // errno when the question itself failed
  };
  // Whether it has ended, without waiting.
  Status try_wait();
  // Waits up to the limit; exited false on time-out.
  Status wait_for(std::chrono::milliseconds limit);
  // SIGKILL, then waits for it; 0 or an errno value.
  int kill();

private:
  ChildProcess(int pid, int pidfd) : pid_(pid), pidfd_(pidfd) {}
  Status reap(bool block);

  int pid_;
  File pidfd_;
  File stdin_;
  File stdout_;
  File stderr_;
  std::optional<Status> ended_;
};

// Settings that an installer leaves for the program under a hive, a key and a value name.
enum class Hive { current_user, local_machine };
enum class RegistryValueKind { missing, text, other };
struct RegistryRead {
  RegistryValueKind kind = RegistryValueKind::missing;
  std::string text;  // UTF-8, trailing NULs dropped; only for `text`
};
// Linux keeps no such store: every value reads as missing.
RegistryRead read_registry_value(Hive hive, std::string_view key, std::string_view name);

}  // namespace kelvo::shell::platform
