// feature.split: one solid divided into separate bodies along a cutting tool, every piece kept. The
// largest piece stays the body that was split; the tool is only read.
#include <utility>

#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/session/pending_work.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "mesh_frame/mesh_frame.hpp"
#include "document/document.hpp"
#include "kernel/split.hpp"
#include "modelling/cutting_tool.hpp"
#include "modelling/direct_edit_frame.hpp"

namespace kelvo::bus {
namespace feature_split_detail {

// Used by split_body for the exact path only. A body with mesh triangles has already gone to
// split_mesh_body by the time exact_faces_of consults these.
constexpr RepresentationRefusals split_refusals{
    {"not_exact.split",
     "{id} is a {representation, select, mesh {mesh} subdiv {subdiv} field {field} other {non-exact}} body - it holds "
     "no exact faces or edges. A split divides SOLID bodies."},
    {"wire_body.split",
     "{id} is a wire body - curves with no faces and no enclosed material. A split divides SOLID bodies, and a curve "
     "has no material to divide."}};
// A sheet passes exact_faces_of because its faces are exact, so split_body tests for it separately
// and answers with this.
constexpr Refusal sheet_body{
    ErrorCode::invalid_argument, "sketch.sheet_split_divides_solid",
    "{body} is a sheet \u2014 a split divides SOLID bodies, and this one has no enclosed material.",
    "feature.trim divides a sheet: its remove points name the pieces that go. A keep-every-piece sheet split is not "
    "built."};
// Used when the kernel itself reports that the tool had no effect. one_piece_hint below goes with
// the same message but covers a split that the kernel completed and that still left one piece.
constexpr MessageTemplate nothing_divided_hint{
    "mesh_split.tool_divide_nothing_would.hint_sketch",
    "Move the tool so it passes clean through the body: a tool that misses, or scores it only part way, leaves one "
    "piece and a split that changes nothing is refused."};
constexpr MessageTemplate one_piece_hint{"mesh_split.tool_divide_nothing_would.hint_sketch_2",
                                         "Move the tool so it passes clean through the body."};
// Handed by address to commit_solid_edit in place of a wording of its own, so the reply speaks of
// a split.
constexpr Refusal document_refused{
    ErrorCode::kernel_op_failed, "sketch.document_refused_record_split", "The document refused to record that split.",
    "Call query.tree and try again \u2014 the body this feature was about is no longer in the document."};

// The cutting fields are shared with other commands and take their descriptions from
// split_tool_wording. The same wording is passed to resolve_cutting_tool, so the schema and the
// refusals describe the tool in the same terms.
struct SplitArguments {
  CuttingToolFields cutting{split_tool_wording};
  TextField body{"body",
                 "The SOLID body to divide, e.g. \"bd:1\". A sheet is refused: feature.trim divides sheets, with its "
                 "remove points naming what goes.",
                 {.required = true}};
  SchemaField group{"group", group_schema()};
};

// Both ways of ending with an undivided body come through here, so they share one error code and
// message and differ only in the hint.
Outcome refuse_nothing_divided(const doc::Body& body, const MessageTemplate& hint) {
  return Outcome::failure(make_error_with_entities(ErrorCode::nothing_to_meet, nothing_divided_message, hint,
                                                   {{"name", body.name}, {"body", body.id}}, {body.id}));
}

// Mesh bodies branch off early to split_mesh_body. An exact solid goes on through tool resolution,
// one of two kernel calls and commit_solid_edit, which also receives the answers for a one-piece
// result and a refused commit.
Outcome split_body(Context& context) {
  const SplitArguments& fields = argument_fields<SplitArguments>();
  doc::Document& document = *context.document_slot().document;
  Outcome refusal;
  const doc::Body* body = find_body_operand(document, fields.body.read(context.args), refusal);
  if (!body) return refusal;
  // This has to stand before exact_faces_of, whose refusals turn away a body without exact faces.
  // With the two swapped, a mesh body would be refused and never reach its own split.
  if (body->mesh_triangles()) {
    const json& args = context.args;
    const SupportFields& support = fields.cutting.support;
    // Only the presence of each tool argument is noted, not its value. The three ways to name a
    // plane fold into one flag: sending just `face` gives plane true, tool false and profile
    // false, and split_mesh_body can judge from that which kind of tool was named.
    const MeshSplitTools tools{
        .tool = fields.cutting.tool.present(args),
        .plane = support.plane.present(args) || support.face.present(args) || support.construction_plane.present(args),
        .profile = fields.cutting.profile.present(args)};
    return split_mesh_body(context, document, fields.body.read(args), *body, tools);
  }
  const kernel::Solid* exact = exact_faces_of(*body, split_refusals, refusal);
  if (!exact) return refusal;
  // Both sheets and solids reach this point, and a sheet has no material to divide.
  if (exact->shape.is_sheet()) return Outcome::failure(sheet_body, {{"body", body->id}}, {body->id});

  CuttingTool tool;
  // The body and its id are passed along with the arguments, so the tool is resolved in relation
  // to the body being cut. Nothing in `tool` may be read until this returns without a refusal.
  if (std::optional<Outcome> refused =
          resolve_cutting_tool(context.args, document, *body, body->id, split_tool_wording, tool)) {
    return std::move(*refused);
  }
  kernel::KernelError error;
  kernel::CombineHistory history;
  // A plane travels as a point and a normal and is unbounded. A sheet or profile tool travels as a
  // shape and cuts only as far as it reaches.
  const kernel::Solid result = tool.is_plane
                                   ? kernel::split_with_plane(exact->shape, tool.point, tool.normal, error, history)
                                   : kernel::split_with_tool(exact->shape, tool.shape.shape, error, history);
  // Checked ahead of the general failure test so that a tool that misses is answered with advice
  // on moving it.
  if (error.kind == kernel::KernelError::Kind::no_effect) return refuse_nothing_divided(*body, nothing_divided_hint);
  if (error.reports_failure()) return refuse_kernel_error(error);

  // Built before the commit, while `body` still points at the unsplit body whose name and id it
  // quotes. It is a prepared answer, used only if the commit finds a single piece.
  const Outcome one_piece = refuse_nothing_divided(*body, one_piece_hint);
  // The empty braces are the operand's face list, since a split concerns the whole body and names
  // no faces. one_piece is a local passed by address, which is sound because it lives until this
  // call returns.
  return commit_solid_edit(context, document, {body, body->id, {}}, result, history,
                           {.shape_word = "split",
                            .label = "Split " + body->name,
                            .one_piece = &one_piece,
                            .document_refused = &document_refused});
}

}  // namespace feature_split_detail

// Besides tying schema to handler, this declares mesh among the accepted representations. That
// setting belongs with the mesh branch in split_body, so the two should change together.
CommandDef feature_split() {
  using namespace feature_split_detail;
  const SplitArguments& fields = argument_fields<SplitArguments>();
  return {
      .name = "feature.split",
      .summary =
          "Divide a SOLID body into separate bodies along a cutting tool, keeping every piece. Name the body in "
          "`body` and the tool as exactly one of `plane`/`face`/`constructionPlane` (an unbounded plane), `tool` (a "
          "sheet body, bounded) or `profile` (a sketch region extended perpendicular to its sketch into a fence). The "
          "largest piece by volume keeps the body's ID and name; the others become new bodies in the same undo step. "
          "The tool is never consumed. A tool that does not pass clean through is refused, since a split that leaves "
          "one piece would change nothing. Solid material is removed with feature.combine \"cut\" instead, and pieces "
          "are cut off a sheet with feature.trim. A mesh body (a scan made with body.from_reference_mesh) is split by a "
          "plane only (`plane`, `face` or `constructionPlane`), provided it closes up into a solid "
          "(feature.repair_mesh first if not), and every piece stays a mesh body, capped flat where the plane "
          "passed.",
      .schema = object_schema({fields.cutting.support.plane, fields.cutting.support.face,
                               fields.cutting.support.construction_plane, fields.body, fields.cutting.tool,
                               fields.cutting.profile, fields.group}),
      .handler = split_body,
      .command_class = CommandClass::recorded,
      .needs_document = true,
      .representations = Representations::mesh,
      .beside = beside_when_large,
  };
}

}  // namespace kelvo::bus
