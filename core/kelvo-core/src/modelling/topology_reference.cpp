/*
 * Turns the number in a face, edge or corner reference into that element's present index in a
 * body. The live body is asked first; on a miss, the body's history table for that kind is read
 * and merges are followed to their end. A surviving element gives an index, while an ambiguous or
 * removed one fills in a refusal that names the reference and the body. In the remaining cases the
 * caller gets not_found, with index and refusal untouched.
 */
#include "modelling/topology_reference.hpp"

#include <set>
#include <string>
#include <vector>

#include "kelvo/entity_id.hpp"

namespace kelvo::bus {

namespace topology_reference_detail {

// Used when the lookup ends with exactly one candidate: there is a single element to name, but it
// is still not certain enough to follow.
constexpr MessageTemplate lands_on_ambiguous{
    "topology_reference.lands_on_ambiguous",
    "The reference {reference} now lands on {candidates}, a {kind, select, corner {corner} face {face} other {edge}} "
    "that cannot be told apart from a neighbour it was created with, so Kelvo will not follow it there."};
constexpr MessageTemplate divided{
    "topology_reference.divided",
    "A later feature divided {kind, select, corner {corner} face {face} other {edge}} {reference} into {candidates}, "
    "and Kelvo never guesses which piece a stale reference means."};
constexpr MessageTemplate ambiguous_hint{"topology_reference.ambiguous.hint",
                                         "Pick one of details.candidates and re-send it as the reference."};
constexpr Refusal consumed{
    ErrorCode::topology_reference_gone, "topology_reference.consumed",
    "A later feature consumed {kind, select, corner {corner} face {face} other {edge}} {reference} and nothing "
    "replaced it.",
    "{kind, select, corner {query.vertices lists this body's live corner IDs} face {query.tree at depth 3 lists this "
    "body's live face IDs} other {query.edges lists this body's live edge IDs}} \u2014 point the command at one that "
    "still exists."};

// These words pick the select arms in the message templates above. Changing "face" or "corner"
// here alone would drop the message into the "other" arm, which speaks of an edge.
const char* reference_kind_word(naming::ElementKind kind) {
  switch (kind) {
    case naming::ElementKind::face: return "face";
    case naming::ElementKind::edge: return "edge";
    default: return "corner";
  }
}

doc::EntityKind reference_entity_kind(naming::ElementKind kind) {
  switch (kind) {
    case naming::ElementKind::face: return doc::EntityKind::face;
    case naming::ElementKind::edge: return doc::EntityKind::edge;
    default: return doc::EntityKind::vertex;
  }
}

const doc::BodyElementTable& history_of(const doc::Body& body, naming::ElementKind kind) {
  switch (kind) {
    case naming::ElementKind::face: return body.face_table;
    case naming::ElementKind::edge: return body.edge_table;
    default: return body.vertex_table;
  }
}

std::optional<std::uint64_t> current_position(const doc::Body& body, naming::ElementKind kind, std::uint64_t number) {
  switch (kind) {
    case naming::ElementKind::face: return body.face_index_of(number);
    case naming::ElementKind::edge: return body.edge_index_of(number);
    default: return body.vertex_index_of(number);
  }
}

// Lists the candidates twice: joined with commas for the message, and as an array under details
// for a caller that wants to pick one and send it back.
Outcome ambiguous_refusal(const doc::Body& body, naming::ElementKind kind, std::string_view reference,
                          std::string_view body_id, const std::vector<std::uint64_t>& candidates) {
  json ids = json::array();
  std::string joined;
  for (std::uint64_t candidate : candidates) {
    // Candidates are element numbers, not positions, so each is combined with the body's number to
    // form a full ID of the same kind as the reference.
    std::string id = doc::format_entity_id(doc::make_sub_entity_id(reference_entity_kind(kind), body.number, candidate));
    if (!joined.empty()) joined += ", ";
    joined += id;
    // The move comes last because joined still needs the text of id on the line before.
    ids.push_back(std::move(id));
  }
  const json args = {{"reference", std::string(reference)}, {"candidates", joined}, {"kind", reference_kind_word(kind)}};
  Error error = make_error_with_entities(ErrorCode::topology_reference_ambiguous,
                                         candidates.size() == 1 ? lands_on_ambiguous : divided, ambiguous_hint, args,
                                         {std::string(reference), std::string(body_id)});
  return Outcome::failure(with_details(std::move(error), {{"candidates", std::move(ids)}}));
}

Outcome consumed_refusal(naming::ElementKind kind, std::string_view reference, std::string_view body_id) {
  const json args = {{"reference", std::string(reference)}, {"kind", reference_kind_word(kind)}};
  return Outcome::failure(consumed, args, {std::string(reference), std::string(body_id)});
}

}  // namespace topology_reference_detail

ReferenceResolution resolve_topology_reference(const doc::Body& body, naming::ElementKind kind,
                                               std::string_view reference, std::string_view body_id,
                                               std::uint64_t number, std::uint64_t& index, Outcome& refusal) {
  using namespace topology_reference_detail;
  // A number that is still live needs no history, so the tables are read only for a stale
  // reference.
  if (std::optional<std::uint64_t> position = current_position(body, kind, number)) {
    index = *position;
    return ReferenceResolution::resolved;
  }
  const doc::BodyElementTable& history = history_of(body, kind);
  doc::ElementLookup lookup = history.resolve_element(number);
  // Merges are followed to the element that absorbed this one; a history that loops back on
  // itself names nothing rather than holding the main thread.
  std::set<std::uint64_t> visited{number};
  while (lookup.status == doc::ElementStatus::merged) {
    // Example: 4 merged into 7 and 7 merged into 4. The set starts as {4}, 7 is added, then 4
    // cannot be added again and the search ends as not_found.
    if (!visited.insert(lookup.number).second) return ReferenceResolution::not_found;
    lookup = history.resolve_element(lookup.number);
  }
  switch (lookup.status) {
    case doc::ElementStatus::found:
      // The history gives a number, while callers need an index, so the survivor is looked up in
      // the live body again. If it has no position there, the result is not_found and no refusal
      // is written.
      if (std::optional<std::uint64_t> position = current_position(body, kind, lookup.number)) {
        index = *position;
        return ReferenceResolution::resolved;
      }
      return ReferenceResolution::not_found;
    case doc::ElementStatus::ambiguous:
      // The candidates belong to the last element the merges led to, but the message quotes the
      // reference as the caller sent it.
      refusal = ambiguous_refusal(body, kind, reference, body_id, lookup.candidates);
      return ReferenceResolution::refused;
    case doc::ElementStatus::removed:
      refusal = consumed_refusal(kind, reference, body_id);
      return ReferenceResolution::refused;
    default:
      return ReferenceResolution::not_found;
  }
}

}  // namespace kelvo::bus
