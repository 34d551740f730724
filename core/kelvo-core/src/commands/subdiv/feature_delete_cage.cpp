// feature.delete_cage: opens a hole in a freeform body's cage. Kept faces keep their numbers and
// every point keeps its index, so the ids round the hole still name what they named.
#include <algorithm>

#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/refusals.hpp"
#include "modelling/primitive_bodies.hpp"
#include "subdiv_commands.hpp"
#include "document/body.hpp"
#include "mesh/cage_delete.hpp"

namespace kelvo::bus {
namespace feature_delete_cage_detail {

// The third string redirects callers who name an exact body, for which another command does the
// job.
const NoCageWords no_cage{"feature.delete_cage", "deletes the faces of a freeform body's cage",
                           "An exact body's faces are removed and healed with feature.delete_face."};

// Cage faces are the one kind accepted, so an edge or point id is refused while reading and
// delete_faces() can treat each element as a face.
const CageListWords face_words{
    .kinds = {doc::EntityKind::cage_face},
    .wrong_id = not_cage_face_id,
    .wrong_id_hint = {"id_text.not_cage_face.hint_subdiv",
                      "A cage face is \"cf:<body>.<n>\", e.g. \"cf:1.4\". query.cage lists a freeform body's faces, "
                      "and a click on its surface selects one. A whole body is deleted with doc.delete."},
    .two_bodies = faces_of_two_bodies,
    .two_bodies_hint = {"subdiv.faces_two_different_bodies.hint_subdiv",
                        "feature.delete_cage deletes faces of one body at a time - send each body's faces in a call "
                        "of its own."},
};
// Used when the mesh code rejects the hole itself, after the ids and the face count have passed.
constexpr Refusal deletion_refused{
    ErrorCode::invalid_argument, "feature.delete_cage.refused", "Body {id}'s faces cannot be deleted: {reason}.",
    "Nothing was changed. Delete the faces on either side of that point too, or fewer faces, so what is left meets "
    "itself along edges."};

// Both texts branch on {followed}. With symmetric partners involved, the caller may have meant to
// remove one half, so the hint points at the symmetry; otherwise it points at deleting the body.
constexpr PlainRefusal every_face{
    ErrorCode::invalid_argument,
    {"Those are every face body {id}'s cage has{followed, select, yes { with their {partners} symmetric partners} "
     "other {}}, so deleting them would leave nothing."},
    {"{followed, select, yes {To cut one side of a symmetric body away, remove its symmetry first "
     "(feature.symmetry_cage with type \"none\").} other {Delete the whole body with doc.delete, or keep at least "
     "one face.}}"}};

// Shared by delete_faces() and the schema through argument_fields.
struct DeleteCageArguments {
  CageIdsField faces = cage_id_list_field(
      "faces",
      "The cage faces to delete, e.g. [\"cf:1.4\"] - all of ONE subdiv body. query.cage lists a body's faces; a click "
      "on a freeform body's surface selects the cage face under it.");
  SchemaField group = group_field();
};

// Works with two ways of naming a face: numbers, which appear in ids, and positions, which the
// mesh code takes. Ids are checked and translated to positions, symmetric partners are added, and
// the results are turned back into ids for the reply.
Outcome delete_faces(Context& context) {
  CageElements read = read_cage_elements(context, argument_fields<DeleteCageArguments>().faces, face_words);
  // Must come before read.body is dereferenced.
  if (read.refusal) return std::move(*read.refusal);
  const doc::Body& body = *read.body;
  if (std::optional<Outcome> refusal = refuse_no_cage(body, no_cage)) return std::move(*refusal);
  const doc::Cage* stored = body.cage_part();
  std::vector<std::uint64_t> numbers;
  for (const CageElement& face : read.elements) numbers.push_back(face.number);
  // Repeats have to go because the later test compares a count. On a cage of two faces, sending
  // face 4 twice would otherwise count as two and be refused as every face.
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  std::vector<std::uint64_t> positions;
  // The number is checked before face_position, whose result is cast to unsigned with no test
  // here. One bad number refuses the whole call.
  for (std::uint64_t number : numbers) {
    if (std::optional<Outcome> refusal = check_cage_face_number(body, *stored, number)) return std::move(*refusal);
    positions.push_back(static_cast<std::uint64_t>(stored->face_position(number)));
  }
  // The positions found in the stored cage are used on this copy, so cage_from_body has to keep
  // the faces in the same order.
  const mesh::WorkingCage cage = mesh::cage_from_body(*stored);
  // Positions, like the list they are derived from, and empty when the body has no symmetry.
  std::vector<std::uint64_t> partners;
  const SymmetrySummary symmetry = cage_symmetry_summary(*stored);
  if (symmetry.present) {
    partners = mesh::symmetric_partner_faces(cage, mesh::pair_symmetric_points(cage, symmetry), positions);
  }
  // Joined without removing repeats. The count below is therefore right only as long as the
  // partners leave out faces already in positions.
  std::vector<std::uint64_t> every = positions;
  every.insert(every.end(), partners.begin(), partners.end());
  // Compares with the live faces of the cage. Three named faces with three partners on a cage of
  // six live faces add up to 6 and are refused, although the caller named just half of them.
  if (every.size() == mesh::live_face_count(*stored)) {
    return Outcome::failure(
        every_face,
        {{"id", body.id}, {"followed", partners.empty() ? "no" : "yes"}, {"partners", std::to_string(partners.size())}},
        {body.id});
  }
  // Both named faces and partners go in one deletion, so the check on the remaining shape sees the
  // final hole and not a half-finished one.
  const mesh::FaceDeletion deletion = mesh::delete_cage_faces(cage, every);
  // A non-empty reason means there is no usable result, so deletion's other members are read after
  // this test.
  if (!deletion.reason.empty()) {
    return Outcome::failure(deletion_refused, {{"id", body.id}, {"reason", deletion.reason.to_message()}}, {body.id});
  }

  // The caller passes the function that makes the id, so one loop serves faces, rim edges and
  // points. The lists given to it must hold numbers, not positions.
  const auto ids = [&](const std::vector<std::uint64_t>& list, auto make_id) {
    json named = json::array();
    for (std::uint64_t number : list) named.push_back(make_id(body.number, number));
    return named;
  };
  // Partners are still positions and need translating. The lookup uses cage, the copy from before
  // the deletion, because these faces are gone from deletion.cage.
  std::vector<std::uint64_t> followed;
  for (std::uint64_t position : partners) followed.push_back(doc::Cage::face_number(cage, position));
  // Includes the partners: one named face with one partner is labelled "2 faces" in the timeline.
  const std::uint64_t count = deletion.deleted_faces.size();
  const std::string faces = count == 1 ? std::string("1 face") : std::to_string(count) + " faces";
  // "faces" lists everything deleted and "followed" the part of it that came from the symmetry, so
  // a caller must not add the two together. "closed" is computed from the cage after the deletion.
  return record_cage_edit(context, body, deletion.cage, "Delete " + faces + " of " + body.name,
                          {"subdiv.document_refused_record_deletion", "The document refused to record that deletion."},
                          {{"faces", ids(deletion.deleted_faces, cage_face_id)},
                           {"followed", ids(followed, cage_face_id)},
                           {"rim", ids(deletion.rim, cage_edge_id)},
                           {"points", ids(deletion.retired_points, cage_point_id)},
                           {"closed", mesh::cage_is_closed(deletion.cage)}});
}

}  // namespace feature_delete_cage_detail

// Connects the command name to delete_faces() and publishes the argument schema.
CommandDef feature_delete_cage() {
  using namespace feature_delete_cage_detail;
  // Taken from the same instance that the handler reads, which keeps the schema and the reading in
  // step.
  const DeleteCageArguments& fields = argument_fields<DeleteCageArguments>();
  return {
      .name = "feature.delete_cage",
      .summary =
          "Delete faces of a SUBDIV (freeform) body's control cage, leaving a HOLE: the faces round it keep their "
          "shape and their ids, and the edges of the hole become the cage's open rim (the smooth surface ends there), "
          "listed under rim - a closed body becomes an open one, as a Freeform Plane is. This is the way to open a "
          "body before bridging two holes into a handle, or to cut away the half of a body that is to be mirrored. "
          "Every deleted face's id (cf:) is RETIRED and never reused, and a cage point no face uses any more is "
          "retired too (listed under points); a crease on an edge of the hole goes with it. On a body with a symmetry "
          "each face's partners are deleted too, listed under followed (set the symmetry to none first to cut one "
          "side away). One step, one undo, a timeline feature. Refused, by name: an id that is not a cage face, faces "
          "of two bodies, a body that is not a subdiv body, a face already deleted, every face the cage has (delete "
          "the body instead), and a hole that would leave two parts of the cage touching at a point by a corner "
          "alone.",
      .schema = object_schema({fields.faces, fields.group}),
      .handler = delete_faces,
      .command_class = CommandClass::recorded,
      .needs_document = true,
      .representations = Representations::subdiv,
  };
}

}  // namespace kelvo::bus
