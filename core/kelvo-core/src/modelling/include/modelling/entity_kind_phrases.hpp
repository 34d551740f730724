#pragma once
// Each entity kind as a noun phrase with its article ("A body", "An edge"), for refusals that say
// what kind of thing an id names; the phrase travels with a message id of its own, so a client can
// show it in another language.
#include <string>

#include "kelvo/entity_id.hpp"
#include "kelvo/json.hpp"

namespace kelvo::bus {

struct EntityKindPhrase {
  std::string message_id;  // "entity_kind.body"
  std::string phrase;      // "A body": the kind's name as the entity-kind table writes it
};

EntityKindPhrase entity_kind_phrase(doc::EntityKind kind);

// The phrase as it sits inside a sentence ("a body"), as a message object a template argument can
// hold: {"message", "messageId"}.
json kind_noun_payload(doc::EntityKind kind);

}  // namespace kelvo::bus
