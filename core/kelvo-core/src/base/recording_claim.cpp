#include "base/recording_claim.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include "base/build_info.hpp"
#include "base/platform.hpp"

namespace kelvo::journal {

namespace fs = std::filesystem;

// The lock file of a recording this process holds, locked with an exclusive flock for as long as
// the claim lives.
class RecordingClaim {
public:
  RecordingClaim(fs::path lock, platform::File file) : lock_(std::move(lock)), file_(std::move(file)) {}
  RecordingClaim(const RecordingClaim&) = delete;
  RecordingClaim& operator=(const RecordingClaim&) = delete;
  ~RecordingClaim() { let_go(); }

  // The lock file goes while this process still holds it, so no other core takes a claim that
  // is about to go; only the file this claim made, never one another core put there since.
  void let_go() const {
    if (!file_.is_open()) return;
    struct stat held{};
    struct stat named{};
    if (::fstat(file_.fd(), &held) == 0 && ::lstat(lock_.c_str(), &named) == 0 && held.st_ino == named.st_ino &&
        held.st_dev == named.st_dev) {
      ::unlink(lock_.c_str());
    }
    file_.close();
  }

private:
  fs::path lock_;
  mutable platform::File file_;
};

namespace {

// The claims this process holds, by recording. Claims are taken and let go under its mutex, so two
// of this process's own never race each other; recursive, as the last share of a claim may go
// while the mutex is held.
struct Claims {
  std::recursive_mutex mutex;
  std::map<fs::path, std::weak_ptr<const RecordingClaim>> held;
};

Claims& claims() {
  static Claims* all = new Claims();  // never destroyed: a claim may outlive static destruction
  return *all;
}

ClaimShare share_of(const fs::path& key) {
  const auto found = claims().held.find(key);
  return found == claims().held.end() ? nullptr : found->second.lock();
}

// The lock file's owner as it names itself, read through a descriptor that is open on it.
LockFileInfo read_claim(int fd, const fs::path& lock) {
  std::string text(most_lock_bytes, '\0');
  const ssize_t got = ::pread(fd, text.data(), text.size(), 0);
  text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return read_lock_text(text, lock);
}

// Whether the lock file's owner is a core that runs (or one of another host, which cannot be told).
bool names_a_running_core(const LockFileInfo& info) { return info.state == LockState::held; }

// The claim's file, whole and locked before it bears the name: unnamed in the folder where the
// system allows it (and `unnamed` does), else under a name of this process's own, which `named`
// then holds.
platform::File make_claim_file(const fs::path& lock, const std::string& text, bool unnamed, fs::path& named,
                               int& error) {
  static std::atomic<unsigned> made{0};
  platform::File file;
  if (unnamed) file = platform::File(::open(lock.parent_path().c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
  if (!file.is_open()) {
    named = lock;
    named += ".claim-" + std::to_string(platform::current_pid()) + "-" + std::to_string(++made);
    file = platform::open_file(named, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
  }
  if (!file.is_open()) {
    error = errno;
    named.clear();
    return {};
  }
  if ((error = platform::write_all(file.fd(), text)) != 0 || ::flock(file.fd(), LOCK_EX | LOCK_NB) != 0) {
    if (error == 0) error = errno;
    if (!named.empty()) ::unlink(named.c_str());
    named.clear();
    return {};
  }
  return file;
}

// Gives the claim's file the lock file's name unless something bears it already (EEXIST).
int name_claim_file(const platform::File& file, const fs::path& named, const fs::path& lock) {
  const std::string unnamed = "/proc/self/fd/" + std::to_string(file.fd());
  const int linked = named.empty() ? ::linkat(AT_FDCWD, unnamed.c_str(), AT_FDCWD, lock.c_str(), AT_SYMLINK_FOLLOW)
                                   : ::link(named.c_str(), lock.c_str());
  return linked == 0 ? 0 : errno;
}

std::string claim_failure(const fs::path& lock, int error) {
  return "its claim " + path_to_utf8(lock) + " could not be written: " + platform::error_text(error);
}

}  // namespace

ClaimTry claim_recording(const fs::path& recording) {
  std::lock_guard guard(claims().mutex);
  ClaimTry tried;
  const fs::path key = recording.lexically_normal();
  if ((tried.claim = share_of(key))) {
    tried.ours_already = true;
    return tried;
  }
  const fs::path lock = lock_path_for(recording);
  fs::path named;
  int error = 0;
  const std::string text = lock_file_text(current_lock_owner());
  platform::File file = make_claim_file(lock, text, true, named, error);
  if (!file.is_open()) {
    tried.failure = claim_failure(lock, error);
    return tried;
  }
  struct Unname {
    const fs::path& named;
    ~Unname() {
      if (!named.empty()) ::unlink(named.c_str());
    }
  } unname{named};
  // Another core taking over a claim whose core has gone holds it for a moment; nothing else
  // keeps this loop going.
  for (int attempt = 0; attempt < 500; ++attempt) {
    error = name_claim_file(file, named, lock);
    if (error == 0) {
      auto claim = std::make_shared<const RecordingClaim>(lock, std::move(file));
      claims().held[key] = claim;
      tried.claim = std::move(claim);
      return tried;
    }
    if (error == ENOENT && named.empty()) {
      // No /proc to name an unnamed file by: a named one instead.
      file = make_claim_file(lock, text, false, named, error);
      if (!file.is_open()) break;
      continue;
    }
    if (error != EEXIST) break;
    platform::File there = platform::open_file(lock, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
    struct stat status{};
    if (!there.is_open()) {
      error = errno;
      if (error == ENOENT) continue;  // gone meanwhile
      break;
    }
    if (::fstat(there.fd(), &status) != 0 || !S_ISREG(status.st_mode)) {
      tried.failure = "something that is no claim of Kelvo's lies at " + path_to_utf8(lock);
      return tried;
    }
    if (::flock(there.fd(), LOCK_EX | LOCK_NB) == 0) {
      // No process holds it: its core has gone, or is one of an older kind that named itself
      // only, which is trusted while it runs.
      const LockFileInfo info = read_claim(there.fd(), lock);
      if (names_a_running_core(info)) {
        tried.holder = info;
        return tried;
      }
      struct stat named_now{};
      if (::lstat(lock.c_str(), &named_now) == 0 && named_now.st_ino == status.st_ino &&
          named_now.st_dev == status.st_dev) {
        ::unlink(lock.c_str());
      }
      continue;
    }
    if (errno != EWOULDBLOCK) {
      error = errno;
      break;
    }
    const LockFileInfo info = read_claim(there.fd(), lock);
    if (info.state == LockState::held) {
      tried.holder = info;
      return tried;
    }
    // It names a core that has gone (or this one, letting it go) while a process holds it: another
    // core is taking it over, or this process's last share is on its way out.
    there.close();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  tried.failure = claim_failure(lock, error == 0 ? EAGAIN : error);
  return tried;
}

void end_claim(const fs::path& recording) {
  std::lock_guard guard(claims().mutex);
  const fs::path key = recording.lexically_normal();
  if (const ClaimShare claim = share_of(key)) claim->let_go();
  claims().held.erase(key);
}

LockFileInfo recording_claim(const fs::path& recording) {
  std::lock_guard guard(claims().mutex);
  const fs::path lock = lock_path_for(recording);
  if (share_of(recording.lexically_normal())) {
    LockFileInfo info;
    const LockOwner self = current_lock_owner();
    info = {LockState::ours, self.host, self.user, self.pid, self.openedAt, lock};
    return info;
  }
  LockFileInfo info;
  info.lock_path = lock;
  platform::File there = platform::open_file(lock, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
  struct stat status{};
  if (!there.is_open() || ::fstat(there.fd(), &status) != 0 || !S_ISREG(status.st_mode)) return info;
  // A shared lock for the asking only: it keeps no claimant out but for the moment it is held.
  const bool free = ::flock(there.fd(), LOCK_SH | LOCK_NB) == 0;
  const int error = errno;
  info = read_claim(there.fd(), lock);
  if (free) {
    if (!names_a_running_core(info)) info.state = LockState::stale;
  } else if (error == EWOULDBLOCK) {
    info.state = LockState::held;
  }
  return info;
}

}  // namespace kelvo::journal
