// feature.flip_normal: turns a sheet body's face normals round. The geometry stays where it is, but
// every side word of a later sheet tool reads the other way, so the flip is a feature of its own.
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "document/document.hpp"
#include "kernel/sheet_flip.hpp"
#include "modelling/direct_edit_frame.hpp"

namespace kelvo::bus {
namespace feature_flip_normal_detail {

// Handed to find_sheet_operand, which uses the first sentence for a body without exact geometry
// and the second for a wire body.
constexpr RepresentationRefusals flip_refusals{
    {"not_exact.flip",
     "{id} is a {representation, select, mesh {mesh} subdiv {subdiv} field {field} other {non-exact}} body - it holds "
     "no exact faces or edges. A flip works on SHEET bodies."},
    {"wire_body.flip",
     "{id} is a wire body - curves with no faces and no enclosed material. A flip works on SHEET bodies, and a curve "
     "has no faces to work on."}};

// Read by flip_sheet and published by feature_flip_normal, so both sides share one definition of
// each argument.
struct FlipArguments {
  TextField body{"body",
                 "The SHEET body whose normals to reverse, e.g. \"bd:1\" - its query.tree row carries \"sheet\": true.",
                 {.required = true}};
  SchemaField group{"group", group_schema()};
};

// Finds the sheet, flips it in the kernel and commits the result. Each step returns its refusal at
// once, so the document is reached only by a flip that succeeded.
Outcome flip_sheet(Context& context) {
  const FlipArguments& fields = argument_fields<FlipArguments>();
  doc::Document& document = *context.document_slot().document;
  Outcome refusal;
  // A null result means the reason has been written to refusal. That covers a body that cannot be
  // found as well as one that is not a sheet, so no separate check is needed here.
  const doc::Body* body = find_sheet_operand(document, fields.body.read(context.args), "a flip", flip_refusals, refusal);
  if (!body) return refusal;
  kernel::KernelError error;
  kernel::CombineHistory history;
  // The flip yields a separate solid and leaves the document's body alone; the history records how
  // the elements correspond, which the commit needs to carry face IDs over.
  const kernel::Solid result = kernel::flip_normals(body->brep_solid(), error, history);
  if (error.reports_failure()) return refuse_kernel_error(error);
  return commit_sheet_edit(context, document, *body, result, history, "Flip " + body->name);
}

}  // namespace feature_flip_normal_detail

// Registered as a recorded command, so a flip becomes a feature in the document's history although
// no geometry moves.
CommandDef feature_flip_normal() {
  using namespace feature_flip_normal_detail;
  const FlipArguments& fields = argument_fields<FlipArguments>();
  return {
      .name = "feature.flip_normal",
      .summary =
          "Reverse which way a SHEET body's surface normals point. The geometry does not move and every face keeps "
          "its ID - what changes is what every side word downstream means: feature.thicken's and feature.offset's "
          "\"front\" become the old \"back\", and a mesh export's winding reverses. The viewport shades sheets from "
          "both sides, so the picture looks the same after a flip - that is correct, not a failure; the new feature "
          "in query.features is the proof it happened. A solid is refused: its outward normals are what makes it "
          "solid.",
      .schema = object_schema({fields.body, fields.group}),
      .handler = flip_sheet,
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
