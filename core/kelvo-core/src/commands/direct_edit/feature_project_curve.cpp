// feature.project_curve: a chain of sketch curves projected straight through a sheet along its
// sketch's normal and imprinted where it lands, so that the curves become real edges of the sheet.
// Nothing is removed and the body keeps its id.
#include <string>
#include <vector>

#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "document/document.hpp"
#include "document/naming_builders.hpp"
#include "bus/command/kernel_error_json.hpp"
#include "kernel/projection.hpp"
#include "modelling/direct_edit_frame.hpp"
#include "modelling/profile_arguments.hpp"

namespace kelvo::bus {
namespace feature_project_curve_detail {

// Given to exact_faces_of, which lets through bodies with exact faces, solids as well as sheets. A
// solid therefore needs the separate solid_body refusal.
constexpr RepresentationRefusals projection_refusals{
    {"not_exact.projection",
     "{id} is a {representation, select, mesh {mesh} subdiv {subdiv} field {field} other {non-exact}} body - it holds "
     "no exact faces or edges. A projection imprints SHEET bodies."},
    {"wire_body.projection",
     "{id} is a wire body - curves with no faces and no enclosed material. A projection imprints SHEET bodies, and a "
     "curve has no faces to imprint on."}};
// Answers a body that does have exact faces but encloses material, a case projection_refusals does
// not cover.
constexpr Refusal solid_body{
    ErrorCode::invalid_argument, "sketch.solid_projection_imprints_sheet",
    "{body} is a solid \u2014 a projection imprints SHEET bodies, and this one has enclosed material.",
    "sketch.project reads a solid's edges INTO a sketch today, and the solid split is a later feature on this same "
    "vocabulary. A sheet's tree row carries \"sheet\": true."};
// {reason} is filled with the kernel's own message, so one refusal serves the different ways a
// projection can leave the sheet unchanged.
constexpr Refusal no_imprint{
    ErrorCode::nothing_to_meet, "project_curve.no_imprint", "The projection does not imprint {name} ({body}) \u2014 {reason}.",
    "The curves are projected straight along their sketch plane's normal, both ways. Move the sketch or the curves so "
    "the projection crosses the sheet's faces somewhere new."};
// commit_sheet_edit receives this by address. As a namespace-scope constant it outlives the call,
// so the pointer stays valid.
constexpr Refusal document_refused{
    ErrorCode::kernel_op_failed, "sketch.document_refused_record_projection",
    "The document refused to record that projection.",
    "Call query.tree and try again \u2014 the body this feature was about is no longer in the document."};

// Read by project_onto_sheet and listed in the schema by feature_project_curve. There is no
// direction field, because the direction comes from the frame of the sketch that owns the curves.
struct ProjectCurveArguments {
  TextField body{"body", "The SHEET body to imprint, e.g. \"bd:1\" - its query.tree row carries \"sheet\": true.",
                 {.required = true}};
  TextListField curves{"curves",
                       "Curve IDs of ONE sketch, in any order, walked into a single chain, open or closed; forks and "
                       "gaps are refused. The chain is projected along its own sketch plane's normal.",
                       true, {.min_items = 1, .max_items = 1000}};
  SchemaField group{"group", group_schema()};
};

// Checks the body first and the curves second, then lets the kernel build an imprinted copy. Two
// styles of refusal meet here: find_body_operand and exact_faces_of return null and fill
// `refusal`, while resolve_surface_run returns an optional that holds the refusal itself.
Outcome project_onto_sheet(Context& context) {
  const ProjectCurveArguments& fields = argument_fields<ProjectCurveArguments>();
  doc::Document& document = *context.document_slot().document;
  Outcome refusal;
  const doc::Body* body = find_body_operand(document, fields.body.read(context.args), refusal);
  if (!body) return refusal;
  const kernel::Solid* exact = exact_faces_of(*body, projection_refusals, refusal);
  if (!exact) return refusal;
  // exact_faces_of accepts a solid too, so enclosed material has to be ruled out here before any
  // curve is looked at.
  if (!exact->shape.is_sheet()) return Outcome::failure(solid_body, {{"body", body->id}}, {body->id});

  // Both are outputs of resolve_surface_run: the one sketch that owns the curves, and the curves
  // as a chain. The sketch pointer is followed below without a null check, so it may be used only
  // once the resolver has returned no refusal.
  const sketch::Sketch* sketch = nullptr;
  std::vector<CurveGeometry> chain;
  const json* curves = fields.curves.find(context.args);
  // A missing list is passed on as an empty array, which leaves the answer to the resolver. The
  // two text arguments let a shared helper word its refusals for a projection.
  if (std::optional<Outcome> refused =
          resolve_surface_run(document, curves ? *curves : json::array(), "projection",
                              "A projection travels along its sketch plane's normal", sketch, chain)) {
    return std::move(*refused);
  }
  // Taken before the commit, while the body still has its old edges. Collected afterwards, the
  // list would include the imprinted edges and could no longer tell them from the earlier ones.
  const std::vector<std::string> prior_edges = naming::element_ids(*body, naming::ElementKind::edge);
  kernel::KernelError error;
  kernel::CombineHistory history;
  // The plane's frame supplies the direction, so moving or turning the sketch changes where the
  // same curves land. The body's own solid is only read and the imprint comes back as a new one.
  const kernel::Solid result = kernel::imprint_projection(*exact, sketch->support.frame, chain, error, history);
  // Tested before the general failure check so that a projection that changes nothing gets its own
  // advice about moving the sketch, not the generic kernel refusal.
  if (error.kind == kernel::KernelError::Kind::no_effect) {
    return Outcome::failure(no_imprint, {{"name", body->name}, {"body", body->id}, {"reason", kernel::kernel_error_message(error)}},
                            {body->id});
  }
  // An empty result is refused even when the kernel reports no failure, because the commit would
  // otherwise replace the sheet with nothing.
  if (error.reports_failure() || result.empty()) return refuse_kernel_error(error);
  // The history goes along so that elements carried through the imprint can be matched to their
  // old ids, and prior_edges so that the new edges can be singled out.
  return commit_sheet_edit(context, document, *body, result, history, "Project onto " + body->name, &document_refused,
                           &prior_edges);
}

}  // namespace feature_project_curve_detail

// Registers the command as recorded. project_onto_sheet dereferences the document pointer
// unchecked, which is why needs_document is set.
CommandDef feature_project_curve() {
  using namespace feature_project_curve_detail;
  const ProjectCurveArguments& fields = argument_fields<ProjectCurveArguments>();
  return {
      .name = "feature.project_curve",
      .summary =
          "Project sketch curves straight through a SHEET body and IMPRINT where they land: the sheet's faces split "
          "along the projection and the curves become real, nameable edges of the body - the reply's edgeIds, exactly "
          "what feature.patch, feature.extend and a draft can then take. The direction is the curves' own sketch "
          "plane normal, straight through both ways. The body keeps its ID and loses nothing. A projection that "
          "misses the sheet, or lands only along existing boundaries, is refused, because an imprint that changes "
          "nothing is not journaled. A solid is refused.",
      .schema = object_schema({fields.body, fields.curves, fields.group}),
      .handler = project_onto_sheet,
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
