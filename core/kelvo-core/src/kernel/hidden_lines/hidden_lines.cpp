/*
 * Draws bodies in a plane by running one hidden-line computation over all their shapes and sorting
 * the resulting edges into visible, hidden and tangent curves, or into plain and marked
 * silhouettes. The public functions resolve the bodies first, then call the unguarded workers
 * through run_guarded, so that a kernel exception becomes an error and an empty view. Where the
 * same curve turns up in several lists, visible wins over hidden and hidden over tangent, and the
 * order of the filtering steps depends on that ranking.
 */
#include "kernel/hidden_lines.hpp"

#include <BRep_Builder.hxx>
#include <TopoDS_Compound.hxx>

#include <algorithm>
#include <set>

#include "curves/curve_index.hpp"
#include "hidden_lines/hlr_edges.hpp"
#include "kernel/distance.hpp"
#include "kernel/planar_curves.hpp"
#include "kernel/region.hpp"
#include "shape/occt_guard.hpp"
#include "shape/shape_impl.hpp"
#include "shape/sub_shape.hpp"

namespace kelvo::kernel {

namespace {

constexpr MessageTemplate kDrawingViewRefused{
    "kernel.not_work_out_drawing_view",
    "The geometry kernel could not work out that drawing view{because}"};
constexpr MessageTemplate kViewRefused{"kernel.not_work_out_view",
                                       "The geometry kernel could not work out that view{because}"};

// One pass of a view: sharp edges and outlines of one visibility, and the segments of the conics
// it sees edge-on, each without repeats.
bool hidden_line_pass(const HlrContext& context, bool visible, std::vector<Curve2d>& curves,
                      std::vector<Curve2d>& segments) {
  if (!collect_hlr_class_edges(context, HLRBRep_Sharp, visible, curves, &segments) ||
      !collect_hlr_class_edges(context, HLRBRep_OutLine, visible, curves, &segments)) {
    return false;
  }
  // Repeats are removed only after both classes are in, because a sharp edge and an outline can
  // land on the same curve.
  curves = unique_curves(std::move(curves));
  segments = unique_curves(std::move(segments));
  return true;
}

ViewCurves hidden_lines_unguarded(const std::vector<TopoDS_Shape>& shapes, const PlaneFrame& frame,
                                  KernelError& error) {
  // All bodies share one computation, so one body can hide the edges of another.
  HLRBRep_HLRToShape extractor(hidden_line_computation(shapes, frame));
  const HlrContext context{extractor, projection_basis(frame), error};
  ViewCurves view;
  std::vector<Curve2d> visible_segments;
  std::vector<Curve2d> hidden_segments;
  std::vector<Curve2d> smooth;
  // Smooth edges are asked for in their visible form only, and the null argument drops those seen
  // edge-on instead of replacing them with segments.
  if (!hidden_line_pass(context, true, view.visible, visible_segments) ||
      !hidden_line_pass(context, false, view.hidden, hidden_segments) ||
      !collect_hlr_class_edges(context, HLRBRep_Rg1Line, true, smooth, nullptr)) {
    return {};
  }
  smooth = unique_curves(std::move(smooth));
  // Both visible indexes are built before the edge-on segments join the list, and the hidden
  // curves are filtered against them next.
  CurveIndex visible_curves(view.visible);
  SegmentIndex visible_lines(view.visible);
  // The far end circle of a cylinder seen along its axis lies under the near one.
  std::erase_if(view.hidden, [&](const Curve2d& curve) { return visible_curves.repeats(curve); });
  // A cylinder seen from the side has its end circles edge-on, and they reach the drawing as
  // segments like these. A segment that a visible line already holds is left out.
  for (Curve2d& segment : visible_segments) {
    if (!visible_lines.holds(segment)) view.visible.push_back(std::move(segment));
  }
  // Built after the erasure above, so a curve that was dropped from the hidden list no longer
  // counts as hidden.
  CurveIndex hidden_curves(view.hidden);
  SegmentIndex hidden_lines(view.hidden);
  for (Curve2d& segment : hidden_segments) {
    // Visible geometry is tested as well as hidden, so a hidden segment does not draw over a line
    // that is already seen.
    if (!visible_lines.holds(segment) && !hidden_lines.holds(segment) && !visible_curves.repeats(segment)) {
      view.hidden.push_back(std::move(segment));
    }
  }
  // Tangent curves rank last: one that repeats a visible or hidden curve is not drawn again.
  for (Curve2d& curve : smooth) {
    if (!visible_curves.repeats(curve) && !hidden_curves.repeats(curve)) view.tangent.push_back(std::move(curve));
  }
  return view;
}

// Each compound that received a face is appended to its list.
void split_marked_faces(const Shape::Impl& body, const std::vector<std::uint64_t>& marked_faces,
                        std::vector<TopoDS_Shape>& plain, std::vector<TopoDS_Shape>& marked) {
  // Marks are zero-based positions in the body's face list. The set absorbs duplicates, and a
  // number past the last face matches nothing: with 4 faces and marks 1, 1, 9, face 1 is marked
  // and faces 0, 2 and 3 are plain.
  const std::set<std::uint64_t> marked_set(marked_faces.begin(), marked_faces.end());
  BRep_Builder builder;
  TopoDS_Compound plain_faces;
  TopoDS_Compound marked_faces_compound;
  builder.MakeCompound(plain_faces);
  builder.MakeCompound(marked_faces_compound);
  bool any_plain = false;
  bool any_marked = false;
  for (std::size_t i = 0; i < body.faces.size(); ++i) {
    if (marked_set.count(i) != 0) {
      builder.Add(marked_faces_compound, body.faces[i]);
      any_marked = true;
    } else {
      builder.Add(plain_faces, body.faces[i]);
      any_plain = true;
    }
  }
  // Empty compounds are held back, so the caller can tell from empty lists that there is nothing
  // to draw.
  if (any_plain) plain.push_back(plain_faces);
  if (any_marked) marked.push_back(marked_faces_compound);
}

MarkedViewCurves marked_view_unguarded(const std::vector<TopoDS_Shape>& plain,
                                       const std::vector<TopoDS_Shape>& marked,
                                       const PlaneFrame& frame, KernelError& error) {
  // Plain and marked faces go into the same computation so that each group can hide the other; the
  // edges are then asked for group by group. Those requests must use the shapes added here,
  // because the extractor looks edges up by shape.
  std::vector<TopoDS_Shape> all = plain;
  all.insert(all.end(), marked.begin(), marked.end());
  HLRBRep_HLRToShape extractor(hidden_line_computation(all, frame));
  const HlrContext context{extractor, projection_basis(frame), error};
  MarkedViewCurves view;
  if (!collect_silhouette_edges(context, plain, view.plain) ||
      !collect_silhouette_edges(context, marked, view.marked)) {
    return {};
  }
  return view;
}

}  // namespace

ViewCurves project_hidden_lines(const std::vector<const Solid*>& bodies, const PlaneFrame& frame,
                                KernelError& error) {
  std::vector<TopoDS_Shape> shapes;
  for (const Solid* body : bodies) {
    // A null body is skipped, while one that does not resolve abandons the whole view.
    if (body == nullptr) continue;
    TopoDS_Shape shape = resolve_sub_shape(*body, SubShapeRef{}, "that", error);
    if (shape.IsNull()) return {};
    shapes.push_back(std::move(shape));
  }
  // No bodies gives an empty view without setting an error, so callers must read the error to tell
  // this from a failure.
  if (shapes.empty()) return {};
  return run_guarded([&] { return hidden_lines_unguarded(shapes, frame, error); },
                     [&](const Standard_Failure& failure) {
                       error.set(kDrawingViewRefused, {{"because", failure_reason(failure)}});
                       return ViewCurves{};
                     });
}

MarkedViewCurves project_marked_view(const std::vector<MarkedBody>& bodies, const PlaneFrame& frame,
                                     KernelError& error) {
  std::vector<TopoDS_Shape> plain;
  std::vector<TopoDS_Shape> marked;
  for (const MarkedBody& entry : bodies) {
    if (entry.body == nullptr) continue;
    // The resolved shape serves only as a check, which has to pass before impl() is dereferenced
    // on the next line.
    if (resolve_sub_shape(*entry.body, SubShapeRef{}, "that", error).IsNull()) return {};
    split_marked_faces(*entry.body->shape.impl(), entry.marked_faces, plain, marked);
  }
  if (plain.empty() && marked.empty()) return {};
  return run_guarded([&] { return marked_view_unguarded(plain, marked, frame, error); },
                     [&](const Standard_Failure& failure) {
                       error.set(kViewRefused, {{"because", failure_reason(failure)}});
                       return MarkedViewCurves{};
                     });
}

}  // namespace kelvo::kernel
