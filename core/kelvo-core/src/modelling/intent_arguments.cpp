/*
 * Turns the `intent` and `entities` arguments of a noting command into a doc::IntentNote, or into
 * the refusal that answers it. read_intent_argument checks the sentence first, then the ids
 * against the document, and stamps author and time only when both have passed. A result with
 * neither note nor refusal means that the note is to be cleared. Nothing here changes the
 * document. The remaining functions build the two schema fields, compare notes and write them as
 * JSON.
 */
#include "modelling/intent_arguments.hpp"

#include <algorithm>

#include "base/build_info.hpp"
#include "bus/command/connection.hpp"
#include "bus/command/context.hpp"
#include "bus/session/session.hpp"
#include "document/document.hpp"
#include "kelvo/entity_id.hpp"
#include "kelvo/text_length.hpp"
#include "modelling/entity_sentences.hpp"

namespace kelvo::bus {

namespace intent_arguments_detail {

// Inclusive, and compared with what character_count returns: 2000 passes, 2001 is refused.
constexpr std::size_t kNoteCharactersMax = 2000;
// Shared by the schema's max_items and the reader's own check, so the two cannot drift apart. It
// counts the ids as sent, before repeats are dropped: 33 copies of one id are refused.
constexpr std::size_t kNoteEntitiesMax = 32;

constexpr MessageTemplate intent_required{"intent.intent_required_say_what",
                                          "`intent` is required - say what the note is, or null to clear it."};
constexpr MessageTemplate not_sentence{"intent.intent_sentence", "`intent` is not a sentence."};
constexpr MessageTemplate intent_empty{"intent.intent_empty", "`intent` is empty."};
constexpr MessageTemplate too_long{"intent.intent_characters_most_note",
                                   "`intent` is {count} characters, and the most a note may be is {limit}."};
constexpr Refusal entities_beside_clear{
    ErrorCode::invalid_argument, "intent.entities_sent_beside_intent",
    "`entities` was sent beside `intent: null`, which clears the note.",
    "A cleared note is about nothing. Send the ids with the sentence they belong to, or clear the note on its own."};
constexpr MessageTemplate entities_not_list{"drawing_annotation.entities_list", "`entities` is not a list."};
constexpr MessageTemplate entities_not_list_hint{
    "drawing_annotation.entities_list.hint_3",
    "Send the ids this note is about, e.g. [\"fc:1.3\"], or leave it out - a note that names nothing is the ordinary "
    "case."};
constexpr Refusal too_many_entities{
    ErrorCode::invalid_argument, "intent.entities_names_things_most",
    "`entities` names {count} things, and the most a note may name is {limit}.",
    "A note is a sentence about a few things. Name the ones the sentence is really about, or write a note per "
    "feature."};
constexpr MessageTemplate not_entity_id_hint{
    "provenance.entity_id.hint_3",
    "`entities` holds the ids this note is about - a face \"fc:1.3\", an edge \"eg:1.16\", a sketch \"sk:1\", a feature "
    "\"ft:2\". A parameter has no ID and cannot be named here; write the reason on the parameter itself with "
    "param.set_intent."};
constexpr Refusal entity_missing{
    ErrorCode::unknown_entity, "intent.document_holds_note_about",
    "This document holds no {id}, so a note cannot be about it.",
    "Name something this document holds. A note's ids are checked when it is written, so that query.features reporting "
    "one as no longer alive means it was removed - never that it was mistyped."};

IntentArgument refused(Outcome refusal) { return {std::nullopt, std::move(refusal)}; }

Outcome refuse(const MessageTemplate& message, const MessageTemplate& hint, json args = json::object()) {
  return Outcome::failure(make_error(ErrorCode::invalid_argument, message, hint, std::move(args)));
}

// Spaces and the ASCII controls 9 to 13 only; bytes of multi-byte characters are never blank.
bool is_blank_note(std::string_view text) {
  // Holds whether char is signed or not: a byte from 0x80 up is either negative, so below 9, or
  // above 13. An empty text counts as blank too, since all_of is true of an empty range.
  return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || (c >= 9 && c <= 13); });
}

// What the shared reader reads of a noting command's arguments; each command declares its own
// copies, with its own descriptions, for its schema.
struct NoteFields {
  SchemaField intent = intent_field("");
  TextListField entities = note_entities_field("");
};

// Built on the first call and shared from then on. The descriptions are empty because these copies
// only look arguments up and are not the ones a command shows in its schema.
const NoteFields& note_fields() {
  static const NoteFields fields;
  return fields;
}

// The ids in order, each once, each held by the document now; the first that fails is the refusal.
std::optional<Outcome> read_note_entities(const json& args, const doc::Document& document,
                                          std::vector<std::string>& ids) {
  const json* sent = note_fields().entities.find(args);
  if (!sent) return std::nullopt;
  if (!sent->is_array()) return refuse(entities_not_list, entities_not_list_hint);
  // Checked before the loop, which bounds both the document lookups and the search for repeats
  // below to 32 entries.
  if (sent->size() > kNoteEntitiesMax) {
    return Outcome::failure(too_many_entities, {{"count", sent->size()}, {"limit", kNoteEntitiesMax}});
  }
  for (const json& element : *sent) {
    // A number, null or object in the list is read as empty text, so that get<std::string>()
    // cannot throw and the element still goes through the id check.
    const std::string text = element.is_string() ? element.get<std::string>() : std::string();
    if (!doc::parse_entity_id(text)) return refuse(not_entity_id, not_entity_id_hint, {{"id", text}});
    // Comes after the syntax check, so a text that is no id and an id the document does not hold
    // get different refusals.
    if (!document.has_entity(text)) return Outcome::failure(entity_missing, {{"id", text}}, {text});
    // The first mention keeps its place: "fc:1.3", "eg:1.16", "fc:1.3" is stored as "fc:1.3",
    // "eg:1.16". A repeat is dropped silently, not refused.
    if (std::find(ids.begin(), ids.end(), text) == ids.end()) ids.push_back(text);
  }
  return std::nullopt;
}

// Who wrote the note and when: the replayed record's first run when there is one, else now and the
// identity the client declared.
void stamp_intent_note(const Context& context, doc::IntentNote& note) {
  // Taken from the present connection even in a replay; only time, kind and name can come from the
  // record. Empty when there is no connection.
  note.author = context.connection ? context.connection->client_id() : std::string();
  const json* stamp = context.replay ? &context.replay->attribution : nullptr;
  // A text under "at" decides whether the record is used at all. Without one, its authorKind and
  // authorName are passed over as well, and the note is stamped as new.
  if (stamp && stamp->is_object() && stamp->contains("at") && (*stamp)["at"].is_string()) {
    note.at = (*stamp)["at"].get<std::string>();
    // A member that is missing or no string gives empty text, which note_stamp_json later writes
    // as null.
    const auto text_of = [stamp](const char* key) {
      const auto member = stamp->find(key);
      return member != stamp->end() && member->is_string() ? member->get<std::string>() : std::string();
    };
    note.author_kind = text_of("authorKind");
    note.author_name = text_of("authorName");
    // Leaves before the clock and the session are asked, which would overwrite the recorded time
    // and identity.
    return;
  }
  note.at = utc_timestamp_now();
  // Without a session, or with an author it does not know, kind and name stay empty and the note
  // is still accepted.
  if (std::optional<ClientIdentity> identity = context.session ? lookup_author(*context.session, note.author) : std::nullopt) {
    note.author_kind = identity->kind;
    note.author_name = identity->name;
  }
}

json text_or_null(const std::string& text) { return text.empty() ? json(nullptr) : json(text); }

}  // namespace intent_arguments_detail

IntentArgument read_intent_argument(const Context& context, const doc::Document& document, const IntentHints& hints) {
  using namespace intent_arguments_detail;
  const json* intent = note_fields().intent.find(context.args);
  // Absent and null are different answers: a missing `intent` is refused, while null asks for the
  // note to be cleared.
  if (!intent) return refused(refuse(intent_required, hints.required));
  if (intent->is_null()) {
    if (note_fields().entities.present(context.args)) return refused(Outcome::failure(entities_beside_clear));
    // Neither note nor refusal: the caller must read this as "clear", not as a failure.
    return {};
  }
  if (!intent->is_string()) return refused(refuse(not_sentence, hints.not_sentence));
  // Refers into context.args without copying; the text is copied only once it has passed the
  // checks and goes into the note.
  const std::string& text = intent->get_ref<const std::string&>();
  // Blankness first: three thousand spaces are an empty note, not a long one.
  if (is_blank_note(text)) return refused(refuse(intent_empty, hints.empty));
  const std::size_t count = character_count(text);
  if (count > kNoteCharactersMax) {
    return refused(refuse(too_long, hints.too_long, {{"count", count}, {"limit", kNoteCharactersMax}}));
  }
  doc::IntentNote note;
  note.note = text;
  // Ids go straight into the local note. When one is refused, the partly filled note is dropped
  // with this frame and the caller sees only the refusal.
  if (std::optional<Outcome> refusal = read_note_entities(context.args, document, note.entities)) {
    return refused(std::move(*refusal));
  }
  stamp_intent_note(context, note);
  return {std::move(note), std::nullopt};
}

// Gives no "type", since both a string and null are valid; read_intent_argument does that check
// itself.
SchemaField intent_field(const char* description) { return SchemaField("intent", {{"description", description}}, true); }

TextListField note_entities_field(const char* description) {
  return TextListField("entities", description, false, {.max_items = intent_arguments_detail::kNoteEntitiesMax});
}

bool same_note(const doc::IntentNote* current, const std::optional<doc::IntentNote>& next) {
  // Reached when at least one side is missing: the two are the same only if both are, so clearing
  // a note that does not exist counts as no change.
  if (!current || !next) return !current && !next;
  // Author and time are left out, so the same sentence sent again by someone else is still the
  // same note. The order of the ids counts: the same two ids swapped make a different note.
  return current->note == next->note && current->entities == next->entities;
}

// Writes the ids as stored, without asking whether the document still holds them.
json short_note_json(const doc::IntentNote* note) {
  if (!note) return nullptr;
  return {{"note", note->note}, {"at", note->at}, {"entities", note->entities}};
}

json note_stamp_json(const doc::IntentNote& note) {
  using namespace intent_arguments_detail;
  return {{"at", note.at}, {"authorKind", text_or_null(note.author_kind)}, {"authorName", text_or_null(note.author_name)}};
}

}  // namespace kelvo::bus
