// feature.split_face: a cutting tool imprinted onto named faces of one solid, so that each is
// divided along real, nameable edges a later fillet, draft or press-pull can act on. Nothing is
// removed and the body keeps its id; the tool is only read.
#include <utility>
#include <vector>

#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "document/document.hpp"
#include "document/naming_builders.hpp"
#include "kernel/split.hpp"
#include "modelling/cutting_tool.hpp"
#include "modelling/direct_edit_frame.hpp"

namespace kelvo::bus {
namespace feature_split_face_detail {

// Words the answer when the named faces belong to a body that is not an exact solid. split_faces
// passes it to resolve_solid_faces_operand with the phrase "a face split".
constexpr RepresentationRefusals split_face_refusals{
    {"not_exact.split_face",
     "{id} is a {representation, select, mesh {mesh} subdiv {subdiv} field {field} other {non-exact}} body - it holds "
     "no exact faces or edges. A face split edits a SOLID body's faces."},
    {"wire_body.split_face",
     "{id} is a wire body - curves with no faces and no enclosed material. A face split edits a SOLID body's faces, "
     "and a curve has none."}};
// Returned when the kernel reports no effect. That covers a tool that misses as well as one that
// runs exactly along an existing boundary, since neither adds an edge.
constexpr Refusal crosses_none{
    ErrorCode::nothing_to_meet, "sketch.tool_crosses_none_those",
    "The tool crosses none of those faces of {name} ({body}) \u2014 nothing would be imprinted.",
    "Move the tool so it crosses the faces you named, or name the faces it does cross: a tool that misses, or that "
    "lands exactly along a face's existing boundary, adds no edge, and an imprint that changes nothing is refused."};

// Two similar arguments meet in this struct: `faces` lists what is divided, while `face` inside
// the cutting fields names a plane to divide it with.
struct SplitFaceArguments {
  CuttingToolFields cutting{face_split_tool_wording};
  TextListField faces{"faces",
                      "Faces of ONE solid body to divide, e.g. [\"fc:1.5\"] - the faces the tool is imprinted onto. "
                      "Not to be confused with `face`, which is one way of naming the cutting PLANE. query.tree at "
                      "depth 3 lists a body's faces.",
                      true, {.min_items = 1, .max_items = 1000}};
  SchemaField group{"group", group_schema()};
};

// Works in the order faces, tool, kernel, commit. The faces come first because they determine the
// body, and resolve_cutting_tool needs that body and its id.
Outcome split_faces(Context& context) {
  const SplitFaceArguments& fields = argument_fields<SplitFaceArguments>();
  doc::Document& document = *context.document_slot().document;
  FaceEditOperand operand;
  // Null when the argument is absent, in which case the resolver is given an empty list to judge.
  const json* faces = fields.faces.find(context.args);
  if (std::optional<Outcome> refusal = resolve_solid_faces_operand(context, faces ? *faces : json::array(),
                                                                   "a face split", split_face_refusals, operand)) {
    return std::move(*refusal);
  }
  const doc::Body& body = *operand.body;
  CuttingTool tool;
  // Takes the same wording object that the cutting fields were built with, so a refusal matches
  // the schema's description of the tool.
  if (std::optional<Outcome> refused =
          resolve_cutting_tool(context.args, document, body, operand.body_id, face_split_tool_wording, tool)) {
    return std::move(*refused);
  }
  // The edge ids as they stand before the imprint. They must be read before the commit, because
  // they are what lets the reply report only the edges that the imprint added.
  const std::vector<std::string> prior_edges = naming::element_ids(body, naming::ElementKind::edge);
  const kernel::Shape& shape = body.brep_solid().shape;
  kernel::KernelError error;
  kernel::CombineHistory history;
  // The face indices limit the imprint to the named faces: with indices 0 and 4, a plane that also
  // crosses face 2 leaves that face undivided. The plane form passes a point and a normal, the
  // other form a bounded shape.
  const kernel::Solid result =
      tool.is_plane ? kernel::split_faces_with_plane(shape, operand.face_indices, tool.point, tool.normal, error, history)
                    : kernel::split_faces_with_tool(shape, operand.face_indices, tool.shape.shape, error, history);
  // Comes before the general check so that an imprint that adds nothing gets its own refusal and
  // never reaches the commit.
  if (error.kind == kernel::KernelError::Kind::no_effect) {
    return Outcome::failure(crosses_none, {{"name", body.name}, {"body", operand.body_id}}, {operand.body_id});
  }
  if (error.reports_failure()) return refuse_kernel_error(error);
  // The history links the pieces back to the faces they came from. Unlike feature.split, no
  // one-piece answer is supplied, because the body is expected to stay whole.
  return commit_solid_edit(
      context, document, operand, result, history,
      {.shape_word = "split_face", .label = "Split Face " + body.name, .prior_edge_ids = &prior_edges});
}

}  // namespace feature_split_face_detail

// The schema offers the three plane forms, the sheet tool and the profile side by side. That
// exactly one is sent is not expressed in this list, so the check is left to resolve_cutting_tool.
CommandDef feature_split_face() {
  using namespace feature_split_face_detail;
  const SplitFaceArguments& fields = argument_fields<SplitFaceArguments>();
  return {
      .name = "feature.split_face",
      .summary =
          "Divide the named faces of a SOLID body along a cutting tool, without cutting the body itself - the direct "
          "edit that draws a real, nameable boundary onto a face. The faces are faces of ONE body, named in `faces`, "
          "and the tool is exactly one of `plane`/`face`/`constructionPlane` (an unbounded plane), `tool` (a sheet "
          "body, bounded) or `profile` (a sketch region extended perpendicular to its sketch into a fence). Each "
          "named face is replaced by its pieces and every piece is kept: there is nothing to remove. The body keeps "
          "its ID, its name and its shape; the new edges come back in `edgeIds`. The tool is never consumed. A tool "
          "that crosses none of the named faces is refused and nothing is journaled. Dividing the body into separate "
          "bodies is feature.split; imprinting a sketch onto a sheet is feature.project_curve.",
      .schema = object_schema({fields.cutting.support.plane, fields.cutting.support.face,
                               fields.cutting.support.construction_plane, fields.faces, fields.cutting.tool,
                               fields.cutting.profile, fields.group}),
      .handler = split_faces,
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
