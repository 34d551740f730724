/*
 * Writes a stored note as reply JSON together with what holds at the moment of reading: the
 * author's identity in the session, and which of the named ids the document still has. The same
 * note can therefore read differently from one call to the next.
 */
#include "modelling/intent_notes.hpp"

#include "bus/command/connection.hpp"
#include "bus/command/context.hpp"
#include "bus/session/session.hpp"

namespace kelvo::bus {

namespace intent_notes_detail {

json note_text_or_null(const std::string& text) { return text.empty() ? json(nullptr) : json(text); }

}  // namespace intent_notes_detail

json note_to_json(const doc::IntentNote& note, const Context& context) {
  using namespace intent_notes_detail;
  json author_kind = note_text_or_null(note.author_kind);
  json author_name = note_text_or_null(note.author_name);
  // A note with an author needs a session and a connection in `context`; one without touches
  // neither.
  if (!note.author.empty()) {
    // The session's identity wins; the stored one is the fallback.
    if (std::optional<ClientIdentity> identity = lookup_author(*context.session, note.author)) {
      author_kind = identity->kind;
      author_name = note_text_or_null(identity->name);
    }
  }
  const DocumentSlot& slot = context.document_slot();
  json entities = json::array();
  bool stale = false;
  for (const std::string& id : note.entities) {
    // With no document open, no id is alive. One dead id makes the note stale; a note without ids
    // never is.
    const bool alive = slot.document && slot.document->has_entity(id);
    stale = stale || !alive;
    entities.push_back({{"entityId", id}, {"alive", alive}});
  }
  return {{"note", note.note},
          {"at", note.at},
          {"mine", !note.author.empty() && note.author == context.connection->client_id()},
          {"authorKind", std::move(author_kind)},
          {"authorName", std::move(author_name)},
          {"entities", std::move(entities)},
          {"stale", stale}};
}

}  // namespace kelvo::bus
