// core.switch_document: moves this connection, and only it, to another open document.
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/connection.hpp"
#include "bus/command/context.hpp"
#include "bus/session/session.hpp"
#include "bus/session/session_work.hpp"
#include "tabs_commands.hpp"

namespace kelvo::bus {
namespace core_switch_document_detail {

// Being required, the argument is read without a fallback in the handler.
struct SwitchDocumentArguments {
  TextField document{"document",
                     "The doc: ID of an open document, as reported by query.documents. A document that is not open is "
                     "refused rather than opened - use doc.open for a file.",
                     {.required = true}};
};

// Checks come before the move: first that the id names a slot this connection can see, then that
// no file read of its own is pending. A refusal leaves the connection where it was.
Outcome switch_document(Context& context) {
  const std::string id = argument_fields<SwitchDocumentArguments>().document.read(context.args);
  Session& session = *context.session;
  const std::optional<std::size_t> found = find_visible_slot(session, *context.connection, id);
  // An id that is not open and one this connection may not see get the same answer.
  if (!found) return refuse_not_open_document(id, true);
  const DocumentSlot& current = context.document_slot();
  // Also true when the current slot holds no document, so a connection on an empty slot can move
  // to any visible one.
  const bool moved = !(current.document && current.document->id() == id);
  // A file this connection is reading goes into the document it is on: it stays there until then.
  if (const OutsideRead* reading = session.work().outside_read_by(context.connection->client_id()); moved && reading) {
    // Refused just for a real move; naming the document already in use succeeds even while a read
    // is under way.
    return Outcome::failure(own_read_pending(*reading, "core.switch_document"));
  }
  if (moved) session.move_to(context.connection->client_id(), *found);
  // Read through the found index and not the current slot, which gives the same document whether
  // or not a move took place. It relies on find_visible_slot returning slots that hold a document.
  const doc::Document& document = *session.documents[*found].document;
  std::vector<Event> events;
  // Without a move the event list stays empty, so clients do not refresh for nothing. The set of
  // open documents is the same either way, and no list event is sent.
  if (moved) events.push_back(Event{"document.changed", {{"documentId", document.id()}}});
  return Outcome::success({{"documentId", document.id()}, {"name", document.name()}, {"units", document.units()}},
                          std::move(events));
}

}  // namespace core_switch_document_detail

// Unlike a command that edits, this one sets no needs_document, in keeping with the handler's
// allowance for a current slot without a document.
CommandDef core_switch_document() {
  using namespace core_switch_document_detail;
  return {
      .name = "core.switch_document",
      .summary = "Make one of the open documents the one this connection acts on, so every later command on this "
                 "connection is about it. Only this connection moves - another client stays where it was, which is "
                 "what stops a person changing tabs from redirecting an AI's next command into a part nobody chose. "
                 "Switching to the document you are already on changes nothing. List what is open with "
                 "query.documents.",
      .schema = object_schema({argument_fields<SwitchDocumentArguments>().document}),
      .readOnly = false,
      .handler = switch_document,
      .command_class = CommandClass::other,
      .road = Road::tabs,
  };
}

}  // namespace kelvo::bus
