// feature.trim: pieces cut away from a sheet body along a cutting tool, each named by the point it
// lies nearest. What remains keeps the body where it hangs together; separate remnants beyond the
// largest become bodies of their own. The tool is only read.
#include <utility>
#include <vector>

#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "document/document.hpp"
#include "bus/command/kernel_error_json.hpp"
#include "kernel/split.hpp"
#include "modelling/cutting_tool.hpp"
#include "modelling/direct_edit_frame.hpp"
#include "modelling/geometry_arguments.hpp"

namespace kelvo::bus {
namespace feature_trim_detail {

// The two wordings travel as a pair into exact_faces_of, which picks between them. A solid passes
// that check, so its refusal stands apart and is raised in trim_sheet.
constexpr RepresentationRefusals trim_refusals{
    {"not_exact.trim",
     "{id} is a {representation, select, mesh {mesh} subdiv {subdiv} field {field} other {non-exact}} body - it holds "
     "no exact faces or edges. A trim cuts SHEET bodies."},
    {"wire_body.trim",
     "{id} is a wire body - curves with no faces and no enclosed material. A trim cuts SHEET bodies, and a curve has "
     "no faces to cut."}};
constexpr Refusal solid_body{
    ErrorCode::invalid_argument, "sketch.solid_trim_cuts_sheet",
    "{body} is a solid \u2014 a trim cuts SHEET bodies, and this one has enclosed material.",
    "feature.combine with \"cut\" removes solid material, and feature.split divides a solid on this same tool "
    "vocabulary. A sheet's tree row carries \"sheet\": true."};
// Answers the kernel's no_effect kind, which covers a tool that misses and one that cuts only part
// of the way through.
constexpr Refusal nothing_trimmed{
    ErrorCode::nothing_to_meet, "sketch.tool_divide_nothing_would",
    "The tool does not divide {name} ({body}) \u2014 nothing would be trimmed.",
    "Move the tool so it crosses the sheet clean through: a tool that misses, or scores it only part way, leaves one "
    "connected piece and there is nothing to remove."};
// {reason} is the kernel's own message for the failure, put into the hint so the caller learns
// more than that some point was ambiguous.
constexpr Refusal ambiguous_remove{
    ErrorCode::invalid_argument, "trim.ambiguous_remove",
    "A `remove` point sits equidistant between two pieces, so \"nearest\" names neither.",
    "Move the point clearly toward the piece you want gone \u2014 {reason}."};
// For a trim, the kernel's result_invalid kind is read as this one case, a removal that leaves
// nothing.
constexpr Refusal removes_every_piece{
    ErrorCode::result_invalid, "sketch.trim_would_remove_every", "That trim would remove every piece of {name} ({body}).",
    "Keep at least one piece \u2014 a body reduced to nothing is refused rather than deleted, because deletion is a "
    "decision and not an arithmetic outcome."};
// commit_solid_edit receives this by address. As a namespace-scope constant it outlives the call,
// which a local would not do if the pointer were kept.
constexpr Refusal document_refused{
    ErrorCode::kernel_op_failed, "sketch.document_refused_record_trim", "The document refused to record that trim.",
    "Call query.tree and try again \u2014 the body this feature was about is no longer in the document."};

// The tool's fields are grouped in cutting and built from trim_tool_wording, the same wording
// trim_sheet gives to resolve_cutting_tool, so the schema and the refusals about the tool speak
// alike.
struct TrimArguments {
  CuttingToolFields cutting{trim_tool_wording};
  TextField body{"body",
                 "The SHEET body to trim, e.g. \"bd:1\" \u2014 its query.tree row carries \"sheet\": true. A solid is "
                 "refused: feature.combine with \"cut\" removes solid material, and feature.split divides a solid on "
                 "this same tool vocabulary.",
                 {.required = true}};
  // The count limits of 1 and 64 sit in the field, and trim_sheet passes the list on without
  // testing for an empty one. Points may outnumber the pieces removed: three points beside two
  // pieces remove two.
  PointListField remove{"remove",
                   "Which pieces go, one point per removal. The tool splits the sheet into pieces along their "
                   "intersection; each point removes the piece nearest it. Two points naming one piece are one "
                   "removal; removing every piece is refused \u2014 a trim is not a delete.",
                   point3_schema_described(
                       "A point beside the piece to remove, in document millimetres. It does not have to lie on the "
                       "sheet \u2014 the piece NEAREST the point is the one removed, so a point far out on one side "
                       "reads as \"the piece on that side\". A point sitting exactly between two pieces is refused "
                       "rather than guessed."),
                   {.least = 1, .most = 64, .required = true}};
  SchemaField group{"group", group_schema()};
};

// Translates kernel failure kinds into trim wording. It is called after error has reported a
// failure, so it has no success case.
Outcome refuse_trim_failure(const kernel::KernelError& error, const doc::Body& body) {
  using Kind = kernel::KernelError::Kind;
  // Built once for the two refusals that name the body; the ambiguous point's refusal uses a
  // reason in its place and attaches no body id.
  const json about = {{"name", body.name}, {"body", body.id}};
  switch (error.kind) {
    case Kind::no_effect: return Outcome::failure(nothing_trimmed, about, {body.id});
    case Kind::ambiguous_point: return Outcome::failure(ambiguous_remove, {{"reason", kernel::kernel_error_message(error)}});
    case Kind::result_invalid: return Outcome::failure(removes_every_piece, about, {body.id});
    // Kinds without a trim-specific meaning keep the shared kernel wording, so a kind added later
    // is still answered.
    default: return refuse_kernel_error(error);
  }
}

// Settles the body, then the points, then the tool, and calls the kernel once all three are known.
// The result is local until commit_solid_edit, so every refusal before it leaves the document
// unedited.
Outcome trim_sheet(Context& context) {
  const TrimArguments& fields = argument_fields<TrimArguments>();
  doc::Document& document = *context.document_slot().document;
  Outcome refusal;
  const doc::Body* body = find_body_operand(document, fields.body.read(context.args), refusal);
  if (!body) return refusal;
  // Null here means the body is not exact or has no faces, with the matching refusal already
  // filled in.
  const kernel::Solid* exact = exact_faces_of(*body, trim_refusals, refusal);
  if (!exact) return refusal;
  // Exact faces are not enough, since a solid has them too; this keeps a trim from opening a body
  // that encloses material.
  if (!exact->shape.is_sheet()) return Outcome::failure(solid_body, {{"body", body->id}}, {body->id});

  std::vector<Vec3> points = fields.remove.read(context.args);
  CuttingTool tool;
  // The convention turns round here: a value in the optional is a refusal, and an empty optional
  // means tool has been filled. The body is passed in as well, so the tool is resolved with the
  // sheet being trimmed at hand.
  if (std::optional<Outcome> refused =
          resolve_cutting_tool(context.args, document, *body, body->id, trim_tool_wording, tool)) {
    // Dereferencing the optional gives an lvalue, which a return does not move from by itself;
    // std::move avoids a copy of the outcome.
    return std::move(*refused);
  }
  kernel::KernelError error;
  kernel::CombineHistory history;
  // is_plane decides which members of tool are read: point and normal for an unbounded plane,
  // shape for a bounded sheet or fence. Both calls fill the same error and history, so what
  // follows need not know which ran.
  const kernel::Solid result =
      tool.is_plane ? kernel::trim_sheet_with_plane(exact->shape, tool.point, tool.normal, points, error, history)
                    : kernel::trim_sheet(exact->shape, tool.shape.shape, points, error, history);
  if (error.reports_failure()) return refuse_trim_failure(error, *body);
  // What remains arrives as a single Solid even when it lies in separate pieces, and nothing here
  // takes it apart. The sheet flag goes with it because this commit helper is not specific to
  // sheets, and the history carries the link back to the old faces.
  return commit_solid_edit(context, document, {body, body->id, {}}, result, history,
                           {.shape_word = "trim",
                            .label = "Trim " + body->name,
                            .document_refused = &document_refused,
                            .sheet = true});
}

}  // namespace feature_trim_detail

// The cutting fields are listed one by one in the schema because they are nested inside cutting.
// trim_sheet dereferences the document without a test, so needs_document must remain true.
CommandDef feature_trim() {
  using namespace feature_trim_detail;
  const TrimArguments& fields = argument_fields<TrimArguments>();
  return {
      .name = "feature.trim",
      .summary =
          "Cut away pieces of a SHEET body (a surface with no enclosed material). Name the sheet in `body`, the tool "
          "as exactly one of `plane`/`face`/`constructionPlane` (an unbounded plane), `tool` (a sheet body, bounded) "
          "or `profile` (a sketch region extended perpendicular to its sketch into a fence), and at least one "
          "`remove` point: the piece nearest each point is removed, as sketch.trim's `at` works one dimension down. "
          "What remains stays one body where connected; a remainder in separate pieces keeps the ID and name on the "
          "largest piece by area while the rest become new bodies. The tool is never consumed. A tool that does not "
          "divide the sheet clean through is refused.",
      .schema = object_schema({fields.cutting.support.plane, fields.cutting.support.face,
                               fields.cutting.support.construction_plane, fields.body, fields.cutting.tool,
                               fields.cutting.profile, fields.remove, fields.group}),
      .handler = trim_sheet,
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
