#pragma once
// The document family: new, saved and opened documents, their backups, their display units, and
// the browser tree in pages whose cursors are bound to the document and its model revision.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/journal.hpp"
#include "bus/command/arguments.hpp"
#include "bus/command/id_field.hpp"
#include "bus/command/outcome.hpp"
#include "kelvo/json.hpp"

namespace kelvo::doc {
class Document;
}
namespace kelvo::journal {
struct ReplayResult;
}

namespace kelvo::bus {

class Registry;
class Session;
struct DocumentSlot;

// doc.new, doc.save, doc.open, the backups, recent documents, templates, thumbnails and recovery,
// doc.set_units and query.tree.
void register_document_commands(Registry& registry);

// The display units a document is read in; storage is always millimetres.
TextField units_field(std::string description, std::optional<std::string> fallback, bool required);

// Whether the slot holds unsaved work, the caller's or another connection's: a command that would
// put another document in its place keeps it open beside instead, since nothing else holds that work.
bool holds_unsaved_work(const DocumentSlot& slot);
// What a reply says of such a document, which stays open beside the one the caller moves to: its
// id, name and timeline length, and a sentence.
json kept_beside(const DocumentSlot& slot, std::string_view caller);
// Whether a new document the caller makes goes beside the one it is on rather than in its place:
// that one holds unsaved work, or another connection works on it, which the caller never moves
// along. An empty slot is no one's document: the first document made there is what a connection
// that joins sees.
bool stays_beside(const Session& session, const DocumentSlot& slot, std::string_view caller);
// What a reply says of the document that stays beside (kept_beside, or the connection it stays for).
json kept_for(const Session& session, const DocumentSlot& slot, std::string_view caller);

// The records from the last "doc.new" or "doc.open" on; all of them when there is neither.
std::vector<journal::Record> records_since_last_document_start(const std::vector<journal::Record>& records);
// Puts the document first in the recent list, when the session keeps one; the sentence that says
// the list could not be written, else empty.
// files.recentCount as the stores take it: 0 when it is not an integer.
std::int64_t recent_count(const Session& session);
std::string note_recent_document(const Session& session, const std::filesystem::path& document);
// The same note, taken from the session on the command thread and made from a document's road:
// the list's file and how many it keeps.
struct RecentNote {
  std::filesystem::path file;  // empty when the session keeps no list
  std::int64_t count = 0;
  std::string note(const std::filesystem::path& document) const;
};
RecentNote recent_note(const Session& session);
// True when the name is not empty and differed from the document's, which now carries it.
bool rename_document_if_changed(doc::Document& document, const std::string& name);


// The part-metadata record a command names: the component id as sent and its number, or empty and
// none for the document's own; `refusal` when `entity` names no record.
struct MetadataTarget {
  std::string id;
  std::optional<doc::ComponentNumber> owner;
  std::optional<Outcome> refusal;
};
struct Context;
// Any id may be sent; what it names is told apart after.
struct MetadataEntity : AnyKind {
  static Outcome malformed(const std::string& text, bool);
};
using MetadataEntityField = EntityIdField<MetadataEntity>;
MetadataEntityField metadata_entity_field();
MetadataTarget resolve_metadata_entity(const doc::Document& document, const Context& context);
Outcome unknown_component_refusal(const std::string& id);
// The reply's `entity`: the id, or null for the document.
json metadata_entity_json(const std::string& id);

}  // namespace kelvo::bus
