#pragma once
// The crash-recovery journal: one file per session, one line per model-changing command, flushed
// as soon as the command has succeeded.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/build_info.hpp"
#include "base/document_lock.hpp"
#include "base/platform.hpp"
#include "base/recording_claim.hpp"
#include "kelvo/json.hpp"

namespace kelvo::journal {

// The documents a journal line ran among. A session may hold several at once, and a journal of
// one interleaves their commands: each line says which one it belongs to, and the lines that open,
// copy, save or close one say so, so that each can be rebuilt apart.
struct Placement {
  // The document the caller was on when the command ended (the one it opened or copied, for a
  // command that opened or copied one); empty when the caller's tab holds none.
  std::string document;
  // The open documents in tab order, on a line whose command changed them.
  std::optional<std::vector<std::string>> tabs;
  // The document this line's one was copied from, on the line that copied it.
  std::string copyOf;
  // The file the document was saved to, and the name it kept, on the line that saved it.
  std::string savedAs;
  std::string name;
  // On the line that opened a document file: the file as it was read, so that a recovery opens what
  // was opened then, whatever a later save wrote over it. Null on every other line.
  json opened;
  // On a line that holds no command: the document as it then stood, with its history, from which a
  // recovery starts rather than from the document's first line (bus/replay checkpoint.hpp).
  json checkpoint;
  // The marks the caller's document had once the command was answered: read-only (its file's lock
  // is another tab's or another program's) and holding unsaved work. A recovery gives them back
  // as the last line of the document left them. Unset on lines that predate them and on checkpoints.
  std::optional<bool> readOnly;
  std::optional<bool> unsaved;
  // On the first line of those that bring back a crashed session's documents: the recording they
  // came from and those it had brought back in turn, all of which this journal supersedes from then on.
  std::vector<std::string> recovered;

  bool empty() const { return document.empty() && !tabs && copyOf.empty() && savedAs.empty(); }
  bool operator==(const Placement&) const = default;
};

// A record's digest of its large texts, or none when the record came from where nobody read them
// (a file, a line). Neither lines nor files hold it, and it never makes two records differ: it
// stands for arguments the records compare by themselves.
struct TextsDigest {
  std::string text;

  bool operator==(const TextsDigest&) const { return true; }
};

// One recorded command; the journal, the document timeline and the document file share it.
struct Record {
  std::uint64_t seq = 0;
  std::string at;
  std::string clientId;
  std::string command;
  json args = json::object();
  std::uint64_t revision = 0;
  std::uint64_t feature = 0;
  std::vector<std::uint64_t> bodies;
  // The first number it took of each numbered kind but bodies and features, by id prefix ("sk",
  // "dw", "oc" ...): a rebuild leaves out the records of steps a new step discarded, and the ids the
  // records after them name must still be the ones they were given.
  std::map<std::string, std::uint64_t> numbers;
  std::map<std::string, std::string> refs;
  bool fromFile = false;
  json stamp;  // null, or {"at", "authorKind", "authorName"}
  // The replay number of the undo step the record made or joined; 0 for none, or not known yet. A
  // replay asks for it again, so that every rebuild, and a document opened from its file, makes
  // each step under the number it had, whatever order a reorder or a rollback left the records in.
  // An undo or a redo makes no step: its number is the step's it took back or applied again, which
  // a replay crosses only when it stands there (a record refused before it made no step, and an
  // undo that took back the step below instead would shift every move after it). Document files
  // carry it; journal lines do not.
  std::uint64_t replayNumber = 0;
  // Where a journal line ran among the open documents, so that a recovery brings back each one
  // open at a crash; journal lines alone carry it.
  Placement place;
  // The content digests of the large texts the arguments carry (an import's file as base64), made
  // once by the work that read those bytes: what tells records apart without reading them again.
  TextsDigest textsDigest;

  bool operator==(const Record&) const = default;
};

// A line that holds a document's checkpoint rather than a command.
inline bool is_checkpoint(const Record& record) {
  return record.command.empty() && record.place.checkpoint.is_object();
}

// The one member of a line that names a temporary file (`Writer::note_temporary`).
inline constexpr const char* temporary_key = "temporary";

struct Options {
  std::filesystem::path dir;
  std::string fileName;
  std::string coreVersion;
  std::int64_t pid = 0;
};

// A header with "chained": true says that every line of a record says where it stands in its
// recording: its "seq" one past the line before, and its "follows" the `line_digest` of that line
// (the header's, for the first). A reader then tells a line removed, given twice, moved, changed or
// taken from another recording from one that follows. It reads the same of the first line of a
// record, so a header changed or lost turns no check off.
inline constexpr const char* chained_key = "chained";
// 16 hexadecimal digits telling one line's text (without its LF) from another's.
std::string line_digest(std::string_view line);

bool enabled(const EnvSnapshot& env);
// The fewest lines of one document between two checkpoints of it: KELVO_JOURNAL_CHECKPOINT_LINES
// when it is a whole number from 1 to a million, else the default.
inline constexpr std::uint64_t default_checkpoint_lines = 64;
std::uint64_t checkpoint_lines(const EnvSnapshot& env);
std::filesystem::path folder(const EnvSnapshot& env);
std::string session_file_name(const std::string& stamp, std::int64_t pid);
std::string header_line(const std::string& started_at, const std::string& core_version, std::int64_t pid);
std::string record_line(const Record& record);
// The object `record_line` writes.
json record_json(const Record& record);
void write_extras(json& object, const Record& record);
// A record as an entry of a document file's operations: args, clientId, command, feature and
// replayNumber when not 0, and the extras.
json operation_to_json(const Record& record);
std::string ascii_lower(std::string text);

// What a line holds past these sizes is kept beside the journal, in files named by their content's
// digest, so that every line stays far below what a reader takes whole: a text of at least
// `kept_apart_text` bytes (a file's bytes as base64), then, while the line is still longer than
// `kept_apart_line`, its opened file, its checkpoint and its arguments as whole values. In the line a
// marker {"keptApart": digest, "bytes": n} stands in its place ("json": true for a whole value).
// A text goes beside once, whatever names it later: every checkpoint of a document holds its
// recipe, and a file imported into it would otherwise be written again in each.
inline constexpr std::size_t kept_apart_text = std::size_t(4) << 10;
inline constexpr std::size_t kept_apart_line = std::size_t(8) << 20;
// A checkpoint's arrays longer than this (its recipe, its history) go beside it in pieces of this
// many elements, each under its digest, and the checkpoint names the pieces ({"keptApartPieces":
// [marker, ...]}): the next checkpoint of a document whose recipe has only grown names the same
// pieces but the last, and writes only what changed.
inline constexpr std::size_t kept_apart_piece = 64;
// The largest file kept apart a reader takes back.
inline constexpr std::size_t max_kept_apart_bytes = std::size_t(1) << 30;
// The folder beside a journal that holds what it kept apart.
std::filesystem::path kept_apart_folder(const std::filesystem::path& journal);
// 32 hexadecimal digits telling contents apart: two 64-bit hashes of the bytes and their length.
// Not for secrets: it names a file, and a reader checks what it reads against it.
std::string content_digest(std::string_view bytes);
// Removes a journal's file of what it kept apart; the journal itself is the caller's.
void remove_kept_apart(const std::filesystem::path& journal);
// The digests of the texts of `value` a line keeps apart, in order, each followed by a space:
// empty when it holds none.
std::string kept_apart_texts_digest(const json& value);

// What became of the lines one call handed the writer.
struct Appended {
  // Why none of them is in the journal, worded to follow "the journal could not be written: "; empty
  // when every one was written whole. A batch goes in whole or not at all: the journal then ends
  // at its last whole line again, and nothing it kept beside for the batch stays.
  std::string failure;
  enum class Cause : std::uint8_t {
    none,
    // The file system took the bytes no further (a full disk, a quota, a folder that cannot be made).
    not_written,
    // A line would be longer than a reader takes.
    too_long,
    // A line brings back a recording another running core claimed meanwhile (`claim` names it).
    claimed,
  };
  Cause cause = Cause::none;
  LockFileInfo claim;
  std::string recording;
  // The batch held checkpoints alone: they only spare a recovery a replay, so their failures make a
  // spell of their own, apart from the lines of commands.
  bool checkpoints = false;
  // Not the lines failed but what they keep beside the journal (an import's bytes, a file opened):
  // changes that keep nothing there are still taken meanwhile.
  bool kept_beside = false;
  // This failure to write is the first of its spell, or these lines the first written whole after
  // one: the two moments a core tells whoever watches it. Lines that fail while only what lines keep
  // beside failed begin a spell of their own.
  bool failing_began = false;
  bool failing_ended = false;
};

class Writer {
public:
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;
  ~Writer();

  // Numbers the records on from the last line written and writes them, with what they keep beside
  // the journal; a line the reader would not take whole is never written. The recordings the lines
  // bring back are claimed before they are written, for the writer's life: lines that bring back
  // a recording another running core holds are not written.
  Appended append(std::span<const Record> records);
  Appended append(const Record& record) { return append(std::span<const Record>(&record, 1)); }
  // Keeps the texts of `value` a line would keep apart (kept_apart_text) beside the journal now,
  // each with its marker in its place, on any thread: the work that made the value does this, so
  // that the line which later holds it writes none of those bytes. What is kept so stays for the
  // journal's life. The cause when a text could not be written, `value` then as it was; a writer
  // without a file keeps nothing and leaves `value` alone.
  std::string keep_texts_ahead(json& value);
  // A line that names a temporary file this process is about to write, not a command: a later
  // core clears it when this session ends without removing it. A reader lists these apart. One
  // that cannot be written is cut back and left out: the file is then only not cleared after a crash.
  void note_temporary(const std::filesystem::path& temporary);
  std::uint64_t recorded_count() const;
  // The bytes written into the journal and beside it so far, superseded checkpoints included: what
  // the session cost the disk, against what its recording keeps.
  std::uint64_t bytes_written() const;
  std::string failure() const;
  std::filesystem::path path() const;
  // Closes and deletes the file, and the recordings its lines brought back (see Placement::recovered),
  // whose work it held: effective once.
  void discard();
  // Flushes and destroys the writer; the file stays for recovery.
  static void close(std::unique_ptr<Writer> writer);

private:
  friend std::unique_ptr<Writer> open(const Options& options);
  Writer() = default;
  // Writes the bytes beside the journal, once per digest, and makes `marker` name them; the cause
  // when they could not be written, nothing of them then left beside.
  std::string keep_apart(std::string_view bytes, json& marker, bool whole);
  std::string keep_texts_apart(json& value);
  // Keeps the long arrays of a checkpoint apart in pieces (`kept_apart_piece`), noting the pieces'
  // digests in `pieces`.
  std::string keep_pieces_apart(json& value, std::vector<std::string>& pieces);
  // The bytes at the end of the whole lines, or the cause they could not go there; cut back on failure.
  std::string write_whole(std::string_view bytes);
  // After a checkpoint of `document` under `digest` is whole: the one it supersedes goes, unless a
  // copy made since may still be rebuilt from it.
  void supersede_checkpoint(const std::string& document, const std::string& digest,
                            const std::vector<std::string>& pieces);
  // A kept file of a checkpoint no longer wanted goes, and the pieces no kept checkpoint names.
  void remove_checkpoint(const std::string& digest);
  void forget_kept_since(std::size_t written_before);

  std::filesystem::path folder_;
  std::string file_name_;
  std::string core_version_;
  std::int64_t pid_ = 0;
  std::filesystem::path path_;
  // Held with an exclusive flock for the writer's whole life: other processes can tell that the
  // journal belongs to a running core.
  platform::File file_;
  // The length of the whole lines: where the next goes, and where a failed write is cut back to.
  std::uint64_t end_ = 0;
  // A failed write could not be cut back: the next write cuts it back first.
  bool torn_ = false;
  // The line the next follows (`line_digest`): the last whole one, or the header.
  std::string last_line_digest_;
  // Spells of failed writes, of command lines and of checkpoints apart.
  bool failing_ = false;
  bool kept_failing_ = false;
  bool checkpoints_failing_ = false;
  std::uint64_t bytes_written_ = 0;
  std::uint64_t count_ = 0;
  std::string failure_;
  // Digests already written beside the journal: a checkpoint holds again what an import kept apart.
  std::set<std::string> kept_apart_;
  // The digests this batch wrote first, in order: a batch that fails takes them away again.
  std::vector<std::string> kept_in_batch_;
  // Digests a command line names, which stay for the journal's life.
  std::set<std::string> named_by_commands_;
  // Each document's newest checkpoint, how many documents' newest each digest is, and the
  // checkpoints a copy was made after, which a recovery of the copy rebuilds its source from.
  std::map<std::string, std::string, std::less<>> newest_checkpoint_;
  std::map<std::string, int, std::less<>> checkpoint_holders_;
  std::set<std::string, std::less<>> copied_from_;
  // The pieces each kept checkpoint names, and how many kept checkpoints name each piece.
  std::map<std::string, std::vector<std::string>, std::less<>> checkpoint_pieces_;
  std::map<std::string, int, std::less<>> piece_holders_;
  // The recordings the journal's lines brought back, each claimed for the writer's life: no other
  // core recovers it again meanwhile.
  std::vector<std::filesystem::path> recovered_;
  std::vector<ClaimShare> claims_;
  bool discarded_ = false;
  mutable std::mutex mutex_;
};

// Never fails: a problem is kept in the writer's failure text.
std::unique_ptr<Writer> open(const Options& options);

}  // namespace kelvo::journal
