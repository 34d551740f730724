/*
 * Replaces files by writing a temporary beside the target, flushing it and only then moving it
 * into place, so the old contents stand until the new ones are complete. atomic_write wraps its
 * data in a fill function and hands it to atomic_write_with, which resolves links, clears
 * leftovers, writes, retries the move and, if allowed, saves under a stamped name instead.
 * Temporaries carry their writer's pid in the name and a lock while open, and the clean-up
 * functions rely on both to spare writes still under way. Failures come back as a message in the
 * result.
 */
#include "base/files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <ctime>
#include <optional>
#include <thread>

#include "base/build_info.hpp"
#include "base/platform.hpp"
#include "kelvo/messages.hpp"

namespace kelvo::files {

namespace {

// Together with the pid this gives each write of the process its own temporary name, so two
// threads saving the same target do not write into one file.
std::atomic<std::uint64_t> temporary_sequence{0};

// Set before the first write and cleared after the last; read by whichever thread writes.
std::function<void(const std::filesystem::path&)>& temporary_note() {
  // A function-local static is built on first use, so it is ready even for code that runs during
  // static initialisation.
  static std::function<void(const std::filesystem::path&)> note;
  return note;
}

// The names in braces must match the arguments given to set_message, and a select picks its
// sentence by value: with denied set to "yes" the advice is to choose another folder, otherwise to
// check the drive.
constexpr MessageTemplate folder_not_created{
    "atomic_write.folder_not_created",
    "could not create the folder {folder} ({reason}). {denied, select, yes {This computer does not "
    "let Kelvo write there. Pick a folder you can write to, then try again.} other {Check that the "
    "drive is connected and that you can write to it, then save again.}}"};
constexpr MessageTemplate not_created{
    "atomic_write.not_created",
    "could not create {file} ({reason}). {existed, select, yes {Nothing was changed - the previous "
    "contents of {target} are intact.} other {Nothing was written.}} {denied, select, yes {This "
    "computer does not let Kelvo write in {folder}. Pick a folder you can write to, then try "
    "again.} other {Free some disk space or pick another folder, then save again.}}"};
constexpr MessageTemplate not_written{
    "atomic_write.not_written",
    "could not write {file} ({reason}). {existed, select, yes {Nothing was changed - the previous "
    "contents of {target} are intact.} other {Nothing was written.}} Free some disk space or pick "
    "another folder, then save again."};
constexpr MessageTemplate not_flushed{
    "atomic_write.not_flushed",
    "could not flush {file} to disk ({reason}). {existed, select, yes {Nothing was changed - the "
    "previous contents of {target} are intact.} other {Nothing was written.}} Free some disk space "
    "or pick another folder, then save again."};
constexpr MessageTemplate not_replaced{
    "atomic_write.not_replaced",
    "could not replace {target} ({reason}). It is most likely open in another program. Close it "
    "and try again."};
constexpr MessageTemplate written_alongside{
    "atomic_write.written_alongside",
    "{target} could not be replaced ({reason}) - it is most likely open in another program, or a "
    "sync client such as OneDrive or Dropbox is holding it. Your work was saved to {rescue} "
    "instead. Close whatever is holding the original, then rename the saved copy over it."};
constexpr MessageTemplate not_replaced_or_beside{
    "atomic_write.not_replaced_or_beside",
    "could not replace {target} ({reason}), and could not save beside it either ({rescueReason}). "
    "Nothing was changed. Save to a different folder to keep your work."};
constexpr MessageTemplate not_a_file{
    "atomic_write.not_a_file",
    "{linked, select, yes {{target} is a link to {file}, which is} other {{target} is}} {kind, select, folder {a "
    "folder} pipe {a named pipe (FIFO)} device {a device} socket {a socket} other {no regular file}}: Kelvo writes "
    "over regular files only, so nothing was written."};

const char* yes_no(bool value) { return value ? "yes" : "no"; }

void set_message(AtomicWriteResult& result, const MessageTemplate& message, MessageArguments arguments) {
  // The arguments are moved into the result first and rendered from there; the parameter must not
  // be read after this line. The template and its id are kept beside the finished text.
  result.arguments = std::move(arguments);
  result.message_id = std::string(message.id);
  result.message_template = std::string(message.text);
  result.message = render_message(message.text, message_arguments_json(result.arguments));
}

// The stage that failed picks the message in atomic_write_with; none means the temporary is
// complete and on disk.
enum class Stage { none, create, write, flush };

struct TemporaryWrite {
  Stage failed_stage = Stage::none;
  int error = 0;
};

TemporaryWrite write_temporary(const std::filesystem::path& path, const FillTemporary& fill, unsigned mode) {
  // The name is predictable, so whatever already lies there (a link planted to send the write
  // elsewhere, or what a crashed process of the same id left) is never written through.
  constexpr int create = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW;
  platform::File file = platform::open_file(path, create, mode);
  // Only a name already in use earns a second try, and only once the old entry is gone. Unlinking
  // removes a link itself and leaves what it points to alone.
  if (!file.is_open() && errno == EEXIST && ::unlink(path.c_str()) == 0) {
    file = platform::open_file(path, create, mode);
  }
  if (!file.is_open()) return {Stage::create, errno};
  // Held until the file is closed, so that a clean-up elsewhere (another process whose id this
  // one's looks dead to) sees the write is still going on; where locks are not shared, the quiet
  // time below covers it.
  ::flock(file.fd(), LOCK_EX | LOCK_NB);
  // The fill function returns 0 or an errno value, which is passed on to the caller for the
  // message.
  if (int error = fill(file.fd())) return {Stage::write, error};
  // The flush has to come before the move: otherwise a power cut could leave the target's name on
  // a file whose bytes never reached the disk.
  if (::fsync(file.fd()) != 0) return {Stage::flush, errno};
  // Closing is checked as well, because some file systems report a failed write only then.
  if (int error = file.close()) return {Stage::flush, error};
  return {};
}

bool path_exists(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

void remove_quietly(const std::filesystem::path& path) { ::unlink(path.c_str()); }

// These words are the branches of the select in not_a_file, so a new kind needs a branch there
// too.
const char* kind_of(mode_t mode) {
  if (S_ISDIR(mode)) return "folder";
  if (S_ISFIFO(mode)) return "pipe";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "device";
  if (S_ISSOCK(mode)) return "socket";
  return "other";
}

// The refusal of a write to `file` (reached from `given`) when something lies there that is no
// regular file; nothing when nothing does, or the path cannot be looked at (the write says why).
std::optional<AtomicWriteResult> refuse_unless_regular(const std::filesystem::path& given,
                                                       const std::filesystem::path& file) {
  struct stat info {};
  // lstat looks at the entry itself, so a link found here is refused as well, with the kind
  // "other". resolve_write_target has already followed a link given as the target.
  if (::lstat(file.c_str(), &info) != 0 || S_ISREG(info.st_mode)) return std::nullopt;
  AtomicWriteResult refused;
  refused.not_a_file = true;
  set_message(refused, not_a_file,
              {{"target", path_to_utf8(given)},
               {"file", path_to_utf8(file)},
               {"linked", yes_no(file != given)},
               {"kind", kind_of(info.st_mode)}});
  return refused;
}

// The process id in "<...>.kelvo-tmp-<pid>" or "<...>.kelvo-tmp-<pid>-<n>"; nothing for any other name.
std::optional<std::int64_t> temporary_owner(std::string_view name) {
  // The last marker counts, because the target's own name may contain the same text.
  const std::size_t marker = name.rfind(temporary_marker);
  if (marker == std::string_view::npos) return std::nullopt;
  std::string_view rest = name.substr(marker + temporary_marker.size());
  const std::size_t dash = rest.find('-');
  const std::string_view sequence = dash == std::string_view::npos ? std::string_view() : rest.substr(dash + 1);
  rest = rest.substr(0, dash);
  const auto digits = [](std::string_view text) {
    // Eighteen digits always fit a signed 64-bit number, so the stoll below cannot throw for
    // range.
    return !text.empty() && text.size() <= 18 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  // A dash must be followed by digits: "12" and "12-3" pass, but "12-" and "12-x" do not.
  if (!digits(rest) || (dash != std::string_view::npos && !digits(sequence))) return std::nullopt;
  return std::stoll(std::string(rest));
}

// What a temporary sibling's name begins with: the target's name, or where that name leaves too
// little room under the system's limit on one name for what follows it (the marker, the process and
// the write's number), as much of it as leaves that room, cut where a character begins; so that
// every name a file may have can be written.
std::string temporary_stem(const std::filesystem::path& target) {
  // Room for the marker, two numbers of up to 20 digits, which is as long as a 64-bit value gets,
  // and the dash between them. An 11-byte marker makes 52, so where NAME_MAX is 255, names of up
  // to 203 bytes stay whole.
  constexpr std::size_t kLongestSuffix = temporary_marker.size() + 20 + 1 + 20;
  std::string name = target.filename().string();
  if (name.size() + kLongestSuffix <= NAME_MAX) return name;
  // The byte at the cut is the first one dropped. While it is a UTF-8 continuation byte the cut
  // would split a character, so it moves back to where that character starts.
  std::size_t kept = NAME_MAX - kLongestSuffix;
  while (kept > 0 && (static_cast<unsigned char>(name[kept]) & 0xC0) == 0x80) --kept;
  name.resize(kept);
  return name;
}

}  // namespace

// Deletes what ended processes left beside this target. A file goes only if its name fits, its pid
// is neither ours nor alive, it is a regular file, it has been quiet for a while and its lock is
// free. Whatever cannot be checked is left where it is.
void clear_dead_temporaries(const std::filesystem::path& target) {
  constexpr std::int64_t kQuietSeconds = 10;
  // Uses the same stem as atomic_write_with does, so the leftovers of a shortened name are found
  // too.
  const std::string prefix = temporary_stem(target) + ".";
  const std::filesystem::path folder = target.parent_path().empty() ? "." : target.parent_path();
  // Read with the bare calls: a document's folder may hold thousands of files, and only names that
  // begin with the target's are looked at twice.
  platform::File handle = platform::open_file(folder, O_RDONLY | O_DIRECTORY);
  if (!handle.is_open()) return;
  DIR* entries = ::fdopendir(handle.fd());
  if (!entries) return;
  // The directory stream owns the descriptor from here on and closedir closes it; without the
  // release it would be closed twice. When fdopendir fails, the handle still closes it.
  handle.release();
  const std::int64_t now = static_cast<std::int64_t>(::time(nullptr));
  const std::int64_t own = platform::current_pid();
  while (const dirent* entry = ::readdir(entries)) {
    const std::string_view name = entry->d_name;
    if (!name.starts_with(prefix)) continue;
    const std::optional<std::int64_t> owner = temporary_owner(name);
    // A temporary with our own pid may be in use by another thread of this process.
    if (!owner || *owner == own || platform::process_alive(*owner)) continue;
    struct stat info {};
    if (::fstatat(::dirfd(entries), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) continue;
    // A file changed 4 seconds ago is left for a later run. A modification time in the future
    // gives a negative difference and is left as well.
    if (now - static_cast<std::int64_t>(info.st_mtime) < kQuietSeconds) continue;
    // O_NONBLOCK and O_NOFOLLOW cover the moment since the check above: a pipe put there meanwhile
    // cannot block the open, and a link is not followed.
    const int held = ::openat(::dirfd(entries), entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (held < 0) continue;
    // A writer holds this lock until it closes its file, so failing to get it means the write is
    // still going on.
    if (::flock(held, LOCK_EX | LOCK_NB) == 0) ::unlinkat(::dirfd(entries), entry->d_name, 0);
    ::close(held);
  }
  ::closedir(entries);
}

void note_temporaries_with(std::function<void(const std::filesystem::path& temporary)> note) {
  temporary_note() = std::move(note);
}

void note_temporary(const std::filesystem::path& temporary) {
  if (temporary_note()) temporary_note()(temporary);
}

// Deletes one known temporary if its name carries the given pid and that process has ended. There
// is no quiet time here, but the lock must still be free. False means that nothing was removed,
// for whatever reason.
bool clear_temporary_of_ended(const std::filesystem::path& temporary, std::int64_t pid) {
  const std::optional<std::int64_t> owner = temporary_owner(temporary.filename().string());
  if (!owner || *owner != pid || pid == platform::current_pid() || platform::process_alive(pid)) return false;
  struct stat info {};
  if (::lstat(temporary.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  const int held = ::open(temporary.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (held < 0) return false;
  const bool removed = ::flock(held, LOCK_EX | LOCK_NB) == 0 && ::unlink(temporary.c_str()) == 0;
  ::close(held);
  return removed;
}

// For "report.txt" with stamp S the first copy is "report (saved S).txt" and the second "report
// (saved S-2).txt", so the extension stays last.
std::filesystem::path stamped_sibling_path(const std::filesystem::path& target, const std::string& stamp,
                                       int copy) {
  std::string name = path_to_utf8(target.stem()) + " (saved " + stamp;
  if (copy > 1) name += "-" + std::to_string(copy);
  name += ")" + path_to_utf8(target.extension());
  return target.parent_path() / name;
}

std::filesystem::path free_stamped_sibling(const std::filesystem::path& target, const std::string& stamp) {
  for (int copy = 1; copy < 99; ++copy) {
    std::filesystem::path path = stamped_sibling_path(target, stamp, copy);
    if (!path_exists(path)) return path;
  }
  // Candidate 99 is moved without replacing, so an earlier rescue copy there is never lost.
  return stamped_sibling_path(target, stamp, 99);
}

// Moving a file over a link would replace the link and leave the file behind it unchanged, so a
// link is followed and its destination becomes the path to write. The refusal is set when
// something other than a regular file lies there.
WriteTarget resolve_write_target(const std::filesystem::path& target) {
  WriteTarget where;
  struct stat info {};
  const bool linked = ::lstat(target.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
  where.path = linked ? platform::follow_links(target) : target;
  where.refusal = refuse_unless_regular(target, where.path);
  return where;
}

AtomicWriteResult atomic_write(const std::filesystem::path& target, std::string_view data,
                               const AtomicWriteOptions& options) {
  if (!options.abandon) {
    return atomic_write_with(target, [data](int fd) { return platform::write_all(fd, data); }, options);
  }
  // In pieces a stop can come between: a large file takes a busy disk seconds.
  constexpr std::size_t piece = std::size_t(4) << 20;
  return atomic_write_with(
      target,
      [data, &options](int fd) {
        // With 10 MiB the pieces are 4, 4 and 2 MiB, and abandon is asked before each. ECANCELED
        // is the value by which atomic_write_with knows a stop from a failed write.
        for (std::size_t at = 0; at < data.size(); at += piece) {
          if (options.abandon()) return ECANCELED;
          if (int error = platform::write_all(fd, data.substr(at, piece))) return error;
        }
        return 0;
      },
      options);
}

AtomicWriteResult atomic_write_with(const std::filesystem::path& given, const FillTemporary& fill,
                                    const AtomicWriteOptions& options) {
  const WriteTarget where = resolve_write_target(given);
  if (where.refusal) return *where.refusal;
  const std::filesystem::path& target = where.path;
  AtomicWriteResult result;
  const std::filesystem::path folder = target.parent_path();
  // A bare file name has no parent path and is written in the current folder, so there is nothing
  // to create.
  if (!folder.empty()) {
    if (int error = platform::make_directories(folder, options.private_file ? 0700 : 0777)) {
      result.denied = platform::is_denied_error(error);
      result.no_room = platform::is_no_room_error(error);
      set_message(result, folder_not_created,
                  {{"folder", path_to_utf8(folder)},
                   {"reason", platform::error_text(error)},
                   {"denied", yes_no(result.denied)}});
      return result;
    }
  }

  // Done before our own temporary exists, which also frees the room that leftovers took up.
  clear_dead_temporaries(target);

  // The temporary lies in the target's own folder because a rename works only within one file
  // system.
  const std::filesystem::path temporary =
      target.parent_path() / (temporary_stem(target) + std::string(temporary_marker) +
                              std::to_string(platform::current_pid()) + "-" + std::to_string(temporary_sequence.fetch_add(1)));

  // A name no file may have is refused as its temporary would be, before anything is written.
  const bool nameable = target.filename().string().size() <= NAME_MAX;
  // Announced before the file is created, so that its name is already known if the process ends in
  // the middle of the write. Private files are not announced.
  if (!options.private_file && nameable) note_temporary(temporary);
  TemporaryWrite written =
      nameable ? write_temporary(temporary, fill, options.private_file ? 0600 : 0666) : TemporaryWrite{Stage::create, ENAMETOOLONG};
  const auto abandoned = [&] {
    remove_quietly(temporary);
    result.abandoned = true;
    set_message(result, not_replaced, {{"target", path_to_utf8(target)}, {"reason", platform::error_text(ECANCELED)}});
    return result;
  };
  // Without an abandon callback ECANCELED is an ordinary error, and it gets the message of the
  // stage that failed.
  if (written.failed_stage != Stage::none && written.error == ECANCELED && options.abandon) return abandoned();
  if (written.failed_stage != Stage::none) {
    remove_quietly(temporary);
    // Looked up only to word the message: the target has not been touched yet, so what it held is
    // either intact or was never there.
    bool existed = path_exists(target);
    MessageArguments arguments{{"file", path_to_utf8(temporary)},
                      {"reason", platform::error_text(written.error)},
                      {"existed", yes_no(existed)},
                      {"target", path_to_utf8(target)}};
    const MessageTemplate* message = &not_written;
    result.no_room = platform::is_no_room_error(written.error);
    if (written.failed_stage == Stage::create) {
      result.denied = platform::is_denied_error(written.error);
      // Only the not_created template uses denied and folder, so they are added for that stage
      // alone.
      arguments.set("denied", yes_no(result.denied));
      arguments.set("folder", folder.empty() ? std::string(".") : path_to_utf8(folder));
      message = &not_created;
    } else if (written.failed_stage == Stage::flush) {
      message = &not_flushed;
    }
    set_message(result, *message, std::move(arguments));
    return result;
  }

  // The last point where a stop is heeded; the tries and pauses below run to their end without
  // asking again.
  if (options.abandon && options.abandon()) return abandoned();
  // Looked at again just before the move: a pipe made there while the bytes were written is left
  // alone all the same.
  if (std::optional<AtomicWriteResult> refused = refuse_unless_regular(given, target)) {
    remove_quietly(temporary);
    return *refused;
  }
  // Zero or a negative setting still gives one try. The wait doubles after each failure and there
  // is none after the last: four attempts starting at 50 ms wait 50, 100 and 200 ms.
  const int attempts = std::max(1, options.attempts);
  std::int64_t delay_ms = options.first_retry_delay_ms;
  std::string reason;
  for (int attempt = 1; attempt <= attempts; ++attempt) {
    int error = platform::replace_file(temporary, target);
    if (error == 0) {
      result = AtomicWriteResult{};
      result.status = AtomicWriteResult::replaced;
      result.path = target;
      return result;
    }
    reason = platform::error_text(error);
    if (attempt < attempts) {
      std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
      delay_ms *= 2;
    }
  }

  // Without rescue the new bytes are dropped with the temporary, and the caller still has to save
  // them somewhere.
  if (!options.rescue) {
    remove_quietly(temporary);
    set_message(result, not_replaced, {{"target", path_to_utf8(target)}, {"reason", reason}});
    return result;
  }
  const std::string stamp = options.stamp.empty() ? backup_stamp_now() : options.stamp;
  const std::filesystem::path rescue = free_stamped_sibling(target, stamp);
  // The free name was only looked up, so another process may have taken it since; the move then
  // fails instead of overwriting that file.
  if (int error = platform::move_without_replacing(temporary, rescue)) {
    remove_quietly(temporary);
    set_message(result, not_replaced_or_beside,
                {{"target", path_to_utf8(target)},
                 {"reason", reason},
                 {"rescueReason", platform::error_text(error)}});
    return result;
  }
  // The target still has its old contents in this case and path names the copy, so callers need to
  // tell this status from replaced.
  result.status = AtomicWriteResult::written_beside;
  result.path = rescue;
  set_message(result, written_alongside,
              {{"target", path_to_utf8(target)}, {"reason", reason}, {"rescue", path_to_utf8(rescue)}});
  return result;
}

}  // namespace kelvo::files
