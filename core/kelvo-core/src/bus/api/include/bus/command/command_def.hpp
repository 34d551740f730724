#pragma once
// Everything the core knows of one command, declared in the file that defines it: its name, summary,
// argument schema, read-only flag and handler, and the traits that decide how the bus, the journal
// and the replays treat it. Nothing elsewhere keeps lists of command names.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bus/command/outcome.hpp"
#include "kelvo/json.hpp"

namespace kelvo::bus {

namespace schema {
class CompiledSchema;
}

struct Context;
class Registry;
using Handler = std::function<Outcome(Context&)>;

// What a command is to the models. Every command declares one; the registry refuses a command that
// does not, because each default would be wrong for most commands.
enum class CommandClass : std::uint8_t {
  undeclared = 0,
  // Outside the model-changing namespaces: never journaled, recorded or held by an AI pause.
  other = 1,
  // Changes models and is journaled and held while AI control is paused, but is no operation of a
  // document: files, branches and edits of the timeline itself.
  journaled = 2,
  // An operation of the document: journaled, and recorded in the document's timeline, so its
  // numeric arguments may be expressions over the document's parameters.
  recorded = 3,
};

// The body representations a command accepts besides exact solids ("brep"), which every command
// accepts. `any` also takes representations this core has never heard of, and skips the check.
enum class Representations : std::uint8_t { exact = 0, mesh = 1, subdiv = 2, field = 4, any = 0xff };

constexpr Representations operator|(Representations a, Representations b) {
  return static_cast<Representations>(static_cast<std::uint8_t>(a) | static_cast<std::uint8_t>(b));
}

// How a replay treats the element ids a record names.
enum class ReplayReferences : std::uint8_t {
  // Re-resolved through their reference keys; a key the model no longer makes refuses the record.
  strict = 0,
  // Re-resolved where the model still makes them; the others reach the handler as unresolved.
  lenient = 1,
  // Left as recorded: the record's keys belong to arguments it carries for another command.
  kept = 2,
};

// An outside file a recorded call reads: the bytes of a STEP or an IGES file it imports, healed as
// it heals them, or a document whose recipe it replays, sent as content or linked at a path.
struct FileReadAhead {
  std::string_view format;  // "STEP", "IGES" or "document"
  const json* content = nullptr;  // the bytes as recorded, base64
  const json* path = nullptr;     // a linked document's file, where no content was recorded
  bool heal = false;
  double heal_tolerance = 0.0;  // with heal

  // A document the call replays: its content, or the file it links to.
  static FileReadAhead document(const json* content, const json* path, bool link) {
    return {"document", content, link ? path : nullptr};
  }
};

// Where a call answered live runs; a replay, a recovery and an in-process caller run every handler
// at once, making the same bytes. Every command that reads or changes a document's geometry runs on
// its document's road, whatever its size; the command thread routes, answers what touches no
// geometry and puts in what the roads made. What stays on the command thread is this one list,
// each kind for its reason, and a command is on it only when it touches no kernel or mesh work.
enum class Road : std::uint8_t {
  // The caller's document's own road, beside the command thread (pending_work.hpp): the handler
  // runs whole on a worker over a copy of the caller's slot, while the command thread answers every
  // other client and the caller's later commands wait their turn; what it made is put in on the
  // command thread, recorded and journaled as the same command answered at once would be.
  document = 0,
  // A road of its own, which the handler chooses and hands its work to at once: the reading and
  // replay of a file beside the command thread (doc.open, doc.recover), and the writing of one
  // (doc.save), whose rest moves what they made into the tabs only the command thread holds; a
  // render provider asked for a picture.
  own = 1,
  // Stays on the command thread, at once:
  // - the core itself, its connections, settings, catalogues and stores: no document holds them;
  session = 2,
  // - which documents are open and where each client stands, their names, folders and file locks:
  //   the slots themselves, never the models in them;
  tabs = 3,
  // - what a client selects and sees (selection, camera, visibility, colours): the slot's view;
  view = 4,
  // - the recipe, the history, the parameters and the records of a document read, or set without
  //   rebuilding anything from them: words and numbers the document keeps, no geometry.
  records = 5,
};

// The command stays on the command thread: one of the kinds on the list above.
constexpr bool stays_on_command_thread(Road road) { return road >= Road::session; }

struct CommandDef {
  std::string name;     // namespace, dot, verb: "doc.new"
  std::string summary;  // what query.commands shows people and AI clients
  json schema;          // of the `args` object
  bool readOnly = false;
  Handler handler;

  CommandClass command_class = CommandClass::undeclared;
  // Acts on the caller's open document. Without one the registry answers NO_DOCUMENT and the
  // handler never runs, so the handler, and what it calls, may take the document as given.
  bool needs_document = false;
  Representations representations = Representations::exact;
  // A journaled command a replay may run again; false for the ones that write files or recover
  // other journals, which are no model operations.
  bool replayable = true;
  // The selection setter: the selection it sets is not pruned after it.
  bool sets_selection = false;
  ReplayReferences replay_references = ReplayReferences::strict;
  // Derives sketch curves from others: replayed from a record without an entity number, it must
  // hand out none.
  bool derives_curves = false;
  // Moves through the undo history (undo, redo, going to a step): a replay notes no step of its own
  // for it.
  bool moves_through_history = false;
  // Opens a copy of the caller's document in a new tab and moves the caller there: the journal
  // notes what it copied, and a recovery makes the copy again from that document as it then stood.
  bool copies_document = false;
  // Takes tabs away (doc.close): a run that fails brings the others back as they stood, so this
  // one's run keeps a copy of every other tab first. No other command takes one away, and none
  // copies them, whatever number are open.
  bool closes_tabs = false;
  // Puts a new document into a tab (a new one, a file opened, a recording recovered), never in place
  // of one that another connection's work beside the command thread holds: that one its handler
  // keeps open beside, as another connection's unsaved work. No such work refuses it, so a
  // connection can always start, open or recover a document of its own wherever it stands.
  bool keeps_held_documents = false;
  // Builds a document of its own, from a file, a recording or a copy of the caller's: its work
  // beside the command thread keeps none of the caller's documents from others' changes (what it
  // read of one it took as it stood), and the states its replay read and kept start the road of the
  // document it made (document_road.hpp).
  bool builds_document = false;
  // Writes who sent it into the model, beyond the author of its undo step (an intent note names its
  // author): a state a replay kept of its record serves only a replay of it by the same client.
  bool names_its_author = false;
  // Its handler does otherwise answered live than replayed (it measures, refolds or rebuilds only
  // live, or tolerates on a replay what it refuses live): the slot its live run leaves never stands
  // as the state a replay of its record keeps (replay/live_states.hpp).
  bool differs_when_replayed = false;
  // What a recorded call reads from outside, read from its arguments by the command's own fields;
  // none for a command that reads nothing, or a call that reads nothing. A replay that reads
  // outside files ahead of itself finds them by this.
  std::function<std::optional<FileReadAhead>(const json& args)> reads_ahead;
  // Argument members whose values are secrets, at whatever depth; they never reach a log or the
  // journal. Some member names are secret in every command (see redaction.hpp).
  std::vector<std::string> secret_members;
  // For a command made from other commands' registered definitions (one that copies another's
  // schema): run by Registry::finish_registration once every command is registered, it completes
  // this definition's schema and handler, and only then is the command added. It throws
  // std::logic_error when a definition it reads is not registered.
  std::function<void(CommandDef& command, const Registry& registry)> after_registration;
  // Where a call answered live runs (Road, above): its document's road unless declared otherwise.
  Road road = Road::document;

  // The schema read once, by the registry when it adds the command: what the arguments of each
  // call are filled in and checked with. A command made outside a registry has none, and is
  // checked against `schema` itself.
  std::shared_ptr<const schema::CompiledSchema> compiled_schema;
  // The same for a record a replay runs again: a file's bytes the core kept in place of a path it
  // read (an import) may hold more than a frame carries, up to what a document keeps
  // (kMostKeptFileCharacters). None when no member takes a file's bytes: compiled_schema holds.
  std::shared_ptr<const schema::CompiledSchema> compiled_record_schema;
};

}  // namespace kelvo::bus

// The family registration files list their commands with these, inside namespace kelvo::bus: each
// list entry names a function `CommandDef <entry>()` defined in the file of that name.
#define KELVO_DECLARE_COMMAND(define) CommandDef define();
#define KELVO_LIST_COMMAND(define) &define,
