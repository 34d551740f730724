// query.documents: the open documents in tab order, and the one this connection is on.
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/session/session.hpp"

namespace kelvo::bus {
namespace query_documents_detail {

Outcome list_documents(Context& context) {
  json documents = json::array();
  for (const DocumentSlot& slot : context.session->documents) {
    // The same test doc.close uses to find a tab, so a listed ID is one that command can find.
    // Because slots are skipped, a row's position in the answer can differ from its index in the
    // session's slot list.
    if (!slot.document || slot.held) continue;
    // Read-only: the document came from a file whose lock another process holds.
    const bool read_only = !slot.lock.document_path().empty() && !slot.lock.held();
    // readOnly comes out false for an empty lock path, as with a document never saved, and false
    // when this process holds the lock. It is true when there is a path and the lock is not held.
    documents.push_back({{"documentId", slot.document->id()},
                         {"name", slot.document->name()},
                         {"readOnly", read_only},
                         {"revision", slot.document->revision()},
                         {"units", slot.document->units()}});
  }
  // The caller's own slot decides this, independently of the loop above. A slot without a document
  // gives a null current, so a client has to accept null as well as an ID.
  const DocumentSlot& mine = context.document_slot();
  return Outcome::success({{"current", mine.document ? json(mine.document->id()) : json(nullptr)},
                           {"documents", std::move(documents)}});
}

}  // namespace query_documents_detail

// Takes no arguments, hence the empty schema, and is marked readOnly because the handler reads the
// session and changes nothing in it.
CommandDef query_documents() {
  using namespace query_documents_detail;
  return {
      .name = "query.documents",
      .summary = "Every document open in this core process, and which one this connection is acting on. Each "
                 "connection has its own current document, so two clients can work in different parts at the same "
                 "time and neither moves the other. Answers an empty list before anything is open. Open a second "
                 "document with doc.new keepCurrent, move between them with core.switch_document, and close one with "
                 "doc.close. Each row says whether that document is read-only, which it is when another Kelvo holds "
                 "the file it was opened from; a document that has never been saved is not read-only. Each row also "
                 "gives that document's revision: a counter that moves whenever anything in the document changes, "
                 "and never for a selection or a camera. Compare two readings of the same documentId to tell whether "
                 "the model has moved under a plan made against an earlier one. Revisions restart at 0 in every "
                 "document, so a number read from one document says nothing about another.",
      .schema = object_schema({}),
      .readOnly = true,
      .handler = list_documents,
      .command_class = CommandClass::other,
      .road = Road::tabs,
  };
}

}  // namespace kelvo::bus
