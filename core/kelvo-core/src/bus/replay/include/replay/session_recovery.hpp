#pragma once
// Bringing back every document a crashed session had open from its journal: each one rebuilt in a
// scratch session of its own, in the order of its tabs. A journal line names the document it ran
// in, and the lines that open, copy, save or close one say so; a journal written before lines did
// holds one document, the work after its last new or opened document. A document comes back from
// its newest checkpoint, or from its first line, with every line after: never from the file it was
// saved to, which holds its recipe but not the undo history the lines after the save ran against.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/journal.hpp"
#include "kelvo/json.hpp"
#include "replay/branch_replay.hpp"

namespace kelvo::bus {

class Registry;
class Session;

struct RecoveredDocument {
  std::unique_ptr<Session> scratch;  // the document in its first slot
  std::string recorded_id;           // its id in the crashed session; empty for an older journal
  ReplayCounts counts;
  std::uint64_t commands = 0;  // the lines it was rebuilt from
  // Work the crashed session did that no file holds: anything done since it was last opened or saved.
  bool unsaved = true;
  // Whether it was read-only, its file's lock another's, as the last line of it said; unknown for
  // a journal whose lines do not say.
  std::optional<bool> read_only;
  // What rebuilds it again, as journal lines: the recovering session journals them in place of the
  // recovery. Its own lines name `recorded_id`; the lines of a document it was copied from name
  // that one's recorded id.
  std::vector<journal::Record> lines;
};

// A document open at the crash that could not be brought back.
struct LostDocument {
  std::string recorded_id;
  std::string name;    // as the crashed session last named it; empty when no line did
  std::string reason;  // a sentence, beginning with a small letter
  json reason_payload;  // the message of a replay's refusal when that is the reason; else null
};

struct SessionRecovery {
  std::vector<RecoveredDocument> documents;  // in the order of their tabs
  std::vector<LostDocument> lost;
};

// Whether the journal's lines name the documents they ran in.
bool names_documents(const std::vector<journal::Record>& records);

// Every document open when the journal's last line was written, each as it then stood, undo
// history included. `journal`, the file the lines were read from, is where a checkpoint a line kept
// beside it is read back from when it is wanted.
SessionRecovery recover_documents(const std::vector<journal::Record>& records, const Registry& registry,
                                  const Session& live, const std::filesystem::path& journal = {});

// The one document of a journal that names none: its records replayed in order.
RecoveredDocument recover_unnamed_document(const std::vector<journal::Record>& records, const Registry& registry,
                                           const Session& live);

// The most documents a recovery brings back, and the deepest chain of copies of copies it makes.
inline constexpr std::size_t max_recovered_documents = 256;
inline constexpr int max_copy_depth = 32;

}  // namespace kelvo::bus
