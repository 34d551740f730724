// doc.new: a new empty document, in place of the one the caller is on or beside it.
#include <cstdint>

#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/connection.hpp"
#include "bus/command/context.hpp"
#include "bus/session/outside_read.hpp"
#include "bus/session/session.hpp"
#include "bus/session/session_work.hpp"
#include "document_commands.hpp"

namespace kelvo::bus {
namespace doc_new_detail {

struct DocNewArguments {
  TextField name{"name", "Document name.", {.fallback = "Untitled"}};
  TextField units = units_field("Display units. Storage is always millimetres.", "mm", false);
  BoolField keep_current{
      "keepCurrent",
      "Leave the document you are on open and move this connection to the new one, rather than replacing it - the "
      "only way to have two documents open at once. Other connections stay where they are. Ignored when nothing is "
      "open yet, because there is nothing to keep, so a client may send it on every call. Never part of a recipe: a "
      ".kelvo records this call without it.",
      false};
};

// Replaces the document the caller is on, or with keepCurrent opens a new slot beside it and
// moves only the caller there. Unsaved work is never discarded, nor a document another
// connection's work is changing or another connection is on: such a document is kept open beside
// the new one, as keepCurrent would, and the reply says so. A replay always replaces: it rebuilds
// one document.
Outcome new_document(Context& context) {
  const DocNewArguments& arguments = argument_fields<DocNewArguments>();
  Session& session = *context.session;
  const json& args = context.args;
  const std::string& caller = context.connection->client_id();
  DocumentSlot* slot = &context.document_slot();
  json replaced = nullptr;
  json kept = nullptr;
  if (!context.replay && !arguments.keep_current.read(args) && stays_beside(session, *slot, caller)) {
    kept = kept_for(session, *slot, caller);
  }
  if ((arguments.keep_current.read(args) || !kept.is_null()) && slot->document && !context.replay) {
    slot = &session.add_slot_for(caller);
  } else if (slot->document) {
    session.add_mesh_cache_totals(*slot->document);
    replaced = {{"documentId", slot->document->id()},
                {"name", slot->document->name()},
                {"operations", slot->timeline.size()}};
  }
  slot->put_document(doc::Document(arguments.name.read(args), arguments.units.read(args)));
  // The caller stays on what it made, wherever the first slot not held goes later.
  if (!context.replay) session.move_to(caller, static_cast<std::size_t>(slot - session.documents.data()));
  const doc::Document& document = *slot->document;

  Outcome outcome = Outcome::success(
      {{"documentId", document.id()},
       {"name", document.name()},
       {"units", document.units()},
       {"replaced", std::move(replaced)}},
      {Event{"document.changed", {{"documentId", document.id()}}}, Event{"document.list_changed", json::object()}});
  if (!kept.is_null()) outcome.result["kept"] = std::move(kept);
  json recorded = args;
  recorded.erase(arguments.keep_current.name());
  outcome.recordedArgs = std::move(recorded);
  return outcome;
}

}  // namespace doc_new_detail

CommandDef doc_new() {
  using namespace doc_new_detail;
  const DocNewArguments& arguments = argument_fields<DocNewArguments>();
  return {
      .name = "doc.new",
      .summary = "Create a new empty document and make it current. Without keepCurrent it replaces the document this "
                 "connection is on - the reply's `replaced` names it - unless that document holds unsaved work (this "
                 "connection's or another's), which is never thrown away, or another connection is on it, which "
                 "stays where it is: either way it stays open beside the new one, and the reply's `kept` names it. "
                 "Pass keepCurrent: true to keep the current document open beside in any case.",
      .schema = object_schema({arguments.name, arguments.units, arguments.keep_current}),
      .handler = new_document,
      .command_class = CommandClass::recorded,
      .keeps_held_documents = true,
      .road = Road::tabs,
  };
}

}  // namespace kelvo::bus
