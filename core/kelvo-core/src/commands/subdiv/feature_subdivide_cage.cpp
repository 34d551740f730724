// feature.subdivide_cage: refines a freeform body's whole cage once. The limit surface keeps its
// shape; old points and faces keep their ids, old edges are retired.
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/refusals.hpp"
#include "modelling/primitive_bodies.hpp"
#include "mesh_frame/mesh_frame.hpp"
#include "subdiv_commands.hpp"
#include "document/body.hpp"
#include "mesh/cage_subdivide.hpp"

namespace kelvo::bus {
namespace feature_subdivide_cage_detail {

// Refines a whole cage in memory and hands the result to the document as one recorded edit.
// subdivide runs its checks in order of cost: the body must be found, it must hold a cage, the
// predicted face count must fit the limit, and only then is the refinement computed. Each refusal
// written here returns before record_cage_edit is reached, so the stored cage is still as it was.
// The definition at the end builds its schema from the same SubdivideCageArguments the handler
// reads through, which keeps the advertised fields and the ones read in step.
const NoCageWords no_cage{"feature.subdivide_cage", "subdivides a freeform body's cage",
                           "An exact body has faces, not a cage: divide one of them with feature.split_face."};

// The faces a freeform cage may have after a subdivision.
constexpr std::uint64_t kMostSubdividedFaces = 62500;

// Used once the refinement itself has been tried: {reason} carries the text that
// subdivide_whole_cage gave for failing.
constexpr Refusal subdivision_refused{ErrorCode::invalid_argument, "feature.subdivide_cage.refused",
                                      "Body {id}'s cage cannot be subdivided: {reason}.",
                                      "Nothing was changed. Call query.cage to see the cage as it is."};

// Decided before any refinement, from the predicted count. The factor of four holds for quads; an
// n-sided face becomes n pieces, so a triangle gives only three.
constexpr PlainRefusal too_many_faces{
    ErrorCode::invalid_argument,
    {"Subdividing body {id}'s cage would give it {faces} faces - past the {most} a freeform cage may have."},
    {"Nothing was changed. Shape this cage as it is, or start from a coarser one: every subdivision multiplies the "
     "faces by about four."}};

struct SubdivideCageArguments {
  TextField body{"body",
                 "The subdiv (freeform) body whose whole cage to subdivide, e.g. \"bd:1\". An exact or mesh body is "
                 "refused: it has no cage.",
                 {.required = true}};
  SchemaField group = group_field();
};

Outcome subdivide(Context& context) {
  FoundMeshBody found = find_named_body(context, argument_fields<SubdivideCageArguments>().body, subdiv_not_body_hint);
  // A refusal has to be handed back before found.record is dereferenced on the next line.
  if (found.refusal) return std::move(*found.refusal);
  const doc::Body& body = *found.record;
  // stored is dereferenced below without a null test of its own, so this check has to stay ahead
  // of every use of it.
  if (std::optional<Outcome> refusal = refuse_no_cage(body, no_cage)) return std::move(*refusal);
  const doc::Cage* stored = body.cage_part();
  // Checked from the corner counts alone, so an oversized request costs no refinement.
  const std::uint64_t faces = mesh::subdivided_face_count(*stored);
  // The limit itself is allowed. A cage of 15625 quads would give exactly 62500 faces and passes,
  // while 15626 quads would give 62504 and are refused.
  if (faces > kMostSubdividedFaces) {
    return Outcome::failure(
        too_many_faces,
        {{"id", body.id}, {"faces", std::to_string(faces)}, {"most", std::to_string(kMostSubdividedFaces)}}, {body.id});
  }
  // The refinement works on a WorkingCage made from the stored one and returns a separate result,
  // so *stored still describes the old cage for the counts reported further down.
  const mesh::CageEditResult finer = mesh::subdivide_whole_cage(mesh::cage_from_body(*stored));
  // An empty reason is the success signal; finer.cage and finer.indices are used only after this
  // test.
  if (!finer.reason.empty()) {
    return Outcome::failure(subdivision_refused, {{"id", body.id}, {"reason", finer.reason.to_message()}}, {body.id});
  }
  // finer.indices holds positions in the finer cage's face list, whereas an id carries the face's
  // lasting number. The two can differ once faces have been deleted, so each position goes through
  // face_number before an id is made.
  json appended = json::array();
  for (std::uint64_t position : finer.indices) {
    appended.push_back(cage_face_id(body.number, doc::Cage::face_number(finer.cage, position)));
  }
  // Both Before counts are evaluated as arguments, ahead of the call's own work, so they describe
  // the cage as it was before the edit is recorded.
  return record_cage_edit(
      context, body, finer.cage, "Subdivide " + body.name,
      {"subdiv.document_refused_record_subdivision", "The document refused to record that subdivision."},
      {{"faces", std::move(appended)},
       {"cagePointsBefore", mesh::live_point_count(*stored)},
       {"cageFacesBefore", mesh::live_face_count(*stored)}});
}

}  // namespace feature_subdivide_cage_detail

// The face limit in the summary is built from kMostSubdividedFaces, so changing the constant
// changes the check, the refusal and this text together.
CommandDef feature_subdivide_cage() {
  using namespace feature_subdivide_cage_detail;
  const SubdivideCageArguments& fields = argument_fields<SubdivideCageArguments>();
  return {
      .name = "feature.subdivide_cage",
      .summary =
          "Subdivide a SUBDIV (freeform) body's whole control cage once: every face is split into four-sided faces (a "
          "quad into four, an n-sided face into n) and every point moves to where the finer cage needs it, so the "
          "smooth surface stays EXACTLY the same shape and there are about four times as many cage points, edges and "
          "faces to shape with feature.move_cage, feature.extrude_cage and the rest. Every point keeps its id (cx:), "
          "and every face keeps its id for the piece at its first corner, the other pieces being new faces listed "
          "under faces. Every edge is split, so every old edge id (ce:) is RETIRED and never reused. A crease stays a "
          "crease (a soft one loses a level, which is what keeps the surface the same). One step, one undo, a "
          "timeline feature. Refused, by name: an id that is not a body, a body that is not a subdiv body, and a "
          "cage that would have more than " +
          std::to_string(kMostSubdividedFaces) + " faces.",
      .schema = object_schema({fields.body, fields.group}),
      .handler = subdivide,
      .command_class = CommandClass::recorded,
      .needs_document = true,
      .representations = Representations::subdiv,
  };
}

}  // namespace kelvo::bus
