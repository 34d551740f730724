// doc.close: closes one open document; the last tab is emptied in place rather than removed.
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/connection.hpp"
#include "bus/command/context.hpp"
#include "bus/session/session.hpp"
#include "bus/session/session_work.hpp"
#include "tabs_commands.hpp"

namespace kelvo::bus {
namespace doc_close_detail {

struct CloseDocumentArguments {
  TextField document{"document",
                     "The doc: ID of an open document, as reported by query.documents. Closing a document that is not "
                     "open is refused, never silently ignored, because a caller asking twice has lost track of what "
                     "it has.",
                     {.required = true}};
};

constexpr Refusal others_unsaved_work{
    ErrorCode::invalid_argument, "tab.close_others_unsaved_work",
    "{id} holds unsaved work another connection made, so it stays open.",
    "Save it first with doc.save (on that document), or leave closing it to the connection whose work it is."};

// Gives an index into the raw slot list, which also holds empty and held slots, so it is not the
// position among visible tabs. Unlike find_visible_slot it makes no exception for a headless
// render provider: a held document is refused here as not open, whoever asks.
std::optional<std::size_t> find_tab(const Session& session, std::string_view id) {
  for (std::size_t i = 0; i < session.documents.size(); ++i) {
    const DocumentSlot& slot = session.documents[i];
    if (slot.document && !slot.held && slot.document->id() == id) return i;
  }
  return std::nullopt;
}

Outcome close_document(Context& context) {
  const std::string id = argument_fields<CloseDocumentArguments>().document.read(context.args);
  Session& session = *context.session;
  const std::optional<std::size_t> found = find_tab(session, id);
  if (!found) return refuse_not_open_document(id, false);
  const std::size_t removed = *found;
  // A file being read into it goes in when it has been read: the document stays open until then.
  if (const OutsideRead* reading = session.work().outside_read_into(id)) {
    return Outcome::failure(document_taking_read(*reading, "doc.close"));
  }
  // The last check before anything changes. Unsaved work of the caller's own does not stop the
  // close; work by another client does.
  if (holds_unsaved_work_of_others(session.documents[removed], context.connection->client_id())) {
    return Outcome::failure(others_unsaved_work, {{"id", id}}, {id});
  }
  // Has to come before the branches below, since both drop the slot this document is read from.
  session.add_mesh_cache_totals(*session.documents[removed].document);
  // The slot found is itself unheld, so a count of 1 means it is the one being closed. Held slots
  // may still stand beside it in the list.
  if (session.unheld_slot_count() == 1) {
    // The last tab stays, emptied, so every connection keeps a slot and its view keeps its camera.
    const doc::ViewCamera camera = session.documents[removed].camera;
    // Carried over the reset and raised by one, e.g. 4 becomes 5, so the emptied slot can be told
    // from the one that held the document.
    const std::uint64_t generation = session.documents[removed].generation;
    session.documents[removed] = DocumentSlot();
    session.documents[removed].camera = camera;
    session.documents[removed].generation = generation + 1;
  } else {
    // Erasing moves each later slot down by one, so the indices stored per client must be repaired
    // before any is used. With four slots and removed = 1, a client on 3 goes to 2, a client on 0
    // stays, and a client on 1 is placed anew.
    session.documents.erase(session.documents.begin() + static_cast<std::ptrdiff_t>(removed));
    for (auto& [client, index] : session.slot_index) {
      if (index > removed) {
        --index;
      } else if (index == removed) {
        // The list is already shorter here. Closing slot 3 of four leaves a size of 3, so the
        // search starts at min(3, 2) = 2 and not past the end.
        index = session.nearest_unheld_slot(std::min(removed, session.documents.size() - 1));
      }
    }
  }
  // Looked up after the repair, so it names the document the caller has landed on, or null when
  // the last tab was emptied.
  const DocumentSlot& mine = context.document_slot();
  const json current = mine.document ? json(mine.document->id()) : json(nullptr);
  std::size_t open = 0;
  for (const DocumentSlot& slot : session.documents) open += slot.document && !slot.held ? 1 : 0;
  return Outcome::success({{"closedDocumentId", id}, {"current", current}, {"open", open}},
                          {Event{"document.changed", {{"documentId", current}}}, Event{"document.list_changed", json::object()}});
}

}  // namespace doc_close_detail

CommandDef doc_close() {
  using namespace doc_close_detail;
  return {
      .name = "doc.close",
      .summary = "Close one open document. The caller's own unsaved work in it is discarded without asking, since the "
                 "caller asked (another connection's unsaved work keeps it open): prompting belongs in the window, "
                 "above the bus, because an AI calling this has no dialog to answer. "
                 "Closing the last one leaves this core with nothing open, which is the state it starts in. A "
                 "connection looking at the closed document lands on the one beside it.",
      .schema = object_schema({argument_fields<CloseDocumentArguments>().document}),
      .readOnly = false,
      .handler = close_document,
      .command_class = CommandClass::journaled,
      .closes_tabs = true,
      .road = Road::tabs,
  };
}

}  // namespace kelvo::bus
