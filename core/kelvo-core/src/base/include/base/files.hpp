#pragma once
// Writing a file in one piece: readers see the old or the new contents, never half of either.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "kelvo/message_record.hpp"

namespace kelvo::files {

struct AtomicWriteOptions {
  std::int32_t attempts = 6;
  std::int64_t first_retry_delay_ms = 20;
  bool rescue = false;   // keep the new contents beside the target when it cannot be replaced
  std::string stamp;     // rescue-name stamp; empty means now
  // Files holding secrets or user data of this session (token, journal): created 0600, with any
  // folder made for them 0700, from the start rather than tightened afterwards.
  bool private_file = false;
  // Asked between the pieces of a write and once more just before the bytes replace the target:
  // true ends the write there, the target as it was and the temporary gone (`abandoned`). Empty
  // for a write that always goes on.
  std::function<bool()> abandon;
};

struct AtomicWriteResult {
  enum Status : std::int32_t { replaced = 0, written_beside = 1, failed = 2 };
  std::int32_t status = failed;
  std::filesystem::path path;
  std::string message;
  bool denied = false;
  // The device had no room for the bytes (full, over quota, past the size this process may write):
  // nothing holds the file, and only room, or another place, lets the write through.
  bool no_room = false;
  std::string message_id;
  std::string message_template;
  MessageArguments arguments;
  // The target is no regular file (a folder, a pipe, a device, a socket, or a link to one), so
  // nothing was written: the caller's mistake, not the system's.
  bool not_a_file = false;
  // Ended by AtomicWriteOptions::abandon: nothing was written.
  bool abandoned = false;
};

// Where a write of a path puts its bytes. A regular file, or nothing yet, is replaced where it
// lies; a link is written through to the file it names, which keeps the link a link (and creates
// that file when the link names nothing yet). Anything else - a folder, a pipe, a device, a
// socket, or a link to one - is refused: a rename over it would put a plain file in place of
// what other programs use there. Judged by what lies at the path now; a swap after the look is
// the swapper's.
struct WriteTarget {
  std::filesystem::path path;                // the file the bytes go to
  std::optional<AtomicWriteResult> refusal;  // failed, `not_a_file` set, when the path takes no write
};
WriteTarget resolve_write_target(const std::filesystem::path& target);

// The temporary is "<target's name>.kelvo-tmp-<pid>-<n>" beside it, the name cut short where the
// whole would pass the system's limit on one name, so that every name a file may have can be
// written. Before it writes, it removes the temporaries beside the target that a process killed in
// the middle of a write left there for good: "<target's name>.<anything>.kelvo-tmp-<pid>[-<n>]" regular files
// whose process is gone, whose lock (which every writer holds while it writes) nobody holds, and
// which nothing has written for ten seconds (a writer on another machine sharing the folder cannot
// be asked whether it still runs, and not every share passes locks on).
// The target is resolved first (`resolve_write_target`): the temporary lies beside the file the
// bytes go to, and the result's path names that file.
AtomicWriteResult atomic_write(const std::filesystem::path& target, std::string_view data,
                               const AtomicWriteOptions& options = {});

// The same for contents too large to hold in memory (the copy of another file): `fill` writes them
// to the temporary's descriptor and returns 0 or an errno value.
using FillTemporary = std::function<int(int fd)>;
AtomicWriteResult atomic_write_with(const std::filesystem::path& target, const FillTemporary& fill,
                                    const AtomicWriteOptions& options = {});

// The removal `atomic_write` makes first, for a writer that may refuse before it writes.
void clear_dead_temporaries(const std::filesystem::path& target);

// Where this process keeps a note of each temporary `atomic_write` is about to make (but for
// private files), before it makes it, so that a later process can find what a kill left without
// searching any folder. Set once at start-up; an empty function stops the notes.
void note_temporaries_with(std::function<void(const std::filesystem::path& temporary)> note);
// The same note, for a writer of its own temporary sibling.
void note_temporary(const std::filesystem::path& temporary);

// Removes `temporary` when it is one a process `pid`, now ended, made and left there: its name
// carries that process id, it is a plain file and nobody holds its lock. The caller knows the
// process wrote it on this machine (the ended session's own note says so), so no quiet time is
// waited for. True when it was removed.
bool clear_temporary_of_ended(const std::filesystem::path& temporary, std::int64_t pid);

// The same folder and extension, the stem followed by " (saved <stamp>)", with "-<copy>" after the
// stamp from copy 2 on.
std::filesystem::path stamped_sibling_path(const std::filesystem::path& target, const std::string& stamp, int copy);
// The first of copies 1 to 99 at which nothing exists; the 99th when all are taken.
std::filesystem::path free_stamped_sibling(const std::filesystem::path& target, const std::string& stamp);

// "<target>.kelvo-tmp-<pid>-<n>": the marker every temporary sibling carries.
inline constexpr std::string_view temporary_marker = ".kelvo-tmp-";

}  // namespace kelvo::files
