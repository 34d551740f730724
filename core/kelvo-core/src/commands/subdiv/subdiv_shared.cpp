/*
 * Builds the pieces the cage commands have in common: id texts, hints, symmetry reports, argument
 * fields, schemas and the step that turns a built cage into a body. Schema building and argument
 * reading go through the same shared field objects, so what a primitive advertises matches what is
 * read. A primitive hands its finished cage to add_cage_body, which offsets it, stores it, fills a
 * body draft and lets the document create the body. A cage that cannot be stored is refused before
 * the document is touched.
 */
#include <utility>

#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "document/recipe_json.hpp"
#include "modelling/primitive_bodies.hpp"
#include "subdiv_commands.hpp"
#include "document/body_creation.hpp"
#include "document/document.hpp"
#include "kelvo/entity_id.hpp"
#include "modelling/new_body_reply.hpp"

namespace kelvo::bus {
namespace subdiv_shared_detail {

// The three public id functions differ just in the kind they pass, so the form of the text is
// decided by format_entity_id alone.
std::string sub_entity_text(doc::EntityKind kind, std::uint64_t body, std::uint64_t element) {
  return doc::format_entity_id(doc::make_sub_entity_id(kind, body, element));
}

// Starts from the general point schema and replaces its description, because the origin here means
// the middle of the cage and not a corner.
json centre_schema() {
  json schema = point3_schema();
  schema["description"] = "The cage's CENTRE, millimetres, Z-up.";
  return schema;
}

}  // namespace subdiv_shared_detail

std::string cage_point_id(std::uint64_t body, std::uint64_t point) {
  return subdiv_shared_detail::sub_entity_text(doc::EntityKind::cage_point, body, point);
}
std::string cage_edge_id(std::uint64_t body, std::uint64_t edge) {
  return subdiv_shared_detail::sub_entity_text(doc::EntityKind::cage_edge, body, edge);
}
std::string cage_face_id(std::uint64_t body, std::uint64_t face) {
  return subdiv_shared_detail::sub_entity_text(doc::EntityKind::cage_face, body, face);
}

// Every representation other than "brep" gets the mesh sentence, so call this for a body already
// known to have no cage. A new kind of body would need its own branch here.
std::string not_subdiv_hint(std::string_view representation) {
  if (representation == "brep") return "An exact body's faces are pushed and pulled with feature.press_pull.";
  return "A mesh body has triangles and no cage; body.from_mesh makes it exact.";
}

// The summary's direction has two roles: it is the axis direction of a circular symmetry and the
// plane normal of a mirror. The count is reported for the circular kind alone.
json symmetry_report(std::uint64_t body, const mesh::WorkingCage& cage, const SymmetrySummary& symmetry) {
  const json origin = point_json(symmetry.origin.x, symmetry.origin.y, symmetry.origin.z);
  const json direction = point_json(symmetry.direction.x, symmetry.direction.y, symmetry.direction.z);
  json report = symmetry.circular
                    ? json{{"type", "circular"},
                           {"axis", {{"origin", origin}, {"direction", direction}}},
                           {"count", symmetry.count}}
                    : json{{"type", "mirror"}, {"plane", {{"origin", origin}, {"normal", direction}}}};
  // The pairing is worked out from the cage as it stands now, so the numbers follow edits made
  // since the symmetry was set. Unpaired points come back as bare numbers and need the body number
  // to become ids.
  const mesh::PointPairing pairing = mesh::pair_symmetric_points(cage, symmetry);
  json unpaired = json::array();
  for (std::uint64_t point : pairing.unpaired) unpaired.push_back(cage_point_id(body, point));
  report["pairedPoints"] = pairing.paired;
  report["fixedPoints"] = pairing.fixed;
  report["unpaired"] = std::move(unpaired);
  return report;
}

json cage_bounding_box_json(const doc::Cage& cage) { return bounding_box_json(mesh::cage_bounding_box(cage)); }

// The minimum of one item lets a handler take the first id as the one that names the body.
CageIdsField cage_id_list_field(std::string name, std::string description) {
  return CageIdsField(std::move(name), std::move(description), true, ListBounds{.min_items = 1});
}

// The bounds are integers so that they appear as 64 and not 64.0, while the type stays "number"
// and admits fractions between them.
json whole_bounded_number_schema(std::string description, std::int64_t minimum, std::int64_t maximum) {
  return {{"type", "number"}, {"description", std::move(description)}, {"minimum", minimum}, {"maximum", maximum}};
}

CagePrimitiveFields::CagePrimitiveFields()
    : name(body_name_field()),
      origin("origin", subdiv_shared_detail::centre_schema()),
      segments(segments_field("How finely the smooth surface is drawn: about this many facets round a full turn (64 "
                              "draws each cage face as a 16 by 16 grid). Display only - the cage is the body.")),
      group(group_field()) {}

const CagePrimitiveFields& cage_primitive_fields() { return argument_fields<CagePrimitiveFields>(); }

// The upper limit of 64 is the same for all callers; the lower limit and the fallback are theirs,
// and the fallback should lie between the two.
IntegerField face_count_field(std::string name, std::string description, std::int64_t minimum,
                              std::int64_t fallback) {
  return IntegerField(std::move(name), std::move(description),
                      {.minimum = minimum, .maximum = 64, .fallback = fallback});
}

// Combines the shared fields with the command's own. The references in `own` are read during the
// call and not kept.
json cage_primitive_schema(std::initializer_list<std::reference_wrapper<const ArgumentField>> own) {
  const CagePrimitiveFields& shared = cage_primitive_fields();
  json schema = object_schema({shared.name, shared.origin, shared.segments, shared.group});
  json& properties = schema["properties"];
  json required = json::array();
  for (const ArgumentField& field : own) {
    properties[field.name()] = field.schema();
    if (field.required()) required.push_back(field.name());
  }
  // This replaces whatever object_schema wrote under "required" and lists the command's own fields
  // alone, so the shared fields have to stay optional. With no required field of its own, the
  // schema keeps what object_schema gave it.
  if (!required.empty()) schema["required"] = std::move(required);
  return schema;
}

std::string_view cage_primitive_closing() {
  return " The cage is what is stored; query.tessellate draws the surface. A subdiv body has no exact faces, so exact "
         "modelling commands refuse it: convert it with body.from_subdiv for an exact solid. The reply's "
         "cageBoundingBox is the cage's box, which the surface lies inside.";
}

// Takes the cage by value because it is moved through the offset into storage. The caller builds
// it around its own zero point; the origin argument is applied here and nowhere else in this
// function.
Outcome add_cage_body(Context& context, std::string shape_word, mesh::WorkingCage built) {
  const CagePrimitiveFields& shared = cage_primitive_fields();
  const json& args = context.args;
  mesh::StoredCage stored = mesh::store_cage(mesh::offset_cage(std::move(built), shared.origin.read(args)));
  if (!stored.failure.empty()) {
    static constexpr PlainRefusal unstorable{
        ErrorCode::invalid_argument, {"{failure}."}, {"Ask for fewer cage faces. Nothing was added."}};
    // The failure text opens the sentence in the template "{failure}.", hence the capital letter.
    return Outcome::failure(unstorable, {{"failure", capitalise_first(stored.failure.text)}});
  }
  doc::Document& document = *context.document_slot().document;
  doc::BodyDraft draft = context.step<doc::BodyDraft>();
  draft.shape_text = std::move(shape_word);
  draft.name = shared.name.find(args).value_or("");
  draft.segments = read_segments(shared.segments, args);
  // The number is read before create_body and comes back on the made body, where it forms the
  // featureId of the reply.
  draft.feature_number = document.next_entity_number();
  draft.args = doc::recorded(args);
  // Counts and box are taken while the cage is still in `stored`; the next statement moves it into
  // the draft, after which it must not be read.
  const json counts{{"cagePoints", mesh::live_point_count(stored.cage)},
                    {"cageFaces", mesh::live_face_count(stored.cage)},
                    {"cageBoundingBox", cage_bounding_box_json(stored.cage)}};
  draft.cage = std::move(stored.cage);
  const doc::Body& made = document.create_body(std::move(draft));
  json reply{{"bodyId", made.id},
             {"name", made.name},
             {"featureId", doc::format_entity_id(doc::make_entity_id(doc::EntityKind::feature, made.feature_number))},
             {"representation", "subdiv"}};
  reply.update(counts);
  return Outcome::success(std::move(reply), {Event{"geometry.changed", {{"bodyIds", json::array({made.id})}}}});
}

json id_list_item(const std::string& id) {
  return {{"message", id}, {"messageId", "id_list.item"}, {"messageArgs", {{"id", id}}}};
}

// Folds the list from its end, so each step wraps the text built so far. For a, b and c it starts
// with c, makes "b and c", then "a, b and c". One item is returned as it is, and an empty list
// gives an empty message without an id.
json id_list_message(const std::vector<json>& items) {
  if (items.empty()) return {{"message", ""}};
  json rest = items.back();
  // Testing before decrementing keeps the unsigned index from wrapping: with three items i takes
  // the values 1 and 0, with one item the body is skipped.
  for (std::size_t i = items.size() - 1; i-- > 0;) {
    // True just for the innermost pair. With three items, i = 1 gives 1 + 2 == 3 and joins with
    // "and"; i = 0 gives 2 and joins with a comma. The same flag picks the message id and the
    // argument name "last" or "rest", which have to agree.
    const bool last_pair = i + 2 == items.size();
    const json& first = items[i];
    rest = {{"message", first["message"].get<std::string>() + (last_pair ? " and " : ", ") +
                            rest["message"].get<std::string>()},
            {"messageId", last_pair ? "id_list.and" : "id_list.comma"},
            {"messageArgs", {{"first", first}, {last_pair ? "last" : "rest", rest}}}};
  }
  return rest;
}

}  // namespace kelvo::bus
