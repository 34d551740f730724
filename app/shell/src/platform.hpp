#pragma once
// The window program's operating-system layer: one function per concern, so that no other module
// calls the system directly for these. Every descriptor opened here is close-on-exec.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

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

// Writes to standard error; nothing happens when the process has none.
void write_stderr(std::string_view text);

struct FileRead {
  std::string text;
  int error = 0;          // errno of a failed open or read, else 0
  bool too_large = false;  // the file holds more than the cap allows
  bool ok() const { return error == 0 && !too_large; }
};
// The whole file, unless it is larger than `max_bytes`.
FileRead read_file(const std::filesystem::path& path, std::size_t max_bytes);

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
