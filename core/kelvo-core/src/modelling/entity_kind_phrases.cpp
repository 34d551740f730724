/*
 * Gives an entity kind its message id and its phrase with an article, the latter also as a payload
 * for use inside a sentence.
 */
#include "modelling/entity_kind_phrases.hpp"

#include "kelvo/messages.hpp"

namespace kelvo::bus {

EntityKindPhrase entity_kind_phrase(doc::EntityKind kind) {
  const std::string name(doc::entity_kind_name(kind));
  return {"entity_kind." + name, doc::with_article(name, true)};
}

json kind_noun_payload(doc::EntityKind kind) {
  EntityKindPhrase row = entity_kind_phrase(kind);
  std::string& text = row.phrase;
  const auto capital = [](char c) { return c >= 'A' && c <= 'Z'; };
  // "An edge" becomes "an edge", but text opening with two capitals is left alone, so an
  // abbreviation keeps its form.
  if (text.size() >= 2 && capital(text[0]) && !capital(text[1])) text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return message_payload(text, row.message_id, json::object());
}

}  // namespace kelvo::bus
