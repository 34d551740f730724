#pragma once
// The commands on freeform (subdivision) bodies, and what they share: the ids of cage elements, the
// refusal of a body without a cage, the arguments of the primitives and the tail that stores a
// built cage as a new body.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bus/command/arguments.hpp"
#include "bus/command/id_field.hpp"
#include "bus/command/outcome.hpp"
#include "kelvo/entity_id.hpp"
#include "kelvo/json.hpp"
#include "kernel/spline_patches.hpp"
#include "mesh/cage_edit.hpp"
#include "mesh/cage_symmetry.hpp"
#include "mesh/limit_fit.hpp"
#include "modelling/geometry_arguments.hpp"

namespace kelvo::doc {
struct Body;
}

namespace kelvo::bus {

class Registry;
struct Context;

void register_subdiv_commands(Registry& registry);

std::string cage_point_id(std::uint64_t body, std::uint64_t point);
std::string cage_edge_id(std::uint64_t body, std::uint64_t edge);
std::string cage_face_id(std::uint64_t body, std::uint64_t face);

// The hint of a `body` text that is no body id, for the commands on a whole cage.
inline constexpr MessageTemplate subdiv_not_body_hint{
    "id_text.not_body.hint_subdiv",
    "A body is \"bd:<n>\", e.g. \"bd:1\". query.tree lists the bodies this document holds; a cage face, edge or "
    "point's body is the number before its dot."};

// The second sentence of a refusal of a body that has no cage, by what the body is.
std::string not_subdiv_hint(std::string_view representation);

json cage_bounding_box_json(const doc::Cage& cage);

// INVALID_ARGUMENT in finished words: the command's own sentence, rendered with the body's {id} and
// {representation} beside `args`, and the hint as given; the body as entity.
Outcome refuse_not_subdiv(const doc::Body& body, const PlainSentence& message, std::string hint,
                          json args = json::object());
// How a cage command words a body without a cage: "Body {id} is not a subdiv body ...; {command}
// {verb}.", hinted with `exact_hint` for an exact body when there is one, else by what the body is.
struct NoCageWords {
  std::string_view command;
  std::string_view verb;
  std::string_view exact_hint;
};
std::optional<Outcome> refuse_no_cage(const doc::Body& body, const NoCageWords& words);

// A stored face number that names no face now: deleted, or past every number the cage gave.
std::optional<Outcome> check_cage_face_number(const doc::Body& body, const doc::Cage& cage, std::uint64_t number);
// The first edge number that names no live edge: past the edge names, or an edge an edit took apart.
std::optional<Outcome> check_cage_edge_numbers(const doc::Body& body, const std::vector<mesh::NamedCageEdge>& named,
                                               std::uint32_t name_count, const std::vector<std::uint64_t>& numbers);

// How a command that takes a list of cage element ids words its refusals of the list.
// The sentences the cage edits' lists share, each with a hint of the command's own.
inline constexpr MessageTemplate not_cage_face_id{"id_text.not_cage_face", "\"{text}\" is not a cage face ID."};
inline constexpr MessageTemplate faces_of_two_bodies{"subdiv.faces_two_different_bodies",
                                                     "{first} and {text} are faces of two different bodies."};
inline constexpr MessageTemplate parts_of_two_bodies{"subdiv.parts_two_different_bodies",
                                                     "{first} and {text} are parts of two different bodies."};

struct CageListWords {
  std::vector<doc::EntityKind> kinds;  // the kinds of id it takes
  MessageTemplate wrong_id;            // {text}
  MessageTemplate wrong_id_hint;
  MessageTemplate two_bodies;  // {first} and {text}, or {second} with `second_is_named`
  MessageTemplate two_bodies_hint;
  bool second_is_named = false;  // the other item is {second} and the command's name is {command}
};

struct CageElement {
  doc::EntityKind kind;
  std::uint64_t number;
  std::size_t list = 0;  // which of the members read it
};
// The body the list names and its elements, in list order; or the refusal. Needs an open document.
struct CageElements {
  const doc::Body* body = nullptr;
  std::vector<CageElement> elements;
  std::optional<Outcome> refusal;
};
// A list of cage element ids: each read once, its kind checked against the command's words.
using CageIdsField = IdsField<TextListField, AnyKind>;
CageElements read_cage_elements(const Context& context, const CageIdsField& list, const CageListWords& words);
// UNKNOWN_ENTITY: the body a list's ids name is not in the document; `first` is the list's first id.
Outcome refuse_unknown_cage_body(const std::string& body_id, const std::string& first);
// The same over several lists read one after the other, all of one body: the first item of the first
// list names it.
CageElements read_cage_elements(const Context& context, const std::vector<const CageIdsField*>& lists,
                                const CageListWords& words);

// The "edges" argument of the edge commands: its body, whose cage it checks, the edge numbers
// ascending, each once, and the live edge of each; or the refusal, a body without a cage answered
// with `verb_phrase` and, for an exact body, `exact_hint`, a number past the names or taken apart as
// check_cage_edge_numbers answers it.
struct CageEdgeSelection {
  const doc::Body* body = nullptr;
  std::vector<std::uint64_t> edges;
  mesh::WorkingCage cage;
  std::vector<mesh::NamedCageEdge> selected;  // one per number of `edges`
  std::optional<Outcome> refusal;
};
CageEdgeSelection read_cage_edge_argument(const Context& context, std::string_view verb_phrase,
                                          std::string_view exact_hint);

using mesh::cage_symmetry_summary;
using mesh::SymmetrySummary;
// A symmetry as replies carry it: its plane or axis and count, and the pairs the cage's points make
// now, its points without partners named by their ids.
json symmetry_report(std::uint64_t body, const mesh::WorkingCage& cage, const SymmetrySummary& symmetry);

// What the document says when it will not record an edit ("The document refused to record that
// <noun>.") under `message_id`.
struct CageRecordWords {
  std::string_view message_id;
  std::string_view refused;
};
// `cage` made the body's cage as one undo step labelled `label`: the feature's id, or the refusal.
struct RecordedCage {
  std::optional<Outcome> refusal;
  std::string feature_id;
};
RecordedCage record_cage(Context& context, const doc::Body& body, doc::Cage cage, std::string label,
                         const CageRecordWords& words);
Event cage_changed_event(const std::string& body_id);
// The edited cage written back to `body` as one undo step labelled `label`, the body's symmetry kept:
// the command's `reply` with the body's id, the feature and the cage's counts and box added, and one
// event.
Outcome record_cage_edit(Context& context, const doc::Body& body, const mesh::WorkingCage& edited, std::string label,
                         const CageRecordWords& words, json reply = json::object());
// An edit that found nothing to change: the reply with the body's id and a null feature, recording
// nothing and sending no event.
Outcome unchanged_cage_edit(const doc::Body& body, json reply);

// A message naming one id, and one naming a list of them ("a, b and c"), each item kept as a nested
// message so a client can word the list in another language from the ids alone.
json id_list_item(const std::string& id);
json id_list_message(const std::vector<json>& items);

// A list of cage element ids of one body: at least one, each a text the handler checks itself.
CageIdsField cage_id_list_field(std::string name, std::string description);
// A number between two whole bounds, written as integers the way the schema shows them.
json whole_bounded_number_schema(std::string description, std::int64_t minimum, std::int64_t maximum);

// The arguments every primitive takes beside its sizes and face counts.
struct CagePrimitiveFields {
  TextField name;
  PointField origin;
  IntegerField segments;
  SchemaField group;
  CagePrimitiveFields();
};
const CagePrimitiveFields& cage_primitive_fields();
// A count of cage faces along one direction: `minimum` to 64.
IntegerField face_count_field(std::string name, std::string description, std::int64_t minimum,
                              std::int64_t fallback);
// The primitive's schema: name, the command's own fields in order, then origin, segments and group.
json cage_primitive_schema(std::initializer_list<std::reference_wrapper<const ArgumentField>> own);
// What every primitive's summary ends with.
std::string_view cage_primitive_closing();

// One B-spline surface description per fitted patch: bicubic, its knots in both directions, the
// end knots clamped (multiplicity 4).
std::vector<kernel::SplinePatch> spline_patches(const mesh::SurfaceFit& fit);

// The built cage moved to `origin` and stored in a new subdiv body as one undo step: the reply
// with the body's ids and the cage's counts and box, and one event.
Outcome add_cage_body(Context& context, std::string shape_word, mesh::WorkingCage built);

}  // namespace kelvo::bus
