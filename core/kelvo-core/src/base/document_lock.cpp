/*
 * Keeps a JSON lock file beside an open document so that a second Kelvo can tell who has it open.
 * inspect_lock and read_lock_text turn that file into a state, try_take_lock decides from the
 * state whether to write a new lock, and DocumentLock ties the result to an object's lifetime.
 * Ownership is per process, by host and pid, so several DocumentLock objects may share one lock
 * file. A count kept for the whole process lets only the last of them delete it.
 */
#include "base/document_lock.hpp"

#include <unistd.h>

#include <map>
#include <mutex>

#include "base/build_info.hpp"
#include "base/files.hpp"
#include "base/platform.hpp"
#include "kelvo/json.hpp"

namespace kelvo {

// The suffix goes after the whole name, so "plan.txt" gives "plan.txt.lock" and documents that
// differ only in extension get separate locks.
std::filesystem::path lock_path_for(const std::filesystem::path& document) {
  std::filesystem::path lock = document;
  lock += ".lock";
  return lock;
}

// read_lock_text accepts a lock only with this application name and version, and needs a host and
// a positive pid, so the two functions have to change together.
std::string lock_file_text(const LockOwner& owner) {
  json lock = {{"application", "Kelvo"}, {"host", owner.host}, {"openedAt", owner.openedAt},
               {"pid", owner.pid},       {"user", owner.user}, {"version", 1}};
  return dump_json(lock, 2) + "\n";
}

LockOwner current_lock_owner() {
  return LockOwner{platform::host_name(), platform::user_name(), platform::current_pid(),
                   utc_timestamp_now()};
}

namespace {

// How many locks of this process hold each lock file: tabs of one file may each have taken it (a
// recovery brings each back in a session of its own), and the file stands until the last lets go.
class LockHolders {
public:
  static LockHolders& of_this_process() {
    static LockHolders holders;
    return holders;
  }
  void add(const std::filesystem::path& lock) {
    std::lock_guard guard(mutex_);
    // Normalising makes "a/./b.lock" and "a/b.lock" share one count. It works on the text alone
    // and does not resolve links.
    ++counts_[lock.lexically_normal()];
  }
  // True when this was the last holder.
  bool remove(const std::filesystem::path& lock) {
    std::lock_guard guard(mutex_);
    const auto found = counts_.find(lock.lexically_normal());
    // A path that was never counted answers true, as if its last holder had gone. With two holders
    // the first call brings the count from 2 to 1 and answers false, and the second erases the
    // entry and answers true.
    if (found == counts_.end()) return true;
    if (--found->second > 0) return false;
    counts_.erase(found);
    return true;
  }

private:
  std::mutex mutex_;
  std::map<std::filesystem::path, int> counts_;
};

// A member of the wrong type reads the same as one that is absent.
std::string string_member(const json& object, const char* name) {
  auto it = object.find(name);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::int64_t integer_member(const json& object, const char* name) {
  auto it = object.find(name);
  if (it == object.end()) return 0;
  // Tested first because unsigned numbers also count as integers. A value above INT64_MAX becomes
  // 0 instead of wrapping to a negative one, and read_lock_text takes 0 as no usable pid.
  if (it->is_number_unsigned()) {
    auto value = it->get<std::uint64_t>();
    return value > static_cast<std::uint64_t>(INT64_MAX) ? 0 : static_cast<std::int64_t>(value);
  }
  return it->is_number_integer() ? it->get<std::int64_t>() : 0;
}

bool is_integer_one(const json& object, const char* name) {
  auto it = object.find(name);
  return it != object.end() && it->is_number_integer() && integer_member(object, name) == 1;
}

}  // namespace

bool is_kelvo_program(std::int64_t pid) {
  std::optional<std::string> image = platform::process_image_path(pid);
  // Anything we cannot check counts as ours: the safe direction is not to steal a lock.
  if (!image || image->empty()) return true;
  // The comparison ignores case and looks only at the start of the name, so "Kelvo-core" matches.
  // This is what tells a Kelvo from an unrelated program that was later given the same pid.
  std::string stem = std::filesystem::path(*image).stem().string();
  for (char& c : stem) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return stem.rfind("kelvo", 0) == 0;
}

LockFileInfo inspect_lock(const std::filesystem::path& document) {
  const std::filesystem::path lock_path = lock_path_for(document);
  std::error_code ec;
  // Absence has to be settled before the read, because a read that fails below is reported as a
  // foreign lock.
  if (!std::filesystem::exists(lock_path, ec)) {
    LockFileInfo info;
    info.lock_path = lock_path;
    return info;
  }
  // What is no small regular file (a pipe would hold the read for ever) is no lock of ours.
  const platform::RegularFileRead read = platform::read_regular_file(lock_path, most_lock_bytes);
  if (read.status != platform::RegularFileRead::read) {
    LockFileInfo info;
    info.lock_path = lock_path;
    info.state = LockState::foreign;
    return info;
  }
  return read_lock_text(read.contents, lock_path);
}

LockFileInfo read_lock_text(std::string_view text, const std::filesystem::path& lock_path) {
  LockFileInfo info;
  info.lock_path = lock_path;
  // Foreign is the starting point, and each early return below leaves it so: text that does not
  // parse, another application or version, or a missing host or pid.
  info.state = LockState::foreign;
  // A lock is a flat object.
  const std::optional<json> parsed = parse_json_capped(text, 4);
  if (!parsed || !parsed->is_object()) return info;
  const json& lock = *parsed;
  auto application = lock.find("application");
  if (!is_integer_one(lock, "version") || application == lock.end() || !application->is_string() ||
      application->get<std::string>() != "Kelvo") {
    return info;
  }
  info.host = string_member(lock, "host");
  info.user = string_member(lock, "user");
  info.openedAt = string_member(lock, "openedAt");
  info.pid = integer_member(lock, "pid");
  if (info.host.empty() || info.pid <= 0) return info;

  LockOwner self = current_lock_owner();
  // A pid means nothing on another machine, so a lock from a different host counts as held without
  // a further check.
  if (info.host != self.host) {
    info.state = LockState::held;
  } else if (info.pid == self.pid) {
    info.state = LockState::ours;
  } else {
    // Both tests are needed. A live pid may have passed to another program, and is_kelvo_program
    // alone answers true when it cannot find out what the process runs.
    bool alive = platform::process_alive(info.pid) && is_kelvo_program(info.pid);
    info.state = alive ? LockState::held : LockState::stale;
  }
  return info;
}

// With take_over set, even a held or foreign lock is overwritten. A lock that is already ours is
// written again with the new owner's details. The returned info describes the lock as it stood
// before the write.
LockStatus try_take_lock(const std::filesystem::path& document, const LockOwner& owner, bool take_over) {
  LockStatus status;
  status.info = inspect_lock(document);
  const LockState state = status.info.state;
  if (take_over || state == LockState::none || state == LockState::stale || state == LockState::ours) {
    files::AtomicWriteResult written = files::atomic_write(status.info.lock_path, lock_file_text(owner));
    // Only a real replacement counts. A copy written under another name would not be found by
    // inspect_lock.
    status.taken = written.status == files::AtomicWriteResult::replaced;
    if (!status.taken) {
      status.message =
          "Kelvo could not write a lock beside this document, so it cannot warn another Kelvo that "
          "you have it open. Saving still works.";
    }
    return status;
  }
  if (state == LockState::foreign) {
    status.message = "There is a lock file beside this document that Kelvo did not write: " +
                     path_to_utf8(status.info.lock_path) + ". Delete it if nobody has this document open.";
    return status;
  }
  std::string message = "This document is open in Kelvo";
  if (!status.info.user.empty()) message += " by " + status.info.user;
  if (!status.info.host.empty()) message += " on " + status.info.host;
  if (!status.info.openedAt.empty()) message += ", since " + status.info.openedAt;
  message += ". It opens read-only; save a copy under another name, or take the lock over once you "
             "know they have closed it.";
  status.message = std::move(message);
  return status;
}

DocumentLock::DocumentLock(DocumentLock&& other) noexcept
    : document_path_(std::move(other.document_path_)), held_(other.held_), owner_(std::move(other.owner_)) {
  // The source must give up its claim, or its destructor would release the same lock a second time
  // and lower the count for a holder that still exists.
  other.document_path_.clear();
  other.held_ = false;
  other.owner_ = {};
}

DocumentLock& DocumentLock::operator=(DocumentLock&& other) noexcept {
  if (this != &other) {
    // The lock held so far is let go before the new one is taken in; the self-assignment test
    // above keeps an object from releasing its own lock.
    release();
    document_path_ = std::move(other.document_path_);
    held_ = other.held_;
    owner_ = std::move(other.owner_);
    other.document_path_.clear();
    other.held_ = false;
    other.owner_ = {};
  }
  return *this;
}

DocumentLock::~DocumentLock() { release(); }

LockStatus DocumentLock::acquire(const std::filesystem::path& document, bool take_over) {
  // Acquiring the same document again adds no second count, since release() takes away just one.
  if (held_ && document_path_ == document) {
    LockStatus status;
    status.taken = true;
    status.info = inspect_lock(document);
    return status;
  }
  release();
  LockOwner self = current_lock_owner();
  LockStatus status = try_take_lock(document, self, take_over);
  document_path_ = document;
  held_ = status.taken;
  // Counted only when taken, to match release(), which lowers the count only while held_ is set.
  if (held_) LockHolders::of_this_process().add(lock_path_for(document));
  // When the lock was refused, owner_ keeps the other holder's details and document_path_ still
  // names the document, while held_ stays false.
  owner_ = status.taken ? self
                        : LockOwner{status.info.host, status.info.user, status.info.pid, status.info.openedAt};
  return status;
}

void DocumentLock::release() {
  if (held_ && !document_path_.empty() && LockHolders::of_this_process().remove(lock_path_for(document_path_))) {
    // The file is read again before it is deleted, because another process may have taken the lock
    // over since; its lock then stays. The fields are cleared in any case, so a second release
    // does nothing.
    LockFileInfo info = inspect_lock(document_path_);
    if (info.state == LockState::ours) ::unlink(info.lock_path.c_str());
  }
  document_path_.clear();
  held_ = false;
  owner_ = {};
}

// Records who holds the document without touching their lock file. Since held_ is false, the
// destructor will not delete it either.
void DocumentLock::remember_holder(const std::filesystem::path& document, const LockOwner& holder) {
  release();
  document_path_ = document;
  held_ = false;
  owner_ = holder;
}

void DocumentLock::leave_to(const LockOwner& holder) {
  // Our count is dropped but the file is not unlinked, even by the last holder, because it now
  // stands for the new holder. Unlike release(), this keeps document_path_.
  if (held_ && !document_path_.empty()) LockHolders::of_this_process().remove(lock_path_for(document_path_));
  held_ = false;
  owner_ = holder;
}

}  // namespace kelvo
