#pragma once
// The lock file beside an open document, so that a second core opens it read-only instead of
// saving over someone else's work.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace kelvo {

struct LockOwner {
  std::string host;
  std::string user;
  std::int64_t pid = 0;
  std::string openedAt;
};

enum class LockState { none = 0, stale = 1, ours = 2, held = 3, foreign = 4 };

struct LockFileInfo {
  LockState state = LockState::none;
  std::string host;
  std::string user;
  std::int64_t pid = 0;
  std::string openedAt;
  std::filesystem::path lock_path;
};

struct LockStatus {
  bool taken = false;
  LockFileInfo info;  // the lock file as found before anything was written
  std::string message;
};

std::filesystem::path lock_path_for(const std::filesystem::path& document);
std::string lock_file_text(const LockOwner& owner);
LockOwner current_lock_owner();
LockFileInfo inspect_lock(const std::filesystem::path& document);
// A lock is a few lines: a longer file is none of ours.
inline constexpr std::size_t most_lock_bytes = 64 * 1024;
// A lock file's text as `inspect_lock` reads it: `foreign` when it is no lock of ours, else whose
// it is and whether that process still runs.
LockFileInfo read_lock_text(std::string_view text, const std::filesystem::path& lock_path);
bool is_kelvo_program(std::int64_t pid);
LockStatus try_take_lock(const std::filesystem::path& document, const LockOwner& owner, bool take_over);

class DocumentLock {
public:
  DocumentLock() = default;
  DocumentLock(DocumentLock&& other) noexcept;
  DocumentLock& operator=(DocumentLock&& other) noexcept;
  DocumentLock(const DocumentLock&) = delete;
  DocumentLock& operator=(const DocumentLock&) = delete;
  ~DocumentLock();

  LockStatus acquire(const std::filesystem::path& document, bool take_over);
  // Lets the file go; its lock file goes with the last lock of this process that held it, so it
  // stands exactly while some tab here holds the file.
  void release();
  void remember_holder(const std::filesystem::path& document, const LockOwner& holder);
  // Another lock of this process holds the same file: this one lets it go without removing the
  // lock file that one still stands on, and names the holder.
  void leave_to(const LockOwner& holder);

  const std::filesystem::path& document_path() const { return document_path_; }
  bool held() const { return held_; }
  const LockOwner& owner() const { return owner_; }

private:
  std::filesystem::path document_path_;
  bool held_ = false;
  LockOwner owner_;
};

}  // namespace kelvo
