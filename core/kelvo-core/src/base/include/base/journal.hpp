#pragma once
// The crash-recovery journal: one file per session, one line per model-changing command, flushed
// as soon as the command has succeeded.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/build_info.hpp"
#include "base/platform.hpp"
#include "kelvo/json.hpp"

namespace kelvo::journal {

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

  bool operator==(const Record&) const = default;
};

struct Options {
  std::filesystem::path dir;
  std::string fileName;
  std::string coreVersion;
  std::int64_t pid = 0;
};

bool enabled(const EnvSnapshot& env);
std::filesystem::path folder(const EnvSnapshot& env);
std::string session_file_name(const std::string& stamp, std::int64_t pid);
std::string header_line(const std::string& started_at, const std::string& core_version, std::int64_t pid);
std::string record_line(const Record& record);
void write_extras(json& object, const Record& record);
// A record as an entry of a document file's operations: args, clientId, command, feature and
// replayNumber when not 0, and the extras.
json operation_to_json(const Record& record);
std::string ascii_lower(std::string text);

class Writer {
public:
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;
  ~Writer();

  void append(Record record);
  std::uint64_t recorded_count() const;
  std::string failure() const;
  std::filesystem::path path() const;
  // Closes and deletes the file; effective once.
  void discard();
  // Flushes and destroys the writer; the file stays for recovery.
  static void close(std::unique_ptr<Writer> writer);

private:
  friend std::unique_ptr<Writer> open(const Options& options);
  Writer() = default;

  std::filesystem::path folder_;
  std::string file_name_;
  std::string core_version_;
  std::int64_t pid_ = 0;
  std::filesystem::path path_;
  // Held with an exclusive flock for the writer's whole life: other processes can tell that the
  // journal belongs to a running core.
  platform::File file_;
  std::uint64_t count_ = 0;
  std::string failure_;
  bool discarded_ = false;
  mutable std::mutex mutex_;
};

// Never fails: a problem is kept in the writer's failure text.
std::unique_ptr<Writer> open(const Options& options);

}  // namespace kelvo::journal
