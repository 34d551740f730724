/*
 * Describes and reads the optional list of bodies that a command works on. The schema tells
 * callers that leaving the list out means every body, and the resolver turns the list, or its
 * absence, into body pointers or a refusal. The pointers refer into the document, so they hold
 * only while its bodies stay where they are.
 */
#include "modelling/body_list.hpp"

#include <set>
#include <string>

#include "bus/command/refusals.hpp"
#include "document/document.hpp"
#include "document/entity_sentences.hpp"
#include "kelvo/entity_id.hpp"

namespace kelvo::bus {

namespace body_list_detail {

constexpr Refusal named_twice =
    Refusal::of(ErrorCode::invalid_argument, doc::bodies_named_twice, doc::bodies_named_twice_hint);

}  // namespace body_list_detail

json body_list_schema(std::string_view verb) {
  const std::string v(verb);
  return {{"type", "array"},
          {"items", {{"type", "string"}}},
          {"minItems", 1},
          {"description", "Bodies to " + v + ", e.g. [\"bd:1\", \"bd:2\"]. Omit to " + v +
                              " every body in the document, hidden ones included. No default is declared because "
                              "\"all of them\" is not a value - the absence is the instruction."}};
}

ResolvedBodies resolve_body_ids(const json* given, const doc::Document& document) {
  using namespace body_list_detail;
  ResolvedBodies resolved;
  if (!given) {
    for (const doc::Body& body : document.bodies()) resolved.bodies.push_back(&body);
    return resolved;
  }
  std::set<std::string, std::less<>> taken;
  for (const json& entry : *given) {
    // An entry that is not a string is turned into its JSON text, 7 into "7", so that a refusal
    // can still quote what was given.
    const std::string id = entry.is_string() ? entry.get<std::string>() : entry.dump();
    const doc::Body* body = document.find(doc::parse_number<doc::BodyNumber>(id));
    if (!body) {
      // The text is listed as an entity only when it parses as an ID; otherwise it appears in the
      // message alone.
      std::vector<std::string> entities;
      if (doc::parse_entity_id(id)) entities.push_back(id);
      resolved.refusal = Outcome::failure(make_error_with_entities(ErrorCode::unknown_entity, unknown_body_message,
                                                                   unknown_body_hint, {{"id", id}}, entities));
      return resolved;
    }
    // The set holds the body's own ID, not the text given, so two entries that reach one body
    // count as a repeat.
    if (!taken.insert(body->id).second) {
      resolved.refusal = Outcome::failure(named_twice, {{"id", id}}, {id});
      return resolved;
    }
    resolved.bodies.push_back(body);
  }
  return resolved;
}

}  // namespace kelvo::bus
