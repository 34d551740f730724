/*
 * Works out what a drawing view shows: its curves, and the dimension, annotation, gdt, hole and
 * table rows that go with them. build_view_geometry serves both entry points. It finds the view's
 * sheet and projection angle, projects the solids or develops the flat blank, and passes the point
 * rows through a PictureFit so that they follow the picture's break, window and pocket.
 * compute_view_geometry returns everything as one reply, while compute_view_picture returns curves
 * as records beside a shorter reply. A kernel failure or a skipped cut refuses the view instead of
 * giving a partial picture.
 */
#include "drawing_frame/view_geometry.hpp"
#include "drawing_frame/bend_tables.hpp"

#include <cmath>

#include "document/drawing_steps.hpp"
#include "drawing/annotations.hpp"
#include "drawing/callouts.hpp"
#include "drawing/dimension_rows.hpp"
#include "drawing/drawn_solids.hpp"
#include "drawing_frame/drawing_json.hpp"
#include "drawing/gdt_symbols.hpp"
#include "drawing/hole_tables.hpp"
#include "drawing_frame/picture_fitting.hpp"
#include "drawing/view_chains.hpp"
#include "drawing_frame/view_rows.hpp"
#include "drawing/view_scale.hpp"
#include "drawing/view_snaps.hpp"
#include "kernel/hidden_lines.hpp"
#include "kelvo/messages.hpp"
#include "kernel/view_cuts.hpp"

namespace kelvo::drawing {
namespace {

// The reason is the kernel error's own message, or the cuts_failed text when the projection ran
// but skipped cuts.
constexpr MessageTemplate unprojected{"drawing.view_unprojected", "This view could not be projected: {reason}"};
// A cut the kernel could not make leaves its body out as though it held no material: a print that
// silently misses a body is wrong, so the view is refused instead.
constexpr MessageTemplate cuts_failed{"drawing.view_cuts_failed",
                                      "the geometry kernel could not make {count} of the cuts this view needs, so "
                                      "the picture would miss material"};
constexpr MessageTemplate unprojected_hint{
    "drawing.view_unprojected.hint",
    "Check that every body it draws is a solid; drawing.set_view can change which bodies it names."};

// The curves of one projection, before they are written.
struct Picture {
  std::vector<kernel::Curve2d> visible;
  std::vector<kernel::Curve2d> hidden;
  std::vector<kernel::Curve2d> tangent;
  std::vector<kernel::Curve2d> cut;
  std::vector<kernel::Curve2d> breakout_boundary;
  std::vector<kernel::BreakLine> break_lines;
  // How many bodies the projection reports. Empty for a plain view and for a broken view without a
  // section, which the reply writes as null so that it is not mistaken for a count of 0.
  std::optional<std::uint64_t> remaining;
  // Known only after the projection, which is why the fit for the rows is filled in later than the
  // picture.
  std::optional<double> floor_height;
  // Anything above 0 makes build_view_geometry refuse the view.
  std::uint64_t failed_cuts = 0;
};

// Takes over the lists of a projection the caller no longer needs. With counted false, the
// projection's count is dropped and remaining stays empty.
void take_projection(Picture& picture, kernel::ViewProjection&& projected, bool counted) {
  picture.visible = std::move(projected.visible);
  picture.hidden = std::move(projected.hidden);
  picture.tangent = std::move(projected.tangent);
  picture.cut = std::move(projected.sections);
  picture.breakout_boundary = std::move(projected.breakout_boundary);
  picture.break_lines = std::move(projected.break_lines);
  picture.floor_height = projected.floor_height;
  picture.failed_cuts = projected.skipped;
  if (counted) picture.remaining = projected.count;
}

kernel::BreakOut kernel_break_out(const doc::ViewBreakout& pocket) {
  return {pocket.x, pocket.y, pocket.radius, pocket.depth, true};
}

// The nearest view up the chain that is not a detail: the picture a detail enlarges.
const doc::View& breakout_root(const doc::Sheet& sheet, const doc::View& view) {
  const doc::View* root = &view;
  // A detail of a detail of a section ends at the section. The link limit stops the walk even if
  // the parents form a loop, and a detail whose parent is not found counts as its own root.
  for (int links = 0; links < kMaxViewParentLinks && root->detail; ++links) {
    const doc::View* parent = parent_view(sheet, *root);
    if (parent == nullptr) break;
    root = parent;
  }
  return *root;
}

// The detail's window in its parent's whole picture: a window is placed on the parent as drawn,
// so on a broken parent its centre is mapped back through the break.
std::optional<doc::DetailWindow> whole_picture_window(const doc::Sheet& sheet, const doc::View& view) {
  if (!view.detail) return std::nullopt;
  // A copy, so the stored detail keeps the centre it was given on the drawn parent.
  doc::DetailWindow window = *view.detail;
  if (const doc::View* parent = parent_view(sheet, view)) {
    if (const EffectiveBreak cut = effective_view_break(sheet, *parent); cut.present) {
      // A true axis means the break runs along y. Only that coordinate is mapped back; the other
      // one and the radius are not touched by the break.
      double& along = cut.cut.axis ? window.y : window.x;
      along = break_to_model(cut.cut, along);
    }
  }
  return window;
}

// write_curve is called without a test, so a caller that wants the whole reply must supply it.
json curves_json(const std::vector<kernel::Curve2d>& curves, const ViewGeometryServices& services) {
  json list = json::array();
  for (const kernel::Curve2d& curve : curves) list.push_back(services.write_curve(curve));
  return list;
}

json break_lines_json(const std::vector<kernel::BreakLine>& lines) {
  json list = json::array();
  for (const kernel::BreakLine& line : lines) list.push_back({{"at", line.at}, {"lo", line.lo}, {"hi", line.hi}});
  return list;
}

json blank_json(const DevelopedBlank& blank) {
  // An undeveloped blank answers with the same keys as a developed one, holding null or an empty
  // list, so a reader need not test for their presence.
  if (!blank.developed) {
    return {{"dangling", true},       {"reason", blank.reason},  {"viewingFace", nullptr},
            {"width", nullptr},       {"height", nullptr},       {"kFactor", nullptr},
            {"unreachedWalls", nullptr}, {"unplacedBends", nullptr}, {"pieces", nullptr},
            {"joinedEdges", json::array()}};
  }
  // Reading with value() throws on anything but an object, so developed may only be set together
  // with an object pattern. A key the pattern lacks becomes null, or an empty list for
  // joinedEdges.
  const json& p = blank.pattern;
  return {{"dangling", false},
          {"reason", nullptr},
          {"viewingFace", p.value("viewingFace", json())},
          {"width", p.value("width", json())},
          {"height", p.value("height", json())},
          {"kFactor", p.value("kFactor", json())},
          {"unreachedWalls", p.value("unreachedWalls", json())},
          {"unplacedBends", p.value("unplacedBends", json())},
          {"pieces", p.value("pieces", json())},
          {"joinedEdges", p.value("joinedEdges", json::array())}};
}

// The blank's outline, then each of its holes, as the flat pattern wrote them.
json blank_outline(const DevelopedBlank& blank) {
  // Boundary and holes end up in one flat list, with nothing to mark where one loop stops and the
  // next starts. A hole that is not a list of curves is left out.
  json curves = json::array();
  if (!blank.developed) return curves;
  const json outline = blank.pattern.value("outline", json::object());
  for (const json& curve : outline.value("boundary", json::array())) curves.push_back(curve);
  for (const json& hole : outline.value("holes", json::array())) {
    if (!hole.is_array()) continue;
    for (const json& curve : hole) curves.push_back(curve);
  }
  return curves;
}

// The one projection the kind of view calls for; the error set when the kernel fails.
Picture project_view(const doc::Sheet& sheet, const doc::View& view, doc::ProjectionAngle projection,
                     const ViewBasis& basis, const EffectiveBreak& cut,
                     const std::vector<const kernel::Solid*>& shapes, kernel::KernelError& error) {
  Picture picture;
  const kernel::PlaneFrame frame = view_frame_at_origin(basis);
  // The first kind that fits wins: detail, then breakout, then break, then section, then plain, so
  // the order of these branches matters. A detail whose parent is not found falls through to the
  // later kinds and is drawn without its window.
  if (view.detail) {
    if (const doc::View* parent = parent_view(sheet, view)) {
      // The window always has a value here, because this branch is entered only for a view with a
      // detail.
      const doc::DetailWindow window = *whole_picture_window(sheet, view);
      const std::optional<kernel::PlaneFrame> plane =
          parent->section ? section_cut_frame(sheet, *parent, projection) : std::nullopt;
      const doc::View& root = breakout_root(sheet, view);
      const kernel::BreakOut pocket = root.breakout ? kernel_break_out(*root.breakout) : kernel::BreakOut{};
      take_projection(picture,
                      kernel::detail_view(shapes, frame, window.x, window.y, window.radius, plane, pocket, error),
                      true);
      return picture;
    }
  }
  if (view.breakout) {
    take_projection(picture, kernel::break_out_view(shapes, frame, kernel_break_out(*view.breakout), error), true);
    return picture;
  }
  // Worked out before the break is tested because a view can be both broken and cut: broken_view
  // then gets the plane and makes both changes in one projection.
  const std::optional<kernel::PlaneFrame> plane =
      view.section ? section_cut_frame(sheet, view, projection) : std::nullopt;
  if (cut.present) {
    // The count is taken only when there is a cutting plane; a break alone leaves remaining empty.
    take_projection(picture,
                    kernel::broken_view(shapes, frame, cut.cut.axis, cut.cut.from, cut.cut.to, cut.cut.gap, plane,
                                        error),
                    plane.has_value());
    return picture;
  }
  if (plane) {
    take_projection(picture, kernel::section_view(shapes, *plane, error), true);
    return picture;
  }
  // A plain projection brings no cut curves, break lines, count or skipped cuts, so those members
  // keep their initial values.
  kernel::ViewCurves curves = kernel::project_hidden_lines(shapes, frame, error);
  picture.visible = std::move(curves.visible);
  picture.hidden = std::move(curves.hidden);
  picture.tangent = std::move(curves.tangent);
  return picture;
}

}  // namespace


// Builds the cutting plane from two views: the parent gives the origin, the section gives the
// axes. The stored number is a distance along the parent's up when the section sits above or below
// it, else along its right. With side above, a position of 30 and the parent's up at (0, 0, 1),
// the origin is (0, 0, 30). Nothing is returned for a view that is no section or has lost its
// parent.
std::optional<kernel::PlaneFrame> section_cut_frame(const doc::Sheet& sheet, const doc::View& section,
                                                    doc::ProjectionAngle projection) {
  if (!section.section) return std::nullopt;
  const doc::View* parent = parent_view(sheet, section);
  if (parent == nullptr) return std::nullopt;
  const ViewBasis parent_basis = view_basis_of(sheet, *parent, projection);
  const bool across_y = section.side == doc::ProjectionSide::above || section.side == doc::ProjectionSide::below;
  double position = *section.section;
  // The position refers to the parent as drawn, so it is mapped back through the parent's break,
  // but only when the break runs along the same axis. A break along x does not move a cut placed
  // along y.
  if (const EffectiveBreak cut = effective_view_break(sheet, *parent); cut.present && cut.cut.axis == across_y) {
    position = break_to_model(cut.cut, position);
  }
  const ViewBasis own = view_basis_of(sheet, section, projection);
  return kernel::PlaneFrame{scale3(across_y ? parent_basis.up : parent_basis.right, position), own.right, own.up,
                            own.normal};
}

// Tells whether an auxiliary view no longer matches the face it was taken from: the parent is
// gone, the face cannot be read or is refused, or its hinge has turned away from the stored angle.
// A view that is not auxiliary never dangles.
bool auxiliary_dangling(const doc::Document& document, const doc::Sheet& sheet, const doc::View& view,
                        doc::ProjectionAngle projection, const FaceReader& faces) {
  if (!view.auxiliary) return false;
  const doc::View* parent = parent_view(sheet, view);
  if (parent == nullptr) return true;
  const HingeCheck check =
      check_auxiliary_face(document, view.auxiliary->face, *parent, view_basis_of(sheet, *parent, projection), faces);
  if (check.refusal || check.face_refused) return true;
  double difference = std::abs(check.hinge.angle - view.auxiliary->angle);
  // Angles are compared around the circle: 359.5 and 0.5 differ by 359, which folds to 1. One fold
  // is enough only while the two angles are no more than a full turn apart.
  if (difference > 180.0) difference = 360.0 - difference;
  // The small margin in degrees keeps rounding in the hinge calculation from marking an unchanged
  // face as lost.
  return difference > 1e-6;
}

namespace {

// The whole reply, or, when `typed` is given, the reply without its curve and snap lists and the
// curves handed over as records instead: a sheet's composer draws the curves and never points
// back into the model, and the snap lists cost more than the projection on a part of many holes.
ViewGeometryAnswer build_view_geometry(const doc::Document& document, const doc::View& view,
                                       const ViewGeometryServices& services, ViewPicture* typed) {
  // Stands in for a view found on no sheet, so the code below can use a reference without testing
  // it. A view without a drawing is read in first angle projection.
  static const doc::Sheet no_sheet;
  const doc::Sheet* found_sheet = doc::find_sheet_of_view(document, doc::id_of(view));
  const doc::Sheet& sheet = found_sheet ? *found_sheet : no_sheet;
  const doc::Drawing* drawing = doc::find_drawing_of_view(document, doc::id_of(view));
  const doc::ProjectionAngle projection = drawing ? drawing->projection : doc::ProjectionAngle::first;

  const std::vector<const doc::Body*> bodies = view_source_bodies(document, view);

  DevelopedBlank blank;
  json bend_lines = json::array();
  if (view.flatPattern && services.develop_blank) {
    // Only the first body the view names is developed; a view that names none passes an empty
    // text.
    blank = services.develop_blank(view.bodies.empty() ? std::string() : doc::id_text(view.bodies.front()));
    if (blank.developed) bend_lines = blank.pattern.value("bendLines", json::array());
  }
  // Shared by the bend tables and the annotations further down, so it is built before either, and
  // from an empty list when there is no developed blank.
  const json bend_rows = bend_table_rows(bend_lines);
  const json bend_tables = view_bend_tables_json(view, bend_rows, !view.flatPattern || !blank.developed);

  const ViewBasis basis = view_basis_of(sheet, view, projection);
  const EffectiveBreak cut = effective_view_break(sheet, view);

  Picture picture;
  // A flat pattern never reaches the kernel projection. Its picture stays empty, and its visible
  // curves come from the blank's outline instead.
  if (!view.flatPattern) {
    kernel::KernelError error;
    const DrawnSolids drawn = drawn_solids(document, bodies);
    picture = project_view(sheet, view, projection, basis, cut, drawn.solids, error);
    // The kernel's own failure is kept when there is one. Skipped cuts are turned into an error
    // only if nothing else failed, and then leave through the same refusal.
    if (!error.reports_failure() && picture.failed_cuts > 0) error.set(cuts_failed, {{"count", picture.failed_cuts}});
    if (error.reports_failure()) {
      return {json::object(), DrawingRefusal{ErrorCode::kernel_op_failed,
                                             unprojected,
                                             unprojected_hint,
                                             {{"reason", error.to_message()}},
                                             {doc::id_of(view)}}};
    }
  }

  // Collects what the projection did to the picture, so that rows measured on the whole model can
  // be moved or dropped to match. It has to be complete before the first fit or shorten call
  // below.
  PictureFit fit;
  if (cut.present) fit.cut = cut.cut;
  fit.window = whole_picture_window(sheet, view);
  fit.breakout = view.breakout;
  fit.floor_height = picture.floor_height;

  // Traced at the first part that reads them, then shared by the hole list, the callouts and the charts.
  HeldHoles held(document, view);
  json vertices = json::array();
  json circles = json::array();
  json edges = json::array();
  json holes = json::array();
  std::vector<BodyMeasures> measures;
  // For a flat pattern or a composed picture the snap lists and the measures stay empty, and the
  // bodies are not measured here.
  if (!view.flatPattern && typed == nullptr) {
    measures = measure_view_bodies(bodies);
    vertices = fit_snap_rows(fit, view_vertices(measures, basis));
    circles = fit_snap_rows(fit, view_circles(measures, basis));
    edges = fit_snap_rows(fit, view_edges(measures, basis));
    holes = fit_snap_rows(fit, view_holes_json(document, view, basis, services.faces, &held));
  }

  // Every row that names a corner reads it from what the snap lists already measured (a composed
  // picture has none: each body is then read once, when a row first names it).
  ReferenceResolver references(document);
  // Has to come before the rows below are built, or the resolver would measure the same bodies a
  // second time.
  references.adopt(measures);

  // The recipe's own answers, worked out down the parent chain exactly as the listing does.
  const json recipe = view_to_json(sheet, view, projection);
  json auxiliary = auxiliary_to_json(view);
  // Only an auxiliary view has an object here; for other views the member stays as it was written
  // and no face is read.
  if (auxiliary.is_object()) {
    auxiliary["dangling"] = auxiliary_dangling(document, sheet, view, projection, services.faces);
  }
  const doc::View& root = breakout_root(sheet, view);

  // The rows both forms of the answer carry.
  json dimensions = shorten_row_points(fit, view_dimension_rows(document, view, basis, references));
  json annotations = shorten_row_points(
      fit, annotation_view_rows(document, view, basis, bend_rows, services.faces, references, &held));
  json gdt = shorten_row_points(fit, view_gdt_rows(references, document, view, basis));
  json hole_tables =
      shorten_hole_table_points(fit, view_hole_tables_json(document, view, basis, references, &held));

  if (typed != nullptr) {
    // These are the keys the sheet composer reads. Its readers take a missing key as an empty
    // list, so a key dropped here would remove marks from the sheet without any error.
    json reply = {{"bendLines", std::move(bend_lines)},
                  {"broken", recipe["broken"]},
                  {"breakLines", break_lines_json(picture.break_lines)},
                  {"dimensions", std::move(dimensions)},
                  {"annotations", std::move(annotations)},
                  {"gdt", std::move(gdt)},
                  {"holeTables", std::move(hole_tables)},
                  {"bendTables", bend_tables}};
    if (view.flatPattern) {
      // Without a read_curves service a flat pattern is composed with no outline, though its bend
      // lines still come through the reply.
      if (services.read_curves) typed->visible = services.read_curves(blank_outline(blank));
    } else {
      typed->visible = std::move(picture.visible);
    }
    typed->hidden = std::move(picture.hidden);
    typed->tangent = std::move(picture.tangent);
    typed->cut = std::move(picture.cut);
    typed->breakout_boundary = std::move(picture.breakout_boundary);
    return {std::move(reply), std::nullopt};
  }

  // The lists are moved into the reply, so nothing after this may read them. bodies holds the ids
  // stored on the view and bodyCount the bodies found for it, so the two can differ. breakout
  // comes from the root view, which lets a detail report the pocket of the picture it enlarges.
  json reply = {
      {"view", doc::id_of(view)},
      {"sheet", doc::id_of(sheet)},
      {"direction", recipe["direction"]},
      {"rotation", recipe["rotation"]},
      {"flatPattern", view.flatPattern},
      {"blank", view.flatPattern ? blank_json(blank) : json(nullptr)},
      {"bendLines", std::move(bend_lines)},
      {"parent", recipe["parent"]},
      {"scale", recipe["scale"]},
      {"effectiveScale", view_effective_scale(sheet, view)},
      {"bodies", doc::id_texts(view.bodies)},
      {"bodyCount", bodies.size()},
      {"hiddenLines", view.hiddenLines},
      {"tangentEdges", view.tangentEdges},
      {"section", recipe["section"]},
      {"sectionArrow", recipe["sectionArrow"]},
      {"remainingBodyCount", picture.remaining ? json(*picture.remaining) : json(nullptr)},
      {"detail", detail_to_json(view)},
      {"auxiliary", std::move(auxiliary)},
      {"broken", recipe["broken"]},
      {"brokenBy", recipe["brokenBy"]},
      {"breakLines", break_lines_json(picture.break_lines)},
      {"breakout", breakout_to_json(root.breakout)},
      {"breakoutBoundary", curves_json(picture.breakout_boundary, services)},
      {"visible", view.flatPattern ? blank_outline(blank) : curves_json(picture.visible, services)},
      {"hidden", curves_json(picture.hidden, services)},
      {"tangent", curves_json(picture.tangent, services)},
      {"cut", curves_json(picture.cut, services)},
      {"dimensions", std::move(dimensions)},
      {"annotations", std::move(annotations)},
      {"gdt", std::move(gdt)},
      {"holes", std::move(holes)},
      {"holeTables", std::move(hole_tables)},
      {"bendTables", bend_tables},
      {"vertices", std::move(vertices)},
      {"circles", std::move(circles)},
      {"edges", std::move(edges)}};
  return {std::move(reply), std::nullopt};
}

}  // namespace

ViewGeometryAnswer compute_view_geometry(const doc::Document& document, const doc::View& view,
                                         const ViewGeometryServices& services) {
  // The null pointer asks for the whole reply, with its curves written as JSON and its snap lists
  // filled.
  return build_view_geometry(document, view, services, nullptr);
}

ViewPicture compute_view_picture(const doc::Document& document, const doc::View& view,
                                 const ViewGeometryServices& services) {
  ViewPicture picture;
  // The curves are written into the picture through the pointer, while the reply comes back in the
  // answer and is moved over afterwards.
  ViewGeometryAnswer answer = build_view_geometry(document, view, services, &picture);
  // A refused view hands back the refusal alone, with no curves and no rows, so callers test it
  // first.
  if (answer.refusal) return ViewPicture{.refusal = std::move(answer.refusal)};
  picture.reply = std::move(answer.reply);
  return picture;
}

}  // namespace kelvo::drawing
