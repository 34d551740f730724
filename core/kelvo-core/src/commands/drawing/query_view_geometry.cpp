// query.view_geometry: the picture one drawing view draws, worked out now from the model.
#include <chrono>

#include "bus/command/command_def.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/session/pending_work.hpp"
#include "document/drawing_records.hpp"
#include "drawing/view_geometry.hpp"
#include "drawing_frame/view_geometry_json.hpp"
#include "drawing_replies.hpp"
#include "modelling/curve_vocabulary.hpp"
#include "view_services.hpp"

namespace kelvo::bus {
namespace query_view_geometry_detail {

// Fetched through argument_fields by both the handler and the command definition, so the id that
// is parsed and the id in the schema are the same field.
struct QueryViewGeometryArguments {
  IdField<doc::View> view{"view",
                          "The view to draw, e.g. \"vw:1\". query.drawings lists every one this document holds, on the "
                          "sheet it is placed on."};
};

// The comparison is strict and made on whole milliseconds. The duration cast cuts off fractions,
// so 1000.9 ms counts as 1000 and stays quiet, while 1001 ms is logged.
constexpr std::chrono::milliseconds kSlowProjection{1000};

// Resolves the view, gathers the services the projection needs, computes the picture and turns it
// into JSON. It can end early in two places: when the id names no usable view, and when the
// computation itself refuses. The document is held by const reference throughout, so a query
// leaves the model as it was.
Outcome view_geometry(Context& context) {
  const QueryViewGeometryArguments& fields = argument_fields<QueryViewGeometryArguments>();
  const doc::Document& document = *context.document_slot().document;
  const Named<doc::View> named_view = named(fields.view, document, context.args);
  // Has to come before the record is dereferenced on the next line.
  if (named_view.refusal) return *named_view.refusal;
  const doc::View& view = *named_view.record;
  // A face that no longer reads only makes a fold dangle; its refusal is not the answer.
  Outcome face_refusal;
  // Services are built before the clock starts, so the time they take is not part of the figure
  // that is logged.
  const drawing::ViewGeometryServices services = view_geometry_services(document, face_refusal);
  // steady_clock never runs backwards, so a change of the system time during a long projection
  // cannot give a false or negative duration.
  const auto started = std::chrono::steady_clock::now();
  const drawing::ViewPicture geometry = drawing::compute_view_geometry(document, view, services);
  // Measured straight after the computation, so writing the JSON is not counted as projection
  // time.
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  // A refusal ends the call here, before the time is compared, so a slow computation that is
  // refused leaves no warning.
  if (geometry.refusal) return drawing_refusal_outcome(*geometry.refusal);
  // The curve writer is handed in as a function, so view_geometry_json can spell curves without
  // this file looping over them.
  Outcome outcome = Outcome::success(drawing::view_geometry_json(geometry, curve2d_to_json));
  // A picture that takes seconds is worth an operator's look: a body far finer than its drawing.
  if (took > kSlowProjection) {
    // The warning travels beside the result and does not replace it: the outcome is still a
    // success with the full picture. It names the view's id and the milliseconds measured, which
    // is enough to find the slow view again.
    outcome.logWarnings.push_back("query.view_geometry of " + doc::id_of(view) + " took " + std::to_string(took.count()) +
                                  " ms to project");
  }
  return outcome;
}

}  // namespace query_view_geometry_detail

// The handler is wrapped by handled_in_copy here and not registered directly, unlike the one for
// query.drawings; the CopyWhen value passed with it states when a copy is used.
CommandDef query_view_geometry() {
  using namespace query_view_geometry_detail;
  // The same shared field set the handler reads, so renaming the argument in the struct changes
  // the schema and the parsing together.
  const QueryViewGeometryArguments& fields = argument_fields<QueryViewGeometryArguments>();
  return {
      .name = "query.view_geometry",
      .summary =
          "The curves a drawing view draws, worked out NOW from the bodies it names - visible edges in one list, the "
          "ones the solid hides in another, and on a SECTION view the boundary of the cut in a third, because a "
          "print draws all three with different pens and hatches inside the last. Nothing is stored and nothing goes "
          "stale: edit the model and ask again, and the answer has moved with it. Every curve is a line, circle, "
          "arc, ellipse or spline in the view plane's own millimetres, spelled exactly as query.sketch spells a 2D "
          "curve so anything that can draw a sketch can draw a print - but with no IDs, because a view's curves are "
          "a picture rather than entities anything can reference. THE SCALE IS REPORTED AND NOT APPLIED, and "
          "neither is the view's place on the page: these are the part's own millimetres, so a length measured off "
          "them is a length of the part rather than of the paper. Sharp edges and the outline are drawn; the smooth "
          "line where a fillet meets the face it blends into is not, because both ISO and ASME suppress it - it is "
          "answered apart under tangent, and hidden edges under hidden, whatever hiddenLines and tangentEdges say: "
          "those two say which pens the drawing uses, not which curves exist. A BROKEN view answers the shortened "
          "picture, with breakLines where it is cut, and every dimension still measured on the whole part before "
          "the break. A BROKEN-OUT view answers the pocket: the window's edge under breakoutBoundary and the "
          "pocket's floor under cut (a detail of such a view answers its parent's). A detail answers what lies "
          "inside its window; remainingBodyCount says how many bodies kept material on a cut, windowed or pocketed "
          "view, and null on a plain one. A flat-pattern view answers the developed blank, with its bend lines, or "
          "a dangling blank saying why it no longer develops. vertices lists every corner of the bodies drawn, "
          "circles every circular edge (centre, radius, and how the rim is drawn: ratio 1 seen square on, 0 seen "
          "edge-on) and edges every straight edge, each with its model ID, where it lands in this view and how deep "
          "along the line of sight, so two corners one behind the other can be told apart. That list is how a click "
          "on a drawn corner becomes something drawing.add_dimension can measure between: the curves carry no IDs "
          "and never will, so this is the only way from the picture back to the part. Corners inside a break's "
          "removed band or cut away by a pocket are left out, those beyond a break are moved back with the part, "
          "and a detail lists only what its window shows.",
      .schema = object_schema({fields.view}),
      .readOnly = true,
      .handler = handled_in_copy(view_geometry, CopyWhen::exact_bodies_past_a_stop),
      .command_class = CommandClass::other,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
