// feature.boundary_fill: the closed cells a set of sheet bodies encloses, each a new solid body
// beside the sheets, which stay as they are.
#include <string>
#include <vector>

#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "document/document.hpp"
#include "document/recipe_json.hpp"
#include "kernel/boundary_fill.hpp"
#include "bus/command/kernel_error_json.hpp"
#include "modelling/direct_edit_frame.hpp"
#include "modelling/geometry_arguments.hpp"
#include "modelling/new_body_reply.hpp"

namespace kelvo::bus {
namespace feature_boundary_fill_detail {

// Wording that resolve_sheet_bodies is given for a named body that is not a sheet, with one entry
// each for a body without exact faces, a wire body and a solid. The solid's entry carries a hint,
// because a solid has a way forward: take its boundary apart, or combine it instead.
constexpr SheetListRefusals fill_refusals{
    {"not_exact.boundary_fill",
     "{id} is a {representation, select, mesh {mesh} subdiv {subdiv} field {field} other {non-exact}} body - it holds "
     "no exact faces or edges. A boundary fill takes SHEET bodies."},
    {"wire_body.boundary_fill",
     "{id} is a wire body - curves with no faces and no enclosed material. A boundary fill takes SHEET bodies, and a "
     "curve has no faces to bound anything with."},
    {ErrorCode::invalid_argument, "body_edit.solid_boundary_fill_takes",
     "{id} is a solid \u2014 a boundary fill takes SHEET bodies, and this one already has enclosed material.",
     "A sheet's tree row carries \"sheet\": true. feature.unstitch {id} to get its boundary as sheets, or use "
     "feature.combine where solids meet."}};
// The answer to the kernel's no_enclosed_cell. It comes before a step is built, so the document
// has not changed.
constexpr Refusal encloses_nothing{
    ErrorCode::nothing_to_meet, "body_edit.those_sheets_enclose_volume",
    "Those sheets enclose no volume \u2014 there is no cell to fill.",
    "A boundary fill needs the sheets to close a region of space between them. Add the sheets that close it, or "
    "feature.stitch sheets that MEET into one body instead."};
// {reason} is the kernel's own message for the point that failed, set into the middle of the hint,
// so the text around it has to read on from the dash and end in a full stop.
constexpr Refusal keep_ambiguous{ErrorCode::invalid_argument, "boundary_fill.keep_ambiguous",
                                 "A `keep` point fails to name exactly one enclosed cell.",
                                 "Move the point clearly inside the cell you mean \u2014 {reason}."};
constexpr Refusal fill_record_refused{
    ErrorCode::kernel_op_failed, "body_edit.document_refused_record_fill", "The document refused to record that fill.",
    "Call query.tree and try again \u2014 a body this feature was about is no longer in the document."};

// Both the handler and the command's schema take their fields from this one struct, so what is
// advertised and what is read cannot drift apart.
struct FillArguments {
  // Order matters beyond the first name: the sheets reach the kernel in this order. A minimum of
  // one is enough, since a single closed sheet can bound a cell by itself.
  IdListField bodies{"bodies",
                     "The SHEET bodies whose union bounds the volume, e.g. [\"bd:1\", \"bd:2\"] - each one's "
                     "query.tree row carries \"sheet\": true. The FIRST body named is where the cells are born and "
                     "what they are named for; no body twice; a solid is refused (feature.unstitch takes its boundary "
                     "apart into sheets, and feature.combine is where solids meet).",
                     "A sheet body's ID, e.g. \"bd:1\".",
                     {.least = 1, .most = 1000, .required = true}};
  // Optional, but a list that is given holds 1 to 64 points; asking for every cell is done by
  // leaving it out, not by sending an empty list.
  PointListField keep{"keep",
                 "Which cells to keep, one point per cell. Left out, every enclosed cell becomes a body. Two points in "
                 "one cell are one keep.",
                 point3_schema_described(
                     "A point INSIDE the cell to keep, in document millimetres. Containment decides - cells share "
                     "their walls, so nearest-distance would refuse honest interior picks - and a point that names no "
                     "single cell (on a wall, or inside none) is refused rather than guessed."),
                 {.least = 1, .most = 64}};
  SchemaField group{"group", group_schema()};
};

// Ids become body records, records become shapes, and the kernel turns the shapes into cells; each
// cell then becomes one new body, and all of them go in as a single step. Every refusal up to
// apply_step_changes returns with the document untouched.
Outcome fill_between_sheets(Context& context) {
  const FillArguments& fields = argument_fields<FillArguments>();
  doc::Document& document = *context.document_slot().document;
  std::vector<const doc::Body*> bodies;
  // On success `bodies` holds pointers to the document's own records, so they are read before the
  // changes are applied, not after.
  if (std::optional<Outcome> refusal =
          resolve_sheet_bodies(document, fields.bodies.read(context.args), fill_refusals, bodies)) {
    return std::move(*refusal);
  }
  std::vector<Vec3> keep = fields.keep.read(context.args);
  std::vector<kernel::Shape> sheets;
  for (const doc::Body* body : bodies) sheets.push_back(body->brep_solid().shape);
  kernel::KernelError error;
  std::vector<kernel::Solid> cells = kernel::boundary_fill(sheets, keep, error);
  // Two kinds of failure have an answer the caller can act on and get their own refusal; any other
  // goes out through the general kernel refusal. `cells` is not looked at until this check has
  // passed.
  if (error.reports_failure()) {
    if (error.kind == kernel::KernelError::Kind::no_enclosed_cell) return Outcome::failure(encloses_nothing);
    if (error.kind == kernel::KernelError::Kind::ambiguous_point) {
      return Outcome::failure(keep_ambiguous, {{"reason", kernel::kernel_error_message(error)}});
    }
    return refuse_kernel_error(error);
  }

  const doc::Body& source = *bodies.front();
  // Copied out because the refusal after apply_step_changes still needs the id, and `source`
  // refers to a record inside the document being changed.
  const std::string source_id = source.id;
  // One number is taken for the whole fill and written on each cell and on the step, which ties
  // the bodies to the feature that made them.
  const std::uint64_t feature = document.next_entity_number();
  doc::StepChanges changes;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    doc::ResultBody cell;
    cell.shape_text = "fill";
    // The labels are copied here, ahead of the std::move of cells[i] below; after that move they
    // could no longer be relied on.
    cell.face_names = cells[i].face_labels;
    // The first cell has no number and the count starts at 2: three cells from a sheet named Skin
    // become "Skin fill", "Skin fill (2)" and "Skin fill (3)".
    cell.name = source.name + (i == 0 ? std::string(" fill") : " fill (" + std::to_string(i + 1) + ")");
    cell.shape = std::make_shared<const kernel::Solid>(std::move(cells[i]));
    // Segments and source body come from the first sheet for every cell, even for one walled
    // mostly by other sheets.
    cell.segments = source.segments;
    cell.feature_number = feature;
    cell.source_body = source.number;
    // Only new_bodies is filled, with no replacements and no removed bodies, and that is what
    // leaves the sheets in place.
    changes.new_bodies.push_back(std::move(cell));
  }
  doc::EditStep step = context.step<doc::EditStep>("Boundary fill " + source.name);
  step.feature_number = feature;
  step.args = doc::recorded(context.args);
  const doc::AppliedChanges applied = document.apply_step_changes(std::move(changes), std::move(step));
  if (!applied.ok) return Outcome::failure(fill_record_refused, json::object(), {source_id});
  return added_bodies_reply(document, applied.new_body_ids, feature);
}

}  // namespace feature_boundary_fill_detail

// The handler dereferences the document slot without testing it, so it depends on needs_document
// being set here.
CommandDef feature_boundary_fill() {
  using namespace feature_boundary_fill_detail;
  const FillArguments& fields = argument_fields<FillArguments>();
  return {
      .name = "feature.boundary_fill",
      .summary =
          "Fill the volume a set of SHEET bodies encloses: the sheets are intersected and every closed cell they "
          "bound becomes a new SOLID body. The sheets are NOT consumed - a fill uses only the parts of each sheet that "
          "bound a cell, so they keep their IDs and their places (feature.stitch is the door that consumes, when "
          "sheets should BECOME one body). The largest cell arrives first, named for the first sheet in `bodies`; "
          "`keep` narrows the answer to the cells CONTAINING the given points - a point on a wall, or inside no cell, "
          "is refused rather than guessed. A set that encloses nothing is refused - there is no cell to fill. One "
          "closed sheet (a surface revolve's full torus skin, say) is a legitimate set of one.",
      .schema = object_schema({fields.bodies, fields.keep, fields.group}),
      .handler = fill_between_sheets,
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
