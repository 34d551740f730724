#pragma once
// The reading side of the command journal: listing the journal files of a folder, telling whether
// a running core still owns one, and reading one back into records.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/journal.hpp"
#include "kelvo/json.hpp"
#include "kelvo/reason.hpp"

namespace kelvo::journal {

struct JournalFile {
  std::vector<Record> records;
  std::int32_t version = 0;
  std::string startedAt;
  Reason failure;  // empty when the file was read
  // A line was left out: a last line a crash cut short, which passes quietly, or every line from
  // one that could not be read on (`stopped`).
  bool truncated = false;
  std::uint64_t pid = 0;
  // The temporary files the session noted it was about to write, in order, at most
  // `max_noted_temporaries` of them.
  std::vector<std::filesystem::path> temporaries;
  // The recordings the session's lines brought back (Placement::recovered), in order, those of lines
  // after a stop included.
  std::vector<std::filesystem::path> recovered;
  // The first line after the header that could not be read, but for a torn last line: not JSON,
  // no record, past what a line may hold, or a command line whose kept bytes could not be read
  // back; and, in a recording whose lines say where they stand (`chained_key`), one that does not
  // stand where it is (a line removed, blank, given twice or moved before it), or one the next line
  // says was changed (it does not follow it: this one was changed, or the next is another
  // recording's). Nothing from it on is read, since the lines after it ran on what it did: a
  // recovery brings back what stood before it and names it. A line is taken only once the next
  // one proves it, or it is the last whole line, which nothing after it can prove: one changed
  // there reads as written, as a last line removed reads as a crash. An older recording's lines
  // say nothing of where they stand, and a writer as first specified numbered lines it could not
  // write: its blank lines and gaps pass as they always did.
  struct Stop {
    std::uint64_t seq = 0;  // as the line gives it where legible, else one past the line before
    std::string command;    // as the line names it where legible; empty when not
    std::string document;
    std::string reason;
    std::uint64_t steps_after = 0;  // the lines after it that are no checkpoint nor note
  };
  std::optional<Stop> stopped;
  // Why the header cannot be trusted: missing, not JSON, changed so that it names no journal, or
  // changed so that the first line does not follow it; empty when sound. The lines of a chained
  // recording are read without it, each proved by the next (`truncated` is set); an older
  // recording's cannot be, and fails to read as one without a header always did.
  std::string header_fault;
  // Of a listing (list_recording): the lines that hold a command, and those that hold a checkpoint,
  // up to the first line it cannot read.
  std::uint64_t commands = 0;
  std::uint64_t checkpoints = 0;
};

inline constexpr std::size_t max_noted_temporaries = 100000;

// A record line holds one command's arguments, and a frame is at most 32 MiB; anything longer is
// damage, never held in memory whole (and never written).
inline constexpr std::size_t max_line_bytes = std::size_t(64) << 20;

// The ".jsonl" files directly in the folder, oldest first (their names begin with a UTC stamp).
// A missing folder gives none; an error while walking it is thrown as a filesystem error.
std::vector<std::filesystem::path> list_journals(const std::filesystem::path& folder);

// Whether a running core still writes the file: its writer holds a lock for its whole life.
bool file_in_use(const std::filesystem::path& path);

// Never throws for a missing or malformed file: the problem is in `failure`. With `kept_apart`
// false, what the lines kept beside the journal stays out (their markers stay in): enough to count them.
JournalFile read(const std::filesystem::path& path, bool kept_apart = true);

// Puts back into `value` what a line of the journal at `journal` kept beside it: a reader leaves a
// checkpoint's there until it is wanted. Empty on success; otherwise why it could not.
std::string take_back_kept_apart(json& value, const std::filesystem::path& journal);

// The header's process id, the temporaries the session noted and the recordings it brought back,
// read without parsing its other records: what a core starting up clears after a session that
// ended without a clean shutdown, and what a recovery asks of the other recordings.
JournalFile read_noted_temporaries(const std::filesystem::path& path);

// What a list of recordings shows of one, read without building its records: the header, the
// recordings it brought back, whether a line was left out, and how many lines hold a command up to
// the first it cannot read, each told by its shape (`commands`). `records` stays empty.
JournalFile list_recording(const std::filesystem::path& path);

// The record of a journal line as `record_json` writes it, marked as read from a file; none for a
// value that is not an object with a non-empty text command or a document's checkpoint.
std::optional<Record> line_record(const json& line);

// The twin of `write_extras`: "bodies", "refs" and "stamp" of a record line or document operation.
void read_extras(const json& object, Record& record);

// The record of a document file's operation entry, numbered `seq` and marked as read from a file;
// none for a value that is not an object with a non-empty text command.
std::optional<Record> operation_from_json(const json& value, std::uint64_t seq);

// The (old, new) name pairs of the parameter renames among the records, in order.
std::vector<std::pair<std::string, std::string>> parameter_renames(const std::vector<Record>& records);
std::vector<std::pair<std::string, std::string>> parameter_renames(const std::vector<const Record*>& records);

bool is_link_record(const Record& record);
// The linked file's path text of a link record; empty for any other.
std::string record_link_path(const Record& record);
// A copy of the records with relative link paths resolved against the document file's folder.
std::vector<Record> resolve_recipe_paths(const std::vector<Record>& records,
                                         const std::filesystem::path& document_file);

// The client id under which a record read from a file is replayed.
std::string file_client_id(std::string_view client_id);
// Whether a step's client id is one `file_client_id` gave: the step came from a file.
bool is_file_client_id(std::string_view client_id);

}  // namespace kelvo::journal
