#pragma once
// What the two commands that write an intent note share: the `intent` and `entities` arguments
// read into a note or a clear, the stamp that dates and attributes it (kept with the record, so a
// replay writes the same date and author again), the short form a reply carries, and the rule
// that tells a repeated note from a change.
#include <optional>

#include "bus/command/arguments.hpp"
#include "bus/command/outcome.hpp"
#include "document/timeline.hpp"
#include "kelvo/json.hpp"
#include "kelvo/message_template.hpp"

namespace kelvo::doc {
class Document;
}

namespace kelvo::bus {

struct Context;

// The hints the refusals of `intent` give, in the words of the note's owner (a feature, a
// parameter).
struct IntentHints {
  MessageTemplate required;
  MessageTemplate not_sentence;
  MessageTemplate empty;
  MessageTemplate too_long;
};

// The note `intent` and `entities` describe, stamped; none for a clear; or the refusal.
struct IntentArgument {
  std::optional<doc::IntentNote> note;
  std::optional<Outcome> refusal;
};
IntentArgument read_intent_argument(const Context& context, const doc::Document& document, const IntentHints& hints);

// The `intent` and `entities` fields of the two commands' schemas, in the owner's words.
SchemaField intent_field(const char* description);
TextListField note_entities_field(const char* description);

// Equal sentences naming the same ids in the same order; the date and the author do not count.
bool same_note(const doc::IntentNote* current, const std::optional<doc::IntentNote>& next);
// {note, at, entities}, or null for none.
json short_note_json(const doc::IntentNote* note);
// {at, authorKind, authorName}, the author texts null where empty.
json note_stamp_json(const doc::IntentNote& note);

}  // namespace kelvo::bus
