#pragma once
// The operating system layer of the core: one function per concern, so that the rest of the
// core never calls the system directly for these. Every descriptor opened here is close-on-exec.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kelvo::platform {

// Fills the buffer from the kernel's cryptographic random source; throws std::runtime_error with
// the fixed sentence below when the source fails.
void fill_random(void* buffer, std::size_t size);
inline constexpr std::string_view random_failure_text =
    "the Linux CSPRNG (getrandom) failed, so no session token could be made";

// The system's message for an errno value.
std::string error_text(int error_number);
// Whether an errno value is a refusal by the access rules rather than a fault.
bool is_denied_error(int error_number);
// Whether an errno value says the device has no room for the bytes: full, over quota, or past the
// size this process may write. No other program holds anything, and only making room helps.
bool is_no_room_error(int error_number);

// Tells the processor this thread is waiting in a loop for another to write: it slows down
// without giving up its time slice, and leaves its processor core to the sibling hardware thread.
inline void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield" ::: "memory");
#endif
}

std::string host_name();
std::string user_name();
std::int64_t current_pid();
// The most memory this process has held resident so far, in bytes; 0 when it cannot be read.
std::uint64_t peak_resident_bytes();
// The memory this process holds resident now, in bytes; 0 when it cannot be read.
std::uint64_t resident_bytes();
// The machine's physical memory, in bytes; 0 when it cannot be read.
std::uint64_t physical_memory_bytes();
// Hands the heap's free pages back to the system once more than `threshold` bytes lie free in it;
// true when it did. The allocator keeps what a command built and let go, so one large command
// would otherwise leave the process that large for the rest of the session. Asking what lies free
// walks every arena's free blocks, which costs the more the longer the process has run: callers
// that could ask after every piece of work ask a FreeMemoryReturn instead.
bool hand_back_free_memory(std::size_t threshold = std::size_t{64} << 20);

// Has the allocator keep the memory it is given back for the next piece of work, up to `kept`
// bytes free at the top of each heap, and serve blocks of up to 32 MiB from its heaps, rather than
// return pages and map them again around every command: the work a command does beside the command
// thread frees on that thread's heap what the next one takes again. What is kept goes back by
// hand_back_free_memory, which a FreeMemoryReturn calls after work that grew the process.
// Called once, before the process starts its threads.
void keep_freed_memory_for_reuse(std::size_t kept = std::size_t{16} << 20);

// On a thread that will run many pieces of work: has its heap reach `bytes` now, at the cost of one
// system call and no memory touched, so that what its work keeps after each piece (a document
// that grows by a step) does not grow the heap a page at a time. A thread's heap, unlike the
// first thread's, grows by exactly what it is short of.
void reserve_thread_heap(std::size_t bytes = std::size_t{8} << 20);

// When to hand memory back: after work that grew the process, told from its resident size (one
// system call, whatever the heap holds), or at once on a quiet spell. Work that built much and let
// it go has grown the process by what it let go. The growth that is enough is `growth`, or an
// eighth of what the process held after the last hand-back when that is more, so a process that
// keeps growing (a long document) walks its heap a few times as it doubles rather than once every
// `growth` bytes. Used by one thread at a time.
class FreeMemoryReturn {
public:
  explicit FreeMemoryReturn(std::uint64_t growth = std::uint64_t{64} << 20);
  // After a piece of work: hands back when the process has grown by enough since the last time;
  // true when the heap was asked.
  bool after_work();
  // Once work is done and nothing waits: hands back whatever lies free if any work came since the
  // last time; true when the heap was asked.
  bool on_quiet_spell();
  // Work ran that after_work did not look at (quick commands): the next quiet spell hands back.
  void note_work() { worked_ = true; }

private:
  bool hand_back();
  std::uint64_t growth_;
  std::uint64_t settled_ = 0;  // resident bytes after the last hand-back, or the least seen since
  bool worked_ = false;
};

// Whether a process with this id exists (also when it belongs to another user).
bool process_alive(std::int64_t pid);
// The program file a process runs; nothing when it cannot be read.
std::optional<std::string> process_image_path(std::int64_t pid);

// A descriptor that names this very process whatever pid reuse follows (close-on-exec); -1 with
// errno set, ENOSYS where the kernel has no pidfd.
int open_pidfd(std::int64_t pid);

// The type of the exception being handled, as the C++ runtime names it ("int",
// "std::vector<int>"); empty outside a catch block.
std::string handled_exception_type_name();

// Creates the folder and its missing parents with the given mode; returns 0 or an errno value.
// An error while the folder exists after all (a race with another creator) counts as success.
int make_directories(const std::filesystem::path& folder, unsigned mode);
// Creates exactly this folder with the given mode; returns 0 or an errno value: EEXIST whenever
// anything lies at the path already, a symbolic link included, which is never followed.
int make_directory(const std::filesystem::path& folder, unsigned mode);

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
  int release() { int fd = fd_; fd_ = -1; return fd; }
  // Returns 0 or the errno value of the close.
  int close();

private:
  int fd_ = -1;
};

// Opens with O_CLOEXEC added; an invalid File and errno set on failure.
File open_file(const std::filesystem::path& path, int flags, unsigned mode = 0666);
// The same for a file the core appends to (its log, its journal): what lies there and is no
// regular file is never written to nor waited on (a pipe without a reader would hold the open for
// ever); an invalid File with errno EINVAL for it. A link to a regular file is followed.
File open_regular_file(const std::filesystem::path& path, int flags, unsigned mode = 0666);
// Writes every byte in pieces of at most `chunk` bytes; returns 0 or an errno value (a write that
// reports 0 bytes counts as EIO).
int write_all(int fd, std::string_view data, std::size_t chunk = 1u << 20);
// The same at `offset`, whatever the descriptor's own offset; a write that falls short of the whole
// leaves what it wrote, which the caller cuts back.
int write_all_at(int fd, std::string_view data, std::uint64_t offset, std::size_t chunk = 1u << 20);
// Cuts the file to `size` bytes; 0 or an errno value.
int truncate_file(int fd, std::uint64_t size);
// The size past which a process (`pid`, 0 for this one) may write no file: `bytes`, or with none,
// as large as its hard limit lets it; 0 or an errno value. A write past it fails with EFBIG once
// SIGXFSZ is ignored.
int set_file_size_limit(std::int64_t pid, std::optional<std::uint64_t> bytes);

// The whole contents of a file; nothing when it cannot be opened or read, or is larger than
// `max_bytes`.
std::optional<std::string> read_file(const std::filesystem::path& path,
                                     std::size_t max_bytes = std::size_t(1) << 30);

// A file read as outside input. Nothing at the path (or no way to tell what is there) is `absent`;
// whatever is there but is no regular file that can be opened - a folder, a FIFO, a device - is
// `unreadable`, found without ever waiting on it, so a FIFO cannot hang the caller.
struct RegularFileRead {
  enum Status { absent, unreadable, too_large, read };
  Status status = absent;
  std::string contents;  // the whole file when `read`
  bool denied = false;   // `unreadable` because the system refused this process access
};
RegularFileRead read_regular_file(const std::filesystem::path& path, std::size_t max_bytes);

// The file a path a person named designates: while its last component is a symbolic link, the
// link's target (a relative one read from the link's own folder), at most 40 links deep. The path
// as given when it names no link, or when the links loop or cannot be read; a link that was
// followed gives a path without "." or ".." parts.
std::filesystem::path follow_links(const std::filesystem::path& path);

// What keeps the file system from looking at a path a person named, found by a stat that follows
// its links and opens nothing. A path that names something, or nothing yet, has no trouble: what a
// missing file or folder means is the caller's to say.
struct PathTrouble {
  enum Kind { none, name_too_long, path_too_long, link_loop, through_file, denied, other };
  Kind kind = none;
  // The part at fault: the long name, the whole path, the looping link, the file taken for a
  // folder, the folder that may not be opened; the path itself for `other`.
  std::filesystem::path where;
  std::size_t limit = 0;  // the longest name or path the file system takes, for the two lengths
  int error = 0;          // the errno value
};
PathTrouble path_trouble(const std::filesystem::path& path);

// Renames over an existing target and makes the move durable (fsync of the folder); 0 or errno.
int replace_file(const std::filesystem::path& from, const std::filesystem::path& to);
// Renames only when the target does not exist (EEXIST otherwise), durably; 0 or errno.
int move_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to);

// Appends the whole of the regular file `from` to the descriptor; 0 or an errno value (EINVAL
// when `from` is no regular file, which is never read from).
int copy_file_into(const std::filesystem::path& from, int fd);

}  // namespace kelvo::platform
