// feature.extrude_cage: pushes named cage faces out along their patch's direction and grows a wall
// of new quads from every edge round them. The faces keep their ids, so a selection extrudes again.
#include <algorithm>

#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/refusals.hpp"
#include "modelling/primitive_bodies.hpp"
#include "subdiv_commands.hpp"
#include "document/body.hpp"
#include "mesh/cage_extrude.hpp"
#include "modelling/new_body_reply.hpp"

namespace kelvo::bus {
namespace feature_extrude_cage_detail {

// Used when the faces were read without trouble but their body has no cage to extrude.
const NoCageWords no_cage{"feature.extrude_cage", "pushes out the faces of a freeform body's cage"};

// Limits the argument to cage faces of one body; whether a face number is in the cage is tested
// later, in extrude_faces().
const CageListWords face_words{
    .kinds = {doc::EntityKind::cage_face},
    .wrong_id = not_cage_face_id,
    .wrong_id_hint = {"id_text.not_cage_face.hint",
                      "A cage face is \"cf:<body>.<n>\", e.g. \"cf:1.4\". query.cage lists a freeform body's faces, "
                      "and a click on its surface selects one."},
    .two_bodies = faces_of_two_bodies,
    .two_bodies_hint = {"subdiv.faces_two_different_bodies.hint",
                        "feature.extrude_cage pushes out faces of one body at a time - extrude each body's faces in a "
                        "call of its own."},
};
// Needed as a refusal of its own because the schema's range runs from -10000 to 10000 and so lets
// 0 through.
constexpr Refusal distance_zero{
    ErrorCode::invalid_argument, "subdiv.distance_would_put_every",
    "distance is 0, which would put every new wall's two edges on top of each other.",
    "Send a distance other than 0 - positive pushes the faces out, negative pushes them in."};
// Covers what the mesh code rejects about the chosen patch, with its reason put into the message.
constexpr Refusal extrusion_refused{
    ErrorCode::invalid_argument, "feature.extrude_cage.refused", "Body {id}'s faces cannot be extruded: {reason}.",
    "Nothing was changed. Extrude faces that share an edge with faces you leave where they are."};

// Shared by extrude_faces() and the schema through argument_fields.
struct ExtrudeCageArguments {
  CageIdsField faces = cage_id_list_field(
      "faces",
      "The cage faces to push out, e.g. [\"cf:1.4\"] - all of ONE subdiv body. Faces that share an edge move together "
      "as one patch. query.cage lists a body's faces; a click on a freeform body's surface selects the cage face "
      "under it.");
  // The closing true makes the field required, so the handler reads it directly and has no default
  // to fall back on.
  NumberField distance{"distance",
                       whole_bounded_number_schema(
                           "How far, in millimetres, each patch moves along its own outward direction (the "
                           "area-weighted average of its faces' normals - a single face's own normal). Negative "
                           "pushes the faces in. Not 0.",
                           -10000, 10000),
                       true};
  SchemaField group = group_field();
};

// Translates the named faces to positions, has the mesh code move them and build the walls on a
// working copy, and records the new cage last. A refusal on the way leaves the document untouched.
Outcome extrude_faces(Context& context) {
  const ExtrudeCageArguments& fields = argument_fields<ExtrudeCageArguments>();
  CageElements read = read_cage_elements(context, argument_fields<ExtrudeCageArguments>().faces, face_words);
  // Must come before read.body is dereferenced.
  if (read.refusal) return std::move(*read.refusal);
  const doc::Body& body = *read.body;
  if (std::optional<Outcome> refusal = refuse_no_cage(body, no_cage)) return std::move(*refusal);
  const doc::Cage* stored = body.cage_part();
  std::vector<std::uint64_t> positions;
  // Each number is checked before it is looked up, because the position is cast to unsigned
  // without a further test. Repeats are still in the list here and are checked again, which does
  // no harm.
  for (const CageElement& face : read.elements) {
    if (std::optional<Outcome> refusal = check_cage_face_number(body, *stored, face.number)) return std::move(*refusal);
    positions.push_back(static_cast<std::uint64_t>(stored->face_position(face.number)));
  }
  // Read after the faces, so a call with both a bad face and a distance of 0 is refused for the
  // face.
  const double distance = fields.distance.read(context.args);
  // An exact comparison: 0.001 is accepted, and a negative zero is refused as well since it equals
  // 0.
  if (distance == 0.0) return Outcome::failure(distance_zero);
  // Repeats are removed on positions, which works because the same number gives the same position.
  // Without it a face sent twice would be listed twice in the reply and counted twice in the
  // label.
  std::sort(positions.begin(), positions.end());
  positions.erase(std::unique(positions.begin(), positions.end()), positions.end());

  // Positions come from the stored cage and are used on this copy, so both must hold their faces
  // in the same order.
  const mesh::WorkingCage cage = mesh::cage_from_body(*stored);
  // The sign of distance passes through unchanged; a negative value pushes each patch in against
  // its outward direction.
  const mesh::CageExtrusion extrusion = mesh::extrude_cage_faces(cage, positions, distance);
  // An empty reason means success; the cage, walls and regions are used after this test.
  if (!extrusion.reason.empty()) {
    return Outcome::failure(extrusion_refused, {{"id", body.id}, {"reason", extrusion.reason.to_message()}},
                            {body.id});
  }
  // Looks positions up in the new cage, as the walls do not exist in the old one. The same
  // function is used for the extruded faces, whose positions were taken before the edit, so the
  // extrusion must leave existing faces at their positions.
  const auto ids = [&](const std::vector<std::uint64_t>& list) {
    json named = json::array();
    for (std::uint64_t position : list) {
      named.push_back(cage_face_id(body.number, doc::Cage::face_number(extrusion.cage, position)));
    }
    return named;
  };
  // One entry for each patch, with the direction it moved in. Two faces that share an edge give
  // one entry; two that lie apart give two, and their directions can differ.
  json regions = json::array();
  for (const mesh::ExtrudeRegion& region : extrusion.regions) {
    regions.push_back({{"faces", ids(region.faces)},
                       {"direction", point_json(region.direction.x, region.direction.y, region.direction.z)}});
  }
  // Counts the distinct faces that were pushed out, not the new walls.
  const std::string count =
      positions.size() == 1 ? std::string("1 face") : std::to_string(positions.size()) + " faces";
  // The only step that changes the document. "faces" repeats the extruded ids so a caller can
  // extrude the same selection again, while "walls" holds the ids that are new.
  return record_cage_edit(
      context, body, extrusion.cage, "Extrude " + count + " of " + body.name,
      {"subdiv.document_refused_record_extrusion", "The document refused to record that extrusion."},
      // As sent: a whole distance stays whole in the record.
      {{"distance", context.args.at(argument_fields<ExtrudeCageArguments>().distance.name())},
       {"faces", ids(positions)},
       {"walls", ids(extrusion.walls)},
       {"regions", std::move(regions)}});
}

}  // namespace feature_extrude_cage_detail

// Connects the command name to extrude_faces() and publishes the argument schema.
CommandDef feature_extrude_cage() {
  using namespace feature_extrude_cage_detail;
  // The same instance the handler uses, so a field renamed in the struct is renamed in both
  // places.
  const ExtrudeCageArguments& fields = argument_fields<ExtrudeCageArguments>();
  return {
      .name = "feature.extrude_cage",
      .summary =
          "Extrude faces of a SUBDIV (freeform) body's control cage - the first step of shaping one: the chosen faces "
          "move out by distance, and a wall of new cage faces grows from every edge around them, so the smooth "
          "surface bulges out into an arm, a leg, a spout. Faces that share an edge move together as one patch along "
          "that patch's own outward direction, faces that do not each along their own. The extruded faces keep "
          "their ids (cf:<body>.<n>), so the same selection can be extruded again; the reply lists the new wall "
          "faces under walls. One step, one undo, a timeline feature. Refused, by name: a face that is not a cage "
          "face, faces of two bodies, a body that is not a subdiv body, a distance of 0, every face of a closed cage "
          "(that would only move the body), faces that point opposite ways, and faces that touch at a point by a "
          "corner alone.",
      .schema = object_schema({fields.faces, fields.distance, fields.group}),
      .handler = extrude_faces,
      .command_class = CommandClass::recorded,
      .needs_document = true,
      .representations = Representations::subdiv,
  };
}

}  // namespace kelvo::bus
