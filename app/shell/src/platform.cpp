#include "platform.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace kelvo::shell::platform {

namespace fs = std::filesystem;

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

std::optional<fs::path> executable_path() {
  std::error_code ec;
  fs::path path = fs::read_symlink("/proc/self/exe", ec);
  if (ec || path.empty()) return std::nullopt;
  return path;
}

std::optional<fs::path> user_config_folder() {
  if (auto appdata = env_nonempty("APPDATA")) return fs::path(*appdata);
  if (auto config = env_nonempty("XDG_CONFIG_HOME")) return fs::path(*config);
  if (auto home = env_nonempty("HOME")) return fs::path(*home) / ".config";
  return std::nullopt;
}

std::string error_text(int error_number) { return std::generic_category().message(error_number); }

int make_directories(const fs::path& folder, unsigned mode) {
  std::error_code ec;
  if (fs::is_directory(folder, ec)) return 0;
  fs::path partial;
  for (const fs::path& part : folder) {
    partial /= part;
    if (::mkdir(partial.c_str(), mode) != 0 && errno != EEXIST) {
      int error = errno;
      return fs::is_directory(folder, ec) ? 0 : error;
    }
  }
  return fs::is_directory(folder, ec) ? 0 : ENOTDIR;
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = other.release();
  }
  return *this;
}

void File::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

File open_append(const fs::path& path) {
  return File(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
}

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

int replace_file_contents(const fs::path& path, std::string_view text) {
  fs::path temporary = path;
  temporary += ".tmp-" + std::to_string(::getpid());
  ::unlink(temporary.c_str());  // left by an earlier process of the same id that crashed
  File file(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!file.is_open()) return errno;
  int error = write_all(file.fd(), text);
  if (error == 0 && ::fsync(file.fd()) != 0) error = errno;
  file.close();
  if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) ::unlink(temporary.c_str());
  return error;
}

void write_stderr(std::string_view text) {
  // A closed or broken standard error is the windowed program's normal case: nothing to do.
  write_all(STDERR_FILENO, text);
}

FileRead read_file(const fs::path& path, std::size_t max_bytes) {
  FileRead result;
  File file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.is_open()) {
    result.error = errno;
    return result;
  }
  char buffer[65536];
  while (true) {
    ssize_t got = ::read(file.fd(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      result.error = errno;
      result.text.clear();
      return result;
    }
    if (got == 0) return result;
    if (result.text.size() + static_cast<std::size_t>(got) > max_bytes) {
      result.too_large = true;
      result.text.clear();
      return result;
    }
    result.text.append(buffer, static_cast<std::size_t>(got));
  }
}

RegistryRead read_registry_value(Hive, std::string_view, std::string_view) { return {}; }

}  // namespace kelvo::shell::platform
