/*
 * Computes the complete picture of one view: the kernel projects its curves, and snap rows,
 * dimensions, annotations, charts and thread strokes are laid over them. Overlay points are first
 * found in the whole, unbroken picture and then moved through one PictureFit, so that they follow
 * the same window, break and pocket as the curves. Holes and body measurements are shared between
 * the steps that read them. A failed projection returns early with a refusal, while a flat pattern
 * skips projection and draws the developed blank.
 */
#include "drawing/view_geometry.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "document/drawing_steps.hpp"
#include "drawing/drawn_solids.hpp"
#include "drawing/picture_fitting.hpp"
#include "drawing/thread_drawing.hpp"
#include "feature/hole_records.hpp"
#include "drawing/view_scale.hpp"
#include "drawing/view_snaps.hpp"
#include "kernel/hidden_lines.hpp"
#include "kelvo/messages.hpp"

namespace kelvo::drawing {
namespace view_geometry_detail {

constexpr MessageTemplate unprojected{"drawing.view_unprojected", "This view could not be projected: {reason}"};
// A cut the kernel could not make leaves its body out as though it held no material: a print that
// silently misses a body is wrong, so the view is refused instead.
constexpr MessageTemplate cuts_failed{"drawing.view_cuts_failed",
                                      "the geometry kernel could not make {count} of the cuts this view needs, so "
                                      "the picture would miss material"};
constexpr MessageTemplate unprojected_hint{
    "drawing.view_unprojected.hint",
    "Check that every body it draws is a solid; drawing.set_view can change which bodies it names."};

// The curves of one projection, before they are written, and whether its count is what the view
// reports as remaining.
struct Picture {
  kernel::ViewProjection projected;
  // Stays false for a plain hidden-line view, so remaining() is empty there instead of reporting a
  // count that was not taken.
  bool counted = false;

  std::optional<std::uint64_t> remaining() const {
    return counted ? std::optional<std::uint64_t>(projected.count) : std::nullopt;
  }
};

kernel::BreakOut kernel_break_out(const doc::ViewBreakout& pocket) {
  return {pocket.x, pocket.y, pocket.radius, pocket.depth, true};
}

// The nearest view up the chain that is not a detail: the picture a detail enlarges.
const doc::View& breakout_root(const doc::Sheet& sheet, const doc::View& view) {
  const doc::View* root = &view;
  // A detail of a detail is followed up to the view it finally enlarges. If a parent is missing,
  // the walk stops at the last view reached, which may itself be a detail.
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
  doc::DetailWindow window = *view.detail;
  if (const doc::View* parent = parent_view(sheet, view)) {
    if (const EffectiveBreak cut = effective_view_break(sheet, *parent); cut.present) {
      // Only the coordinate along the break moves; the other coordinate and the radius stay as
      // stored. With a break from 10 to 50 and a gap of 5, a centre drawn at 25 goes back to 60.
      double& along = cut.cut.axis ? window.y : window.x;
      along = break_to_model(cut.cut, along);
    }
  }
  return window;
}

// The one projection the kind of view calls for; the error set when the kernel fails.
Picture project_view(const doc::Sheet& sheet, const doc::View& view, doc::ProjectionAngle projection,
                     const ViewBasis& basis, const EffectiveBreak& cut,
                     const std::vector<const kernel::Solid*>& shapes, kernel::KernelError& error) {
  const kernel::PlaneFrame frame = view_frame_at_origin(basis);
  // The tests run in order of precedence: detail, break-out, break, section, then plain
  // projection. A detail whose parent cannot be found falls through to the later cases.
  if (view.detail) {
    if (const doc::View* parent = parent_view(sheet, view)) {
      // The window is always present here because view.detail was tested above.
      const doc::DetailWindow window = *whole_picture_window(sheet, view);
      const std::optional<kernel::PlaneFrame> plane =
          parent->section ? section_cut_frame(sheet, *parent, projection) : std::nullopt;
      const doc::View& root = breakout_root(sheet, view);
      const kernel::BreakOut pocket = root.breakout ? kernel_break_out(*root.breakout) : kernel::BreakOut{};
      return {kernel::detail_view(shapes, frame, window.x, window.y, window.radius, plane, pocket, error), true};
    }
  }
  if (view.breakout) {
    return {kernel::break_out_view(shapes, frame, kernel_break_out(*view.breakout), error), true};
  }
  const std::optional<kernel::PlaneFrame> plane =
      view.section ? section_cut_frame(sheet, view, projection) : std::nullopt;
  // A break can be combined with a section: the cut plane goes into the same kernel call, and the
  // count is reported only when that plane exists.
  if (cut.present) {
    return {kernel::broken_view(shapes, frame, cut.cut.axis, cut.cut.from, cut.cut.to, cut.cut.gap, plane, error),
            plane.has_value()};
  }
  if (plane) {
    return {kernel::section_view(shapes, *plane, error), true};
  }
  // Only the curve lists are copied across, so the other projection fields keep their defaults and
  // this view reports no remaining count.
  kernel::ViewCurves curves = kernel::project_hidden_lines(shapes, frame, error);
  Picture picture;
  picture.projected.visible = std::move(curves.visible);
  picture.projected.hidden = std::move(curves.hidden);
  picture.projected.tangent = std::move(curves.tangent);
  return picture;
}

// Lets compute_view_geometry leave the thread step out, and the hole lookup it would need, when no
// unsuppressed feature is a thread.
bool has_threads(const doc::Document& document) {
  return std::any_of(document.features().begin(), document.features().end(), [](const doc::Feature& feature) {
    return !feature.suppressed && feature::hole_feature_kind(feature) == feature::HoleFeatureKind::thread;
  });
}

// The holes through the same rules as the other snap rows.
void fit_holes(const PictureFit& fit, std::vector<ViewHole>& holes) {
  // Without a window, break or pocket floor the picture is the whole projection, and the rows
  // already lie where they are drawn.
  if (!fit.window && !fit.cut && !fit.floor_height) return;
  std::erase_if(holes, [&](const ViewHole& hole) {
    const Vec2 at{hole.x, hole.y};
    // Both tests read whole-picture coordinates, so dropping has to come before the loop that
    // moves the remaining holes to their fitted places.
    return !inside_detail_window(fit, at) || fitted_away(fit, at, hole.depth);
  });
  for (ViewHole& hole : holes) {
    const Vec2 at = fitted_point(fit, {hole.x, hole.y});
    hole.x = at.x;
    hole.y = at.y;
  }
}

}  // namespace view_geometry_detail

using namespace view_geometry_detail;

std::optional<kernel::PlaneFrame> section_cut_frame(const doc::Sheet& sheet, const doc::View& section,
                                                    doc::ProjectionAngle projection) {
  if (!section.section) return std::nullopt;
  const doc::View* parent = parent_view(sheet, section);
  if (parent == nullptr) return std::nullopt;
  const ViewBasis parent_basis = view_basis_of(sheet, *parent, projection);
  // A section above or below cuts at a height along the parent's up axis; one at the left or right
  // cuts along its right axis.
  const bool across_y = section.side == doc::ProjectionSide::above || section.side == doc::ProjectionSide::below;
  double position = *section.section;
  // The stored position was placed on the parent as drawn, so a break along the same axis must be
  // undone first. With a break from 10 to 50 and a gap of 5, position 25 becomes 60. A break along
  // the other axis does not shift it.
  if (const EffectiveBreak cut = effective_view_break(sheet, *parent); cut.present && cut.cut.axis == across_y) {
    position = break_to_model(cut.cut, position);
  }
  const ViewBasis own = view_basis_of(sheet, section, projection);
  // The origin lies on the parent's axis at that distance from the model origin, while the
  // directions are the section's own: up (0,0,1) and position 20 give origin (0,0,20).
  return kernel::PlaneFrame{scale3(across_y ? parent_basis.up : parent_basis.right, position), own.right, own.up,
                            own.normal};
}

// An auxiliary view dangles when its parent is gone, when its face is refused, or when the hinge
// measured now no longer agrees with the stored angle.
bool auxiliary_dangling(const doc::Document& document, const doc::Sheet& sheet, const doc::View& view,
                        doc::ProjectionAngle projection, const FaceReader& faces) {
  if (!view.auxiliary) return false;
  const doc::View* parent = parent_view(sheet, view);
  if (parent == nullptr) return true;
  const HingeCheck check =
      check_auxiliary_face(document, view.auxiliary->face, *parent, view_basis_of(sheet, *parent, projection), faces);
  if (check.refusal || check.face_refused) return true;
  double difference = std::abs(check.hinge.angle - view.auxiliary->angle);
  // Takes the shorter way round the circle, so 359.9999999 against 0 differs by 0.0000001 and
  // still counts as equal.
  if (difference > 180.0) difference = 360.0 - difference;
  return difference > 1e-6;
}

ViewPicture compute_view_geometry(const doc::Document& document, const doc::View& view,
                                   const ViewGeometryServices& services, bool snaps) {
  // Static because the returned picture keeps a pointer to the sheet; a local fallback would be
  // gone once the function returns. The picture points at the view and a found sheet too, so the
  // document must outlive it.
  static const doc::Sheet no_sheet;
  const doc::Sheet* found_sheet = doc::find_sheet_of_view(document, doc::number_of(view));
  const doc::Sheet& sheet = found_sheet ? *found_sheet : no_sheet;
  const doc::Drawing* drawing = doc::find_drawing_of_view(document, doc::number_of(view));
  const doc::ProjectionAngle projection = drawing ? drawing->projection : doc::ProjectionAngle::first;

  const std::vector<const doc::Body*> bodies = view_source_bodies(document, view);

  ViewPicture geometry;
  geometry.sheet = &sheet;
  geometry.view = &view;
  geometry.body_count = bodies.size();
  if (view.flatPattern) {
    DevelopedBlank& blank = geometry.blank.emplace();
    // Without this service the blank stays default-built. It is still present, which the
    // flat-pattern branch near the end relies on when it dereferences geometry.blank.
    if (services.develop_blank) {
      blank = services.develop_blank(view.bodies.empty() ? doc::BodyNumber{} : view.bodies.front());
    }
    if (blank.developed && blank.body != nullptr) geometry.bends = blank_bends(*blank.body, blank.pattern);
  }
  geometry.bend_rows = bend_table_rows(geometry.bends);
  geometry.bend_charts_dangling = !geometry.blank || !geometry.blank->developed;

  const ViewBasis basis = view_basis_of(sheet, view, projection);
  const EffectiveBreak cut = effective_view_break(sheet, view);

  Picture picture;
  if (!view.flatPattern) {
    kernel::KernelError error;
    const DrawnSolids drawn = drawn_solids(document, bodies);
    geometry.unplain = drawn.unplain;
    picture = project_view(sheet, view, projection, basis, cut, drawn.solids, error);
    // Skipped cuts become an error only if the kernel reported none itself, so its own reason is
    // kept. Either way the text ends up as the reason inside the refusal.
    if (!error.reports_failure() && picture.projected.skipped > 0) {
      error.set(cuts_failed, {{"count", picture.projected.skipped}});
    }
    if (error.reports_failure()) {
      geometry.refusal = DrawingRefusal{ErrorCode::kernel_op_failed,
                                        unprojected,
                                        unprojected_hint,
                                        {{"reason", error.to_message()}},
                                        {doc::id_of(view)}};
      // A refused picture still carries what was set so far, such as the body count and bend rows,
      // but no curves, snaps or marks.
      return geometry;
    }
  }

  PictureFit fit;
  if (cut.present) fit.cut = cut.cut;
  // The window is taken in whole-picture coordinates because the rows below are tested before they
  // are moved.
  fit.window = whole_picture_window(sheet, view);
  fit.breakout = view.breakout;
  fit.floor_height = picture.projected.floor_height;

  // Traced at the first part that reads them, then shared by the hole list, the callouts and the charts.
  HeldHoles held(document, view);
  std::vector<BodyMeasures> measures;
  if (!view.flatPattern && snaps) {
    // Corners, circles and edges all read this one measurement. It stays empty for a flat pattern
    // or when snaps are not wanted.
    measures = measure_view_bodies(bodies);
    geometry.corners = view_corners(measures, basis);
    fit_rows(fit, geometry.corners, [](SnapCorner& row) { return std::array{&row.at}; },
             [](const SnapCorner& row) { return row.depth; });
    geometry.circles = view_circles(measures, basis);
    fit_rows(fit, geometry.circles, [](SnapCircle& row) { return std::array{&row.centre}; },
             [](const SnapCircle& row) { return row.depth; });
    geometry.edges = view_edges(measures, basis);
    // An edge hands over both ends to be moved, whereas corners and circles hand over a single
    // point.
    fit_rows(fit, geometry.edges, [](SnapEdge& row) { return std::array{&row.first, &row.last}; },
             [](const SnapEdge& row) { return row.depth; });
    geometry.holes = view_feature_holes(document, view, basis, services.faces, held.get());
    fit_holes(fit, geometry.holes);
  }

  // Every row that names a corner reads it from what the snap lists already measured (a composed
  // picture has none: each body is then read once, when a row first names it).
  ReferenceResolver references(document);
  references.adopt(measures);

  geometry.look = view_look(sheet, view, projection);
  if (view.auxiliary) geometry.auxiliary_dangling = auxiliary_dangling(document, sheet, view, projection, services.faces);
  // Read from the root so that a detail reports the pocket of the view it enlarges.
  geometry.breakout = breakout_root(sheet, view).breakout;
  geometry.remaining = picture.remaining();

  // The fit is not passed to the row builders; only the finished points go through it, so a break
  // moves where a dimension lands without shortening what it measures.
  geometry.dimensions = view_dimension_rows(document, view, basis, references);
  for (DimensionRow& row : geometry.dimensions) fit_points(fit, row.label.points);
  // Takes bend_rows as input, so the bend table has to be filled before this call.
  geometry.annotations =
      annotation_view_rows(document, view, basis, geometry.bend_rows, services.faces, references, &held);
  for (AnnotationRow& row : geometry.annotations) fit_points(fit, row.mark.points);
  geometry.gdt = view_gdt_rows(references, document, view, basis);
  for (GdtRow& row : geometry.gdt) fit_points(fit, row.mark.points);
  geometry.hole_charts = view_hole_charts(document, view, basis, references, &held);
  for (HoleChart& chart : geometry.hole_charts) {
    if (chart.origin) chart.origin = fitted_point(fit, *chart.origin);
    for (HoleChartRow& row : chart.rows) row.landing = fitted_point(fit, row.landing);
  }

  if (view.flatPattern) {
    if (geometry.blank->developed) {
      const kernel::FlatPattern& pattern = geometry.blank->pattern;
      geometry.visible = pattern.boundary;
      for (const std::vector<kernel::Curve2d>& hole : pattern.holes) {
        // Hole outlines follow the outer boundary in the same list, so the blank is drawn as
        // ordinary visible curves.
        geometry.visible.insert(geometry.visible.end(), hole.begin(), hole.end());
      }
    }
  } else {
    geometry.visible = std::move(picture.projected.visible);
  }
  if (!view.flatPattern && has_threads(document)) {
    // Must run after visible has been moved into geometry and before hidden and sections are moved
    // out of picture; otherwise the strokes would be worked out against emptied lists.
    geometry.threads = thread_strokes(drawn_threads(held.get()), basis, fit,
                                      {geometry.visible, picture.projected.sections, picture.projected.hidden},
                                      callout_style(document, view));
  }
  geometry.hidden = std::move(picture.projected.hidden);
  geometry.tangent = std::move(picture.projected.tangent);
  geometry.cut = std::move(picture.projected.sections);
  geometry.breakout_boundary = std::move(picture.projected.breakout_boundary);
  geometry.detail_boundary = std::move(picture.projected.window_boundary);
  geometry.break_lines = std::move(picture.projected.break_lines);
  return geometry;
}

}  // namespace kelvo::drawing
