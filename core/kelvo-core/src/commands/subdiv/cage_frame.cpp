// The frame every cage command runs in: the element list read and its body found, the numbers it
// names checked against the cage, and the edited cage written back as one undo step.
#include <algorithm>
#include <utility>

#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "document/recipe_json.hpp"
#include "subdiv_commands.hpp"
#include "document/body.hpp"
#include "document/body_steps.hpp"
#include "document/document.hpp"

namespace kelvo::bus {
namespace cage_frame_detail {

// Gives the cage commands their shared steps from arguments to undo step. read_cage_elements
// parses the IDs and finds their one body, refuse_no_cage and the number checks test them against
// that body's cage, and record_cage_edit stores the edited cage, records it and builds the reply.
// Each stage passes a failure on as a refusal, which callers must look at before they use the body
// or cage beside it. Face and edge numbers are permanent names: deleting leaves a gap rather than
// renumbering, so the checks tell a deleted element from one that never existed.
constexpr MessageTemplate face_deleted{
    "subdiv.longer_face_body_cage",
    "{id} is no longer a face of body {body}'s cage - it was deleted, and its number is never reused."};
constexpr MessageTemplate face_deleted_hint{"subdiv.longer_face_body_cage.hint",
                                            "Call query.cage for the faces the cage has now."};
// Used while no face has been deleted, when the count and the numbering agree.
constexpr MessageTemplate face_out_of_range{"cage_name.face_out_of_range",
                                            "Body {body}'s cage has {count} faces, so {id} is not one of them."};
// Used once faces have been deleted. With 24 numbered and 2 deleted, "has 22 faces" would wrongly
// suggest that 22 and 23 are out of range, so the message gives the range 0 to 23.
constexpr MessageTemplate face_past_numbered{
    "cage_name.face_past_numbered",
    "Body {body}'s cage has numbered its faces 0 to {last}, so {id} is not one of them."};
constexpr MessageTemplate face_range_hint{
    "cage_name.face_out_of_range.hint",
    "query.cage lists its faces - a face keeps its number through every cage edit, and the numbers count from 0."};
// The count is of names ever listed, including edges since taken apart, so it can be larger than
// the number of edges the cage has now.
constexpr MessageTemplate edge_out_of_range{"cage_name.edge_out_of_range",
                                            "Body {body}'s cage has {count} edge names, so {id} is not one of them."};
constexpr MessageTemplate edge_range_hint{
    "cage_name.edge_out_of_range.hint",
    "query.cage lists its edges - an edge's number is its place in the cage's list of edge names, counted from 0."};
constexpr MessageTemplate edge_taken_apart{
    "subdiv.longer_edge_body_cage",
    "{id} is no longer an edge of body {body}'s cage - an edit took it apart, and its number is never reused."};
constexpr MessageTemplate edge_taken_apart_hint{"subdiv.longer_edge_body_cage.hint",
                                                "Call query.cage for the edges the cage has now."};
constexpr MessageTemplate names_nothing{"entity.unknown_body.names_nothing",
                                        "No body {id} exists in this document, so {first} names nothing."};

// second_is_named has to match the placeholders: these sentences use {second} and {command}, which
// read_cage_elements fills only when it is true.
const CageListWords edge_list_words{
    .kinds = {doc::EntityKind::cage_edge},
    .wrong_id = {"subdiv.cage_edge_id", "\"{text}\" is not a cage edge ID."},
    .wrong_id_hint = {"subdiv.cage_edge_id.hint",
                      "A cage edge is \"ce:<body>.<n>\", e.g. \"ce:1.4\". query.cage lists a freeform body's edges, "
                      "and a click on its cage frame selects one."},
    .two_bodies = {"subdiv_edges.two_bodies", "{first} and {second} are edges of two different bodies."},
    .two_bodies_hint = {"subdiv_edges.two_bodies.hint",
                        "{command} takes edges of one body at a time - send each body's edges in a call of its own."},
    .second_is_named = true,
};

// Builds the refusals for things that do not exist. The ID comes separately from the message
// arguments because it is also attached to the error as an entity.
Outcome unknown_element(const MessageTemplate& message, const MessageTemplate& hint, json args, std::string id) {
  return Outcome::failure(
      make_error_with_entities(ErrorCode::unknown_entity, message, hint, std::move(args), {std::move(id)}));
}

}  // namespace cage_frame_detail

// Adds the body's ID and representation to the arguments itself, so callers pass only the extra
// values their sentence needs.
Outcome refuse_not_subdiv(const doc::Body& body, const PlainSentence& message, std::string hint, json args) {
  args["id"] = body.id;
  args["representation"] = body.representation;
  return plain_body_refusal(ErrorCode::invalid_argument, message.render(args), std::move(hint), body.id);
}

// Returns nothing when the body has a cage and the command may go on. The test is the cage itself,
// not the representation's name.
std::optional<Outcome> refuse_no_cage(const doc::Body& body, const NoCageWords& words) {
  if (body.cage_part()) return std::nullopt;
  static constexpr PlainSentence not_subdiv{
      "Body {id} is not a subdiv body (representation \"{representation}\"); {command} {verb}."};
  // An exact body gets the command's own hint if it supplied one; an empty hint, or any other
  // representation, falls back to the general hint.
  return refuse_not_subdiv(
      body, not_subdiv,
      body.representation == "brep" && !words.exact_hint.empty() ? std::string(words.exact_hint)
                                                                 : not_subdiv_hint(body.representation),
      {{"command", words.command}, {"verb", words.verb}});
}

// Returns nothing for a live face, and otherwise one of three refusals: deleted, beyond an
// unbroken count, or beyond a numbering with gaps.
std::optional<Outcome> check_cage_face_number(const doc::Body& body, const doc::Cage& cage, std::uint64_t number) {
  using namespace cage_frame_detail;
  const std::string id = cage_face_id(body.number, number);
  const std::uint64_t stored = cage.faces.size();
  // The bound is tested before indexing. An empty face is the slot of a deleted one, kept so that
  // later faces hold their numbers.
  if (number < stored) {
    if (!cage.faces[number].empty()) return std::nullopt;
    return unknown_element(face_deleted, face_deleted_hint, {{"id", id}, {"body", body.id}}, id);
  }
  // Equal totals mean no slot is empty, so the plain count is an honest answer.
  if (stored == mesh::live_face_count(cage)) {
    return unknown_element(face_out_of_range, face_range_hint,
                           {{"body", body.id}, {"count", std::to_string(stored)}, {"id", id}}, id);
  }
  // stored is at least 1 here, since an empty list also has no live faces and was answered above;
  // the subtraction cannot wrap.
  return unknown_element(face_past_numbered, face_range_hint,
                         {{"body", body.id}, {"last", std::to_string(stored - 1)}, {"id", id}}, id);
}

// Stops at the first bad number, in the order given. name_count covers all names, while named
// holds the edges present now, and the gap between them is what marks an edge as taken apart.
std::optional<Outcome> check_cage_edge_numbers(const doc::Body& body, const std::vector<mesh::NamedCageEdge>& named,
                                               std::uint32_t name_count, const std::vector<std::uint64_t>& numbers) {
  using namespace cage_frame_detail;
  for (std::uint64_t number : numbers) {
    const std::string id = cage_edge_id(body.number, number);
    // The 64-bit number is compared without narrowing, so a huge one cannot wrap round to a valid
    // edge.
    if (number >= name_count) {
      return unknown_element(edge_out_of_range, edge_range_hint,
                             {{"body", body.id}, {"count", std::to_string(name_count)}, {"id", id}}, id);
    }
    const bool live = std::any_of(named.begin(), named.end(),
                                  [number](const mesh::NamedCageEdge& edge) { return edge.number == number; });
    if (!live) return unknown_element(edge_taken_apart, edge_taken_apart_hint, {{"id", id}, {"body", body.id}}, id);
  }
  return std::nullopt;
}

// Wraps the single list for the general reader below; its elements carry list index 0.
CageElements read_cage_elements(const Context& context, const CageIdsField& list, const CageListWords& words) {
  return read_cage_elements(context, std::vector<const CageIdsField*>{&list}, words);
}

// Reads the lists in order into one flat sequence and requires a single body across all of them,
// not just within each. Duplicates are kept. The first bad entry ends the read, and the elements
// gathered so far stay in the result beside the refusal.
CageElements read_cage_elements(const Context& context, const std::vector<const CageIdsField*>& lists,
                                const CageListWords& words) {
  using namespace cage_frame_detail;
  CageElements read;
  std::string first;
  std::uint64_t body_number = 0;
  for (std::size_t which = 0; which < lists.size(); ++which) {
    const json* list = lists[which]->find(context.args);
    // An argument that was left out adds nothing, so a command can offer several optional lists.
    if (!list || !list->is_array()) continue;
    for (const json& item : *list) {
      const SentId sent = lists[which]->read_entry(item);
      const std::string& text = sent.text;
      const std::optional<doc::EntityId>& id = sent.id;
      // The ID must be tested before its kind is read, since text that did not parse has none.
      if (!id || std::find(words.kinds.begin(), words.kinds.end(), id->kind) == words.kinds.end()) {
        read.refusal =
            Outcome::failure(make_error_with_entities(ErrorCode::invalid_argument, words.wrong_id, words.wrong_id_hint,
                                                      {{"text", text}}, id_entities(text, id.has_value())));
        return read;
      }
      // The first entry decides the body. After "ce:1.4" the body number is 1, so "ce:1.7" passes
      // and "ce:2.0" is refused with both IDs named.
      if (read.elements.empty()) {
        first = text;
        body_number = id->owner.value_or(0);
      } else if (id->owner.value_or(0) != body_number) {
        // Two shapes because the callers' sentences differ: some name {second} and {command},
        // others use {text}.
        json args = words.second_is_named
                        ? json{{"first", first}, {"second", text}, {"command", context.running_command_name()}}
                        : json{{"first", first}, {"text", text}};
        read.refusal = Outcome::failure(make_error_with_entities(
            ErrorCode::invalid_argument, words.two_bodies, words.two_bodies_hint, std::move(args), {first, text}));
        return read;
      }
      // The list index stays with the element, so a caller with several lists can tell which one
      // it came from.
      read.elements.push_back({id->kind, id->index, which});
    }
  }
  // Looked up once, after all entries agree. If no entry was read, the number is still 0 and first
  // is empty, and the lookup runs with those.
  read.body = context.document_slot().document->find(doc::BodyNumber{body_number});
  if (!read.body) {
    read.refusal =
        refuse_unknown_cage_body(doc::format_entity_id(doc::make_entity_id(doc::EntityKind::body, body_number)), first);
  }
  return read;
}

// The message names the missing body, but the entity attached is the element ID the caller sent.
Outcome refuse_unknown_cage_body(const std::string& body_id, const std::string& first) {
  using namespace cage_frame_detail;
  return unknown_element(names_nothing, unknown_body_held_hint, {{"id", body_id}, {"first", first}}, first);
}

// Takes an edge command from its arguments to a working cage and the chosen edges. The checks run
// in a fixed order, since each relies on the one before: IDs and body, then the cage, then the
// edge numbers.
CageEdgeSelection read_cage_edge_argument(const Context& context, std::string_view verb_phrase,
                                          std::string_view exact_hint) {
  using namespace cage_frame_detail;
  // The list every edge command names its edges in.
  static const CageIdsField edges = cage_id_list_field("edges", "The cage edges.");
  CageElements read = read_cage_elements(context, edges, edge_list_words);
  CageEdgeSelection selection{.body = read.body, .edges = {}, .cage = {}, .selected = {}, .refusal = std::move(read.refusal)};
  // The body pointer may be null when there is a refusal, so this return has to come before the
  // dereference.
  if (selection.refusal) return selection;
  const doc::Body& body = *read.body;
  selection.refusal = refuse_no_cage(body, {context.running_command_name(), verb_phrase, exact_hint});
  if (selection.refusal) return selection;
  for (const CageElement& element : read.elements) selection.edges.push_back(element.number);
  // Sorting puts repeats side by side for unique to drop: 4, 1, 4 becomes 1, 4. An edge sent twice
  // is then edited once, and the order sent does not matter.
  std::sort(selection.edges.begin(), selection.edges.end());
  selection.edges.erase(std::unique(selection.edges.begin(), selection.edges.end()), selection.edges.end());
  const doc::Cage& stored = *body.cage_part();
  selection.cage = mesh::cage_from_body(stored);
  const std::vector<mesh::NamedCageEdge> named = mesh::named_cage_edges(selection.cage);
  // The name count comes from the body's stored list, which also holds the names of edges taken
  // apart; the named list gives only those still there.
  selection.refusal =
      check_cage_edge_numbers(body, named, static_cast<std::uint32_t>(stored.edges.size()), selection.edges);
  if (selection.refusal) return selection;
  // The search result is dereferenced without an end test because the check above has found each
  // number in this same list. selected therefore lines up with edges, entry for entry.
  for (std::uint64_t number : selection.edges) {
    selection.selected.push_back(*std::find_if(
        named.begin(), named.end(), [number](const mesh::NamedCageEdge& edge) { return edge.number == number; }));
  }
  return selection;
}

// Writes one cage back as one step and returns either a refusal or the new feature's ID. The
// caller words the refusal, so it fits the command that was running.
RecordedCage record_cage(Context& context, const doc::Body& body, doc::Cage cage, std::string label,
                         const CageRecordWords& words) {
  doc::Document& document = *context.document_slot().document;
  doc::EditStep step = context.step<doc::EditStep>(std::move(label));
  step.feature_number = document.next_entity_number();
  step.args = doc::recorded(context.args);
  // Copied out because step is moved into replace_bodies before the ID is formatted.
  const std::uint64_t feature = step.feature_number;
  doc::BodyReplacement replacement;
  replacement.body_number = body.number;
  replacement.cage = std::move(cage);
  std::vector<doc::BodyReplacement> replacements;
  // Moved in rather than listed in braces, which would copy the whole cage.
  replacements.push_back(std::move(replacement));
  if (!document.replace_bodies(std::move(replacements), std::move(step))) {
    const Refusal refused{ErrorCode::kernel_op_failed, words.message_id, words.refused,
                          "Call query.tree and try again - the body it was about is no longer in the document."};
    return {Outcome::failure(refused), {}};
  }
  return {std::nullopt, doc::format_entity_id(doc::make_entity_id(doc::EntityKind::feature, feature))};
}

// The answer for an edit that changes nothing: a null featureId and the unrecorded mark instead of
// a step. It adds no counts and raises no event.
Outcome unchanged_cage_edit(const doc::Body& body, json reply) {
  reply["bodyId"] = body.id;
  reply["featureId"] = nullptr;
  Outcome unchanged = Outcome::success(std::move(reply));
  unchanged.unrecorded = true;
  return unchanged;
}

Event cage_changed_event(const std::string& body_id) {
  return Event{"geometry.changed", {{"bodyIds", json::array({body_id})}}};
}

// Stores the working cage, records it and completes the caller's reply. The order matters, because
// the cage is moved away midway and the body it came from is replaced.
Outcome record_cage_edit(Context& context, const doc::Body& body, const mesh::WorkingCage& edited, std::string label,
                         const CageRecordWords& words, json reply) {
  mesh::StoredCage stored = mesh::store_cage(edited);
  if (!stored.failure.empty()) {
    static constexpr PlainRefusal unstorable{
        ErrorCode::invalid_argument, {"{failure}."}, {"Undo a step or edit fewer elements. Nothing changed."}};
    // Capitalised because the reason opens the sentence in this message.
    return Outcome::failure(unstorable, {{"failure", capitalise_first(stored.failure.text)}});
  }
  // The symmetry setting is carried over from the body's current cage, so an edit does not drop
  // it.
  if (const doc::Cage* current = body.cage_part()) stored.cage.symmetry = current->symmetry;
  // Copied now because body refers to the record that record_cage is about to replace.
  const std::string body_id = body.id;
  // Measured before the cage is moved into record_cage. The edges are counted on a cage rebuilt
  // from the stored form, so the numbers describe what the body will hold.
  const json counts{{"cagePoints", mesh::live_point_count(stored.cage)},
                    {"cageFaces", mesh::live_face_count(stored.cage)},
                    {"cageEdges", mesh::named_cage_edges(mesh::cage_from_body(stored.cage)).size()},
                    {"cageBoundingBox", cage_bounding_box_json(stored.cage)}};
  RecordedCage recorded = record_cage(context, body, std::move(stored.cage), std::move(label), words);
  if (recorded.refusal) return std::move(*recorded.refusal);
  reply["bodyId"] = body_id;
  reply["featureId"] = std::move(recorded.feature_id);
  // The counts overwrite entries of the same name that the caller put in the reply.
  reply.update(counts);
  // The change event goes out only here, once the document has accepted the new cage.
  return Outcome::success(std::move(reply), {cage_changed_event(body_id)});
}

}  // namespace kelvo::bus
