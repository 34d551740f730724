// drawing.section_view: a view folded off one already on the sheet and cut open along a line across it.
#include "bus/command/command_def.hpp"
#include "bus/command/document_slot.hpp"
#include "drawing_replies.hpp"
#include "view_replies.hpp"

namespace kelvo::bus {
namespace drawing_section_view_detail {

// Arguments of an ordinary projected view plus `position`, the one number that makes it a section.
// `shared` holds the optional ones in a struct of their own, while the view, the side and the
// hidden lines are declared here with wording that fits a cut.
struct DrawingSectionViewArguments {
  IdField<doc::View> view{"view",
                          "The view to cut and project FROM, e.g. \"vw:1\". The section line is drawn on THIS view and "
                          "the new one is placed on the same sheet."};
  ChoiceField<doc::ProjectionSide> side = projection_side_field(
      "Where the new view sits relative to the one it is cut from. Which way it LOOKS - and therefore which half of "
      "the part is removed - follows from the drawing's projection angle, exactly as it does for an ordinary "
      "projected view. query.drawings answers sectionArrow, which is the way the arrows point on the parent's "
      "picture.");
  // Measured on the parent's picture, not on the page or the new view: with side left and position
  // 12, the cut is the vertical line x = 12 in the parent's millimetres.
  NumberField position{"position",
                       "Where the cut crosses the view it is projected from, in that view's own millimetres: for a "
                       "left or right section a vertical line at this x, for an above or below section a horizontal "
                       "line at this y. Left out, the middle of what that view draws."};
  ProjectedFields shared = projected_fields();
  BoolField hidden_lines{"hiddenLines",
                         "Whether the edges the solid hides are drawn dashed. Left out, whatever the view this one is "
                         "projected from uses. Most shops suppress them on a section, because the cut is what the "
                         "section is for."};
  SchemaField group = drawing_group_field();
};

Outcome section(Context& context) {
  const DrawingSectionViewArguments& fields = argument_fields<DrawingSectionViewArguments>();
  const json& args = context.args;
  doc::Document& document = *context.document_slot().document;
  // Reads everything a projection needs in one go, the parent view's id included, and gives back
  // either a refusal or a request. `position` is not handed to it and is read separately below.
  ProjectedRead read = read_projected(fields.view, fields.side, fields.hidden_lines, fields.shared, document, args);
  if (read.refusal) return *read.refusal;
  // Moves the projection request out of `read`, so read.request must not be used after this line;
  // the refusal was checked first. A missing position is passed on as missing, since the middle of
  // the parent's picture is not worked out here.
  const drawing::SectionView request{std::move(read.request), fields.position.find(args)};
  // A thread's face the sheet's reading cannot read only leaves that callout's words out of what the
  // reply weighs.
  Outcome unread;
  // The edit is an argument of view_outcome, so it has finished before the reply is built. Its
  // result is passed on whole, without a refusal test here. `unread` is a named local because the
  // reader is given it and it has to last through the call; nothing looks at it afterwards.
  return view_outcome(document,
                      drawing::section_view(document, request, context.step<doc::StepOptions>(), face_reader(document, unread)));
}

}  // namespace drawing_section_view_detail

CommandDef drawing_section_view() {
  using namespace drawing_section_view_detail;
  const DrawingSectionViewArguments& fields = argument_fields<DrawingSectionViewArguments>();
  // The schema lists the members of `shared` one by one, so a field added to ProjectedFields is
  // not offered by this command until it is named here as well. In the summary, placement_report
  // and layout_report are string_views, which + does not join to a literal, hence the std::string
  // around each; both end in a space so that the next sentence can follow directly.
  return {
      .name = "drawing.section_view",
      .summary =
          "Fold a CUT view off one already on the sheet - the section a shop reads a part's inside from. It is "
          "drawing.project_view with a cutting plane: the same side, the same alignment, the same locked aim and "
          "scale, plus a line across the view it is cut from. offset is how far apart the two sit on the page; left "
          "out, they are spaced so the rooms for their dimensions and captions just clear, the parent and the views "
          "along its lines moving as one, where they were placed by default, to room that holds them all; failing "
          "that, further along the side past what stands in the new view's room while the page lasts - where nothing "
          "clears, the reply's overlaps names what it lands on. Everything between the eye and that line is removed "
          "before the picture is drawn, and query.view_geometry answers a THIRD list of curves - where the plane met "
          "solid material, which is the outline a print draws heaviest and hatches inside. A full section only: half, "
          "offset and aligned section lines need more than one number and are not built. An isometric view sections "
          "nothing. " +
          std::string(placement_report) + std::string(layout_report) + "Undoable, and it is not a modelling step: it adds nothing to the timeline and changes no "
          "geometry, no mass and no export.",
      .schema = object_schema({fields.view, fields.side, fields.position, fields.shared.name, fields.shared.bodies,
                               fields.shared.offset, fields.shared.scale, fields.hidden_lines,
                               fields.shared.tangent_edges, fields.group}),
      .handler = section,
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
