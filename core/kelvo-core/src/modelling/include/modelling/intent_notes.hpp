#pragma once
// Intent notes as the queries report them: the sentence, who wrote it and when, and whether each
// entity it names still exists.
#include "document/timeline.hpp"
#include "kelvo/json.hpp"

namespace kelvo::bus {

struct Context;

// {note, at, mine, authorKind, authorName, entities: [{entityId, alive}], stale}. The identity the
// writing client declared wins over the texts stored with the note; a note names nothing alive
// when the caller's slot holds no document.
json note_to_json(const doc::IntentNote& note, const Context& context);

}  // namespace kelvo::bus
