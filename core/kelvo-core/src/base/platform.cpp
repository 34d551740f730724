#include "base/platform.hpp"

#include <fcntl.h>
#include <malloc.h>
#include <pwd.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cxxabi.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <typeinfo>
#include <vector>

namespace kelvo::platform {

void fill_random(void* buffer, std::size_t size) {
  auto* bytes = static_cast<unsigned char*>(buffer);
  std::size_t done = 0;
  while (done < size) {
    ssize_t got = ::getrandom(bytes + done, size - done, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error(std::string(random_failure_text));
    }
    done += static_cast<std::size_t>(got);
  }
}

std::string error_text(int error_number) {
  char buffer[256];
  // GNU strerror_r returns the text, which may or may not live in the buffer.
  const char* text = ::strerror_r(error_number, buffer, sizeof buffer);
  return text ? std::string(text) : std::string("error ") + std::to_string(error_number);
}

bool is_denied_error(int error_number) {
  return error_number == EACCES || error_number == EPERM || error_number == EROFS;
}

bool is_no_room_error(int error_number) {
  return error_number == ENOSPC || error_number == EDQUOT || error_number == EFBIG;
}

std::string host_name() {
  char name[HOST_NAME_MAX + 1] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

std::string user_name() {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  while (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE) {
    if (buffer.size() > (1u << 20)) return {};
    buffer.resize(buffer.size() * 2);
  }
  return found && found->pw_name ? std::string(found->pw_name) : std::string();
}

std::int64_t current_pid() { return static_cast<std::int64_t>(::getpid()); }

std::uint64_t peak_resident_bytes() {
  struct rusage usage {};
  if (::getrusage(RUSAGE_SELF, &usage) != 0) return 0;
  return static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;  // reported in KiB
}

namespace {

// The file the process's size is read from, opened once: the bus reads it after every piece of work
// beside the command thread, which must not cost a file opened each time. A copy of the process
// made by fork holds the descriptor of the process it was copied from, or another file under its
// number once it closed what it does not keep, so a process of another id opens its own. No lock:
// a copy may be forked while another thread reads.
class StatmFile {
public:
  // The file's text from its start into `text`; its length, or -1.
  ssize_t read(char* text, std::size_t size) {
    const auto pid = static_cast<std::uint32_t>(::getpid());
    std::uint64_t held = held_.load(std::memory_order_acquire);
    if (held >> 32 != pid) {
      const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
      if (fd < 0) return -1;
      const std::uint64_t mine = std::uint64_t{pid} << 32 | static_cast<std::uint32_t>(fd);
      while (!held_.compare_exchange_weak(held, mine, std::memory_order_acq_rel)) {
        if (held >> 32 == pid) break;  // another thread opened it first
      }
      if (held >> 32 == pid) {
        ::close(fd);
      } else {
        held = mine;
      }
    }
    return ::pread(static_cast<int>(held & 0xffffffffu), text, size, 0);
  }

private:
  std::atomic<std::uint64_t> held_{0};  // the process id above, its descriptor below
};

}  // namespace

std::uint64_t resident_bytes() {
  // Read without the C library's streams, which would take and free a buffer from the heap the
  // figure is asked about.
  static StatmFile file;
  char text[128];
  const ssize_t length = file.read(text, sizeof text - 1);
  if (length <= 0) return 0;
  text[length] = '\0';
  unsigned long long size = 0, resident = 0;
  if (std::sscanf(text, "%llu %llu", &size, &resident) != 2) return 0;
  return resident * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

std::uint64_t physical_memory_bytes() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long page = ::sysconf(_SC_PAGESIZE);
  return pages > 0 && page > 0 ? static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page) : 0;
}

bool hand_back_free_memory(std::size_t threshold) {
  const struct mallinfo2 heap = ::mallinfo2();
  if (heap.fordblks < threshold) return false;
  ::malloc_trim(0);
  return true;
}

void keep_freed_memory_for_reuse(std::size_t kept) {
  // Either setting fixes both: the allocator's own moving of them, after each large block freed,
  // stops.
  ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
  ::mallopt(M_TRIM_THRESHOLD, static_cast<int>(std::min<std::size_t>(kept, INT_MAX)));
  ::mallopt(M_TOP_PAD, 1 << 20);
}

void reserve_thread_heap(std::size_t bytes) {
  // Freed at once it stays the heap's top, under the size the heap keeps (keep_freed_memory_for_reuse).
  void* block = std::malloc(bytes);
  if (block == nullptr) return;
  static_cast<volatile char*>(block)[0] = 0;  // the pair is not left out as unused
  std::free(block);
}

FreeMemoryReturn::FreeMemoryReturn(std::uint64_t growth) : growth_(growth), settled_(resident_bytes()) {}

bool FreeMemoryReturn::after_work() {
  worked_ = true;
  const std::uint64_t now = resident_bytes();
  settled_ = std::min(settled_, now);
  if (now < settled_ + std::max(growth_, settled_ / 8)) return false;
  return hand_back();
}

bool FreeMemoryReturn::on_quiet_spell() { return worked_ && hand_back(); }

bool FreeMemoryReturn::hand_back() {
  hand_back_free_memory(static_cast<std::size_t>(growth_));
  settled_ = resident_bytes();
  worked_ = false;
  return true;
}

bool process_alive(std::int64_t pid) {
  // kill() treats 0 and negative ids as process groups: those are never "a process".
  if (pid <= 0 || pid > INT_MAX) return false;
  if (::kill(static_cast<pid_t>(pid), 0) == 0) return true;
  return errno == EPERM;
}

std::optional<std::string> process_image_path(std::int64_t pid) {
  if (pid <= 0 || pid > INT_MAX) return std::nullopt;
  std::string link = "/proc/" + std::to_string(pid) + "/exe";
  std::vector<char> buffer(4096);
  ssize_t length = ::readlink(link.c_str(), buffer.data(), buffer.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size()) return std::nullopt;
  std::string path(buffer.data(), static_cast<std::size_t>(length));
  constexpr std::string_view deleted = " (deleted)";
  if (path.size() > deleted.size() && path.ends_with(deleted)) path.resize(path.size() - deleted.size());
  return path;
}

int open_pidfd(std::int64_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
#else
  (void)pid;
  errno = ENOSYS;
  return -1;
#endif
}

std::string handled_exception_type_name() {
  const std::type_info* type = abi::__cxa_current_exception_type();
  if (type == nullptr) return {};
  int status = 0;
  char* demangled = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
  std::string name = status == 0 && demangled != nullptr ? std::string(demangled) : std::string(type->name());
  std::free(demangled);
  return name;
}

int make_directories(const std::filesystem::path& folder, unsigned mode) {
  if (folder.empty()) return 0;
  std::error_code ec;
  if (std::filesystem::is_directory(folder, ec)) return 0;
  std::filesystem::path parent = folder.parent_path();
  if (!parent.empty() && parent != folder) {
    if (int error = make_directories(parent, mode)) return error;
  }
  if (::mkdir(folder.c_str(), static_cast<mode_t>(mode)) == 0) return 0;
  int error = errno;
  if (std::filesystem::is_directory(folder, ec)) return 0;
  return error;
}

int make_directory(const std::filesystem::path& folder, unsigned mode) {
  return ::mkdir(folder.c_str(), static_cast<mode_t>(mode)) == 0 ? 0 : errno;
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = other.release();
  }
  return *this;
}

int File::close() {
  if (fd_ < 0) return 0;
  int result = ::close(fd_) == 0 ? 0 : errno;
  fd_ = -1;
  return result;
}

File open_file(const std::filesystem::path& path, int flags, unsigned mode) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, static_cast<mode_t>(mode));
  } while (fd < 0 && errno == EINTR);
  return File(fd);
}

File open_regular_file(const std::filesystem::path& path, int flags, unsigned mode) {
  File file = open_file(path, flags | O_NONBLOCK | O_NOCTTY, mode);
  if (!file.is_open()) return file;
  struct stat info {};
  if (::fstat(file.fd(), &info) != 0 || !S_ISREG(info.st_mode)) {
    file.close();
    errno = EINVAL;
    return file;
  }
  ::fcntl(file.fd(), F_SETFL, ::fcntl(file.fd(), F_GETFL) & ~O_NONBLOCK);
  return file;
}

namespace {

// Writes every byte in pieces of at most `chunk` through `write_piece(bytes, size, done)`; 0 or an
// errno value (a write that reports 0 bytes counts as EIO).
template <typename WritePiece>
int write_in_pieces(std::string_view data, std::size_t chunk, WritePiece write_piece) {
  std::size_t done = 0;
  while (done < data.size()) {
    std::size_t piece = std::min(chunk, data.size() - done);
    ssize_t written = write_piece(data.data() + done, piece, done);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (written == 0) return EIO;
    done += static_cast<std::size_t>(written);
  }
  return 0;
}

}  // namespace

int write_all(int fd, std::string_view data, std::size_t chunk) {
  return write_in_pieces(data, chunk, [fd](const char* bytes, std::size_t size, std::size_t) {
    return ::write(fd, bytes, size);
  });
}

int write_all_at(int fd, std::string_view data, std::uint64_t offset, std::size_t chunk) {
  return write_in_pieces(data, chunk, [fd, offset](const char* bytes, std::size_t size, std::size_t done) {
    return ::pwrite(fd, bytes, size, static_cast<off_t>(offset + done));
  });
}

int truncate_file(int fd, std::uint64_t size) {
  while (::ftruncate(fd, static_cast<off_t>(size)) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

int set_file_size_limit(std::int64_t pid, std::optional<std::uint64_t> bytes) {
  struct rlimit limit{};
  if (::prlimit(static_cast<pid_t>(pid), RLIMIT_FSIZE, nullptr, &limit) != 0) return errno;
  limit.rlim_cur = bytes ? std::min<rlim_t>(static_cast<rlim_t>(*bytes), limit.rlim_max) : limit.rlim_max;
  return ::prlimit(static_cast<pid_t>(pid), RLIMIT_FSIZE, &limit, nullptr) == 0 ? 0 : errno;
}

std::optional<std::string> read_file(const std::filesystem::path& path, std::size_t max_bytes) {
  File file = open_file(path, O_RDONLY);
  if (!file.is_open()) return std::nullopt;
  std::string contents;
  char buffer[65536];
  while (true) {
    ssize_t got = ::read(file.fd(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (got == 0) return contents;
    if (contents.size() + static_cast<std::size_t>(got) > max_bytes) return std::nullopt;
    contents.append(buffer, static_cast<std::size_t>(got));
  }
}

RegularFileRead read_regular_file(const std::filesystem::path& path, std::size_t max_bytes) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return {RegularFileRead::absent, {}};
  File file = open_file(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  // Judged on the open descriptor, so a swap of what lies at the path after the stat changes nothing.
  if (!file.is_open()) return {RegularFileRead::unreadable, {}, errno == EACCES || errno == EPERM};
  if (::fstat(file.fd(), &info) != 0 || !S_ISREG(info.st_mode)) return {RegularFileRead::unreadable, {}};
  if (static_cast<std::uint64_t>(info.st_size) > max_bytes) return {RegularFileRead::too_large, {}};
  RegularFileRead result{RegularFileRead::read, {}};
  result.contents.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[65536];
  while (true) {
    ssize_t got = ::read(file.fd(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return {RegularFileRead::unreadable, {}};
    }
    if (got == 0) return result;
    // The file may grow while it is read.
    if (result.contents.size() + static_cast<std::size_t>(got) > max_bytes) return {RegularFileRead::too_large, {}};
    result.contents.append(buffer, static_cast<std::size_t>(got));
  }
}

namespace {

void sync_folder_of(const std::filesystem::path& file) {
  std::filesystem::path folder = file.parent_path();
  if (folder.empty()) folder = ".";
  File handle = open_file(folder, O_RDONLY | O_DIRECTORY);
  if (handle.is_open()) ::fsync(handle.fd());
}

}  // namespace

std::filesystem::path follow_links(const std::filesystem::path& path) {
  constexpr int kMostLinks = 40;  // the kernel's own limit on a path's links
  std::filesystem::path current = path;
  for (int followed = 0; followed <= kMostLinks; ++followed) {
    struct stat info {};
    if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
      if (followed == 0) return path;
      // The folders on the way may be links too; the file itself is not one.
      std::error_code error;
      std::filesystem::path clean = std::filesystem::weakly_canonical(current, error);
      return error ? current : clean;
    }
    std::error_code error;
    const std::filesystem::path target = std::filesystem::read_symlink(current, error);
    if (error) return path;
    current = target.is_absolute() ? target : current.parent_path() / target;
  }
  return path;
}

namespace {

// The path's leading parts, each one name longer than the last: /a, /a/b, /a/b/c.
std::vector<std::filesystem::path> leading_parts(const std::filesystem::path& path) {
  std::vector<std::filesystem::path> parts;
  std::filesystem::path part;
  for (const std::filesystem::path& name : path) {
    part /= name;
    if (name != path.root_path() && name != path.root_directory()) parts.push_back(part);
  }
  return parts;
}

int stat_error(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? 0 : errno;
}

}  // namespace

PathTrouble path_trouble(const std::filesystem::path& path) {
  const int error = stat_error(path);
  if (error == 0 || error == ENOENT) return {};
  PathTrouble trouble;
  trouble.error = error;
  trouble.kind = PathTrouble::other;
  trouble.where = path;
  const std::vector<std::filesystem::path> parts = leading_parts(path);
  if (error == ENAMETOOLONG) {
    if (path.native().size() >= PATH_MAX) {
      trouble.kind = PathTrouble::path_too_long;
      trouble.limit = PATH_MAX - 1;
      return trouble;
    }
    // The first name the file system refuses to look up; its folder says how long a name it takes.
    for (const std::filesystem::path& part : parts) {
      if (stat_error(part) != ENAMETOOLONG) continue;
      const long most = ::pathconf(part.parent_path().c_str(), _PC_NAME_MAX);
      trouble.kind = PathTrouble::name_too_long;
      trouble.where = part.filename();
      trouble.limit = most > 0 ? static_cast<std::size_t>(most) : NAME_MAX;
      return trouble;
    }
    return trouble;
  }
  for (const std::filesystem::path& part : parts) {
    const int at = stat_error(part);
    if (error == ELOOP && at == ELOOP) {
      trouble.kind = PathTrouble::link_loop;
      trouble.where = part;
      return trouble;
    }
    if (error == ENOTDIR && at == 0 && part != path) {
      struct stat info {};
      if (::stat(part.c_str(), &info) == 0 && !S_ISDIR(info.st_mode)) {
        trouble.kind = PathTrouble::through_file;
        trouble.where = part;
        return trouble;
      }
    }
    if ((error == EACCES || error == EPERM) && (at == EACCES || at == EPERM)) {
      trouble.kind = PathTrouble::denied;
      trouble.where = part.parent_path();
      return trouble;
    }
  }
  // A trailing separator after a file names it as a folder.
  if (error == ENOTDIR) trouble.kind = PathTrouble::through_file;
  return trouble;
}

int replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return errno;
  sync_folder_of(to);
  return 0;
}

int copy_file_into(const std::filesystem::path& from, int fd) {
  File source = open_file(from, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (!source.is_open()) return errno;
  struct stat info {};
  if (::fstat(source.fd(), &info) != 0) return errno;
  if (!S_ISREG(info.st_mode)) return EINVAL;
  std::vector<char> buffer(std::size_t{1} << 20);
  while (true) {
    const ssize_t got = ::read(source.fd(), buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (got == 0) return 0;
    if (int error = write_all(fd, std::string_view(buffer.data(), static_cast<std::size_t>(got)))) return error;
  }
}

int move_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
    int error = errno;
    // File systems without RENAME_NOREPLACE: a hard link fails on an existing name just the same.
    if (error != EINVAL && error != ENOSYS) return error;
    if (::link(from.c_str(), to.c_str()) != 0) return errno;
    ::unlink(from.c_str());
  }
  sync_folder_of(to);
  return 0;
}

}  // namespace kelvo::platform
