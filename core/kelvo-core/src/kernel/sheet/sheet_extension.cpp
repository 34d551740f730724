/*
 * Extends a sheet past chosen free boundary edges by a given distance. Each edge gets a new face:
 * a swept strip where the outward direction stays constant, or a flat ring where the edge is a
 * full circle on a plane. The new faces are sewn onto a copy of the sheet, the seams at the old
 * rim are merged away, and the result is wrapped. Each input face, edge and vertex is then traced
 * through copy, sewing and merge to fill the history. One edge that cannot be extended refuses the
 * whole operation.
 */
#include "kernel/sheet_extension.hpp"

#include <BRepBuilderAPI_Copy.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepBuilderAPI_Sewing.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <BRep_Builder.hxx>
#include <ShapeFix_Face.hxx>
#include <ShapeUpgrade_UnifySameDomain.hxx>
#include <gp_Circ.hxx>

#include <cmath>
#include <numbers>

#include "naming/lineage_capture.hpp"
#include "shape/occt_guard.hpp"
#include "shape/shape_checks.hpp"
#include "shape/shape_impl.hpp"
#include "shape/stop_progress.hpp"

namespace kelvo::kernel {

namespace {

constexpr MessageTemplate kExtendNeedsSheet{
    "kernel.extend_needs_sheet_body_operand_no",
    "An extend needs a sheet body and this operand has no geometry"};
constexpr MessageTemplate kExtendNeedsEdge{"kernel.extend_needs_least_boundary_edge_extend",
                                     "An extend needs at least one boundary edge to extend past"};
constexpr MessageTemplate kExtendNeedsDistance{"kernel.extend_needs_positive_finite_distance",
                                         "An extend needs a positive finite distance"};
constexpr MessageTemplate kExtendEdgeNotHeld{"kernel.extend_asked_edge_sheet_not_hold",
                                       "An extend was asked for an edge this sheet does not hold"};
constexpr MessageTemplate kExtendInterior{
    "kernel.extend_takes_free_boundary_edges_interior",
    "An extend takes FREE boundary edges and this one is interior"};
constexpr MessageTemplate kExtendUnreadable{"kernel.not_read_edge",
                                      "The geometry kernel could not read that edge's geometry"};
constexpr MessageTemplate kExtendStripNotSwept{"kernel.not_sweep_extension_strip",
                                         "The geometry kernel could not sweep that extension strip"};
constexpr MessageTemplate kExtendReachesCentre{
    "kernel.extension_reaches_circle_centre_no_band",
    "The extension reaches the circle's centre \u2014 there is no band left to add"};
constexpr MessageTemplate kExtendNoClosedForm{
    "kernel.edge_perpendicular_extension_no_closed_form",
    "This edge's perpendicular extension has no closed form in this build \u2014 its direction "
    "varies and it is not a full circle on a flat face"};
constexpr MessageTemplate kExtendNotSewn{"kernel.not_sew_extension",
                                   "The geometry kernel could not sew the extension on"};
// `because` is filled with the reason read from the Open CASCADE failure.
constexpr MessageTemplate kExtendExtensionRefused{"kernel.refused_extension",
                                            "The geometry kernel refused that extension{because}"};

// The strip's direction is sampled at the start and 8 more points along the edge.
constexpr int kStripSamples = 8;
// In radians: how far a sampled direction may turn from the first one and still count as the same.
constexpr double kStraightAngle = 1e-7;
// How far an edge's parameter span may miss two pi and still count as a full turn.
constexpr double kFullTurnSlack = 1e-9;
// A ring whose far circle would have this radius or less is refused as reaching the centre.
constexpr double kSmallestRingRadius = 1e-7;
constexpr double kSewingTolerance = 1e-7;

// The edge as its one face holds it.
TopoDS_Edge edge_as_face_holds_it(const TopoDS_Edge& edge, const TopoDS_Face& face) {
  // IsSame ignores orientation, so the match returned carries the orientation the face gives the
  // edge, which may differ from the one passed in. An edge the face does not hold comes back as
  // given.
  for (TopExp_Explorer it(face, TopAbs_EDGE); it.More(); it.Next()) {
    if (it.Current().IsSame(edge)) return TopoDS::Edge(it.Current());
  }
  return edge;
}

// The outward direction at t0 when it stays the same all along the edge.
bool constant_outward(const TopoDS_Edge& edge, const TopoDS_Face& face, double t0, double t1,
                      gp_Dir& outward) {
  if (!edge_outward_direction(edge, face, t0, outward)) return false;
  // Samples 1 to 8 fall at eighths of the range, the last one at t1. Each is compared with the
  // direction at t0 and not with its neighbour, so a slow turn cannot add up unnoticed.
  for (int i = 1; i <= kStripSamples; ++i) {
    gp_Dir there;
    if (!edge_outward_direction(edge, face, t0 + (t1 - t0) * i / kStripSamples, there) ||
        outward.Angle(there) > kStraightAngle) {
      return false;
    }
  }
  return true;
}

// Refusals inside the extension: the message, and a kind when it is not the caller's.
struct ExtensionRefusal {
  // Null means no refusal: ring_face returns an empty one on success, and its caller tests this
  // pointer.
  const MessageTemplate* message = nullptr;
  // When set, the error's kind becomes extension_impossible; otherwise the kind is left as the
  // caller had it.
  bool impossible = false;
};

// The flat ring between a full circular rim and the circle `distance` further out (or in).
ExtensionRefusal ring_face(const TopoDS_Edge& rim, const TopoDS_Face& face, double t0,
                           double distance, TopoDS_Face& ring) {
  gp_Dir outward;
  if (!edge_outward_direction(rim, face, t0, outward)) return {&kExtendUnreadable};
  const BRepAdaptor_Curve curve(rim);
  const gp_Circ circle = curve.Circle();
  const gp_Vec from_centre(circle.Location(), curve.Value(t0));
  // On a disc's outer rim the outward direction points away from the centre and the ring grows. On
  // the rim of a hole it points to the centre and the ring shrinks into the hole.
  const bool grows_out =
      from_centre.Magnitude() > 0.0 && from_centre.Normalized().Dot(outward) > 0.0;
  // With radius 10 and distance 3, an outer rim gives a far circle of 13 and a hole one of 7. A
  // hole of radius 3 would give 0 and is refused below.
  const double radius = circle.Radius() + (grows_out ? distance : -distance);
  if (radius <= kSmallestRingRadius) return {&kExtendReachesCentre, true};
  // The far circle reuses the rim's position, so it has the same centre and lies in the same
  // plane.
  const TopoDS_Wire far_wire = BRepBuilderAPI_MakeWire(
      BRepBuilderAPI_MakeEdge(gp_Circ(circle.Position(), radius)).Edge());
  const TopoDS_Wire rim_wire = BRepBuilderAPI_MakeWire(rim);
  const gp_Pln plane = BRepAdaptor_Surface(face, Standard_True).Plane();
  // The larger circle has to be the outer wire: the far one when growing, the rim itself when
  // shrinking. The smaller one is then added reversed, as the hole.
  TopoDS_Face made = BRepBuilderAPI_MakeFace(plane, grows_out ? far_wire : rim_wire, Standard_True);
  BRep_Builder().Add(made, (grows_out ? rim_wire : far_wire).Reversed());
  // The rim's direction depends on how its face holds it, so the wires' orientations are put right
  // here rather than assumed.
  ShapeFix_Face fix(made);
  fix.FixOrientation();
  ring = fix.Face();
  return {};
}

Solid extend_sheet_impl(const Shape& sheet, const std::vector<std::uint64_t>& edges,
                        double distance, KernelError& error, CombineHistory* history) {
  // A Shape without a record also reports no_faces, so this test must come before sheet.impl() is
  // dereferenced below.
  if (sheet.solidity() == Solidity::no_faces) {
    error.set(kExtendNeedsSheet);
    return {};
  }
  if (edges.empty()) {
    error.set(kExtendNeedsEdge);
    return {};
  }
  // Infinity would pass the comparison with zero, so finiteness is tested separately; that test
  // also catches NaN.
  if (!std::isfinite(distance) || !(distance > 0.0)) {
    error.set(kExtendNeedsDistance);
    return {};
  }
  const auto refuse = [&](const ExtensionRefusal& refusal) {
    if (refusal.impossible) error.kind = KernelError::Kind::extension_impossible;
    error.set(*refusal.message);
    return Solid{};
  };
  return run_guarded(
      [&]() -> Solid {
        const Shape::Impl& input = *sheet.impl();
        // The sheet is a body's, and what follows writes onto the edges it meets: a strip swept from
        // an edge shares it, and the merge adds curves to the edges of the faces it joins. So it all
        // works on a copy, topology only.
        BRepBuilderAPI_Copy copy(input.shape, Standard_False, Standard_False);
        // The map's keys are edges of the copy. An edge of the input must go through ModifiedShape
        // before it is looked up here.
        TopTools_IndexedDataMapOfShapeListOfShape edge_faces;
        TopExp::MapShapesAndAncestors(copy.Shape(), TopAbs_EDGE, TopAbs_FACE, edge_faces);
        std::vector<TopoDS_Face> extensions;
        for (const std::uint64_t index : edges) {
          // Indices refer to the input record's edge list, so the bound is tested before that list
          // is read.
          if (index >= input.edges.size()) return refuse({&kExtendEdgeNotHeld});
          // A seam is listed twice for its one face, so it is interior too.
          const TopTools_ListOfShape& faces = edge_faces.FindFromKey(copy.ModifiedShape(input.edges[index]));
          if (faces.Extent() != 1) return refuse({&kExtendInterior});
          const TopoDS_Face& face = TopoDS::Face(faces.First());
          const TopoDS_Edge edge = edge_as_face_holds_it(TopoDS::Edge(copy.ModifiedShape(input.edges[index])), face);
          double t0 = 0.0, t1 = 0.0, first = 0.0, last = 0.0;
          // The edge needs a curve on the face, a surface under it and a 3D curve, because the
          // steps below read all of them. t0 and t1 are the range of the curve on the face.
          if (BRep_Tool::CurveOnSurface(edge, face, t0, t1).IsNull() ||
              BRep_Tool::Surface(face).IsNull() || BRep_Tool::Curve(edge, first, last).IsNull()) {
            return refuse({&kExtendUnreadable});
          }
          gp_Dir outward;
          // This covers more than straight edges: the circular end of an open cylinder has the
          // same outward direction, along the axis, all the way round, so it is swept here and
          // never reaches the ring case.
          if (constant_outward(edge, face, t0, t1, outward)) {
            // The first flag keeps the sweep from copying the edge, so the strip shares it with
            // the copied sheet. The second asks for simple surfaces, such as a plane, where the
            // sweep gives one.
            BRepPrimAPI_MakePrism strip(edge, gp_Vec(outward) * distance, Standard_False,
                                        Standard_True);
            run_bounded("the extension's strip", [&](const Message_ProgressRange& range) { strip.Build(range); });
            if (!strip.IsDone()) return refuse({&kExtendStripNotSwept});
            for (TopExp_Explorer it(strip.Shape(), TopAbs_FACE); it.More(); it.Next()) {
              extensions.push_back(TopoDS::Face(it.Current()));
            }
            continue;
          }
          // Only a whole circle on a flat face has a ring: a half circle spans pi instead of two
          // pi and falls through to the refusal.
          if (BRepAdaptor_Curve(edge).GetType() == GeomAbs_Circle &&
              std::abs(t1 - t0 - 2.0 * std::numbers::pi) < kFullTurnSlack &&
              BRepAdaptor_Surface(face, Standard_True).GetType() == GeomAbs_Plane) {
            TopoDS_Face ring;
            const ExtensionRefusal refusal = ring_face(edge, face, t0, distance, ring);
            if (refusal.message != nullptr) return refuse(refusal);
            extensions.push_back(ring);
            continue;
          }
          // The edge is readable but neither construction fits it, so the refusal is marked
          // impossible.
          return refuse({&kExtendNoClosedForm, true});
        }
        // The last flag turns non-manifold sewing off.
        BRepBuilderAPI_Sewing sewing(kSewingTolerance, Standard_True, Standard_True, Standard_True,
                                     Standard_False);
        // The copy is sewn, not the input, so that its edges are the ones the strips share.
        sewing.Add(copy.Shape());
        for (const TopoDS_Face& face : extensions) sewing.Add(face);
        run_bounded("the sewing of the extended sheet", [&](const Message_ProgressRange& range) { sewing.Perform(range); });
        const TopoDS_Shape sewn = sewing.SewedShape();
        if (sewn.IsNull()) return refuse({&kExtendNotSewn});
        // The sheet's own interior edges stay; only the seams where an extension met its rim go.
        ShapeUpgrade_UnifySameDomain unifier(sewn, Standard_True, Standard_True, Standard_False);
        for (int i = 1; i <= edge_faces.Extent(); ++i) {
          // An edge with fewer than two faces is a free boundary and is not kept, which lets a rim
          // vanish between a sheet face and its extension. An edge between two coplanar sheet
          // faces has two entries and stays.
          if (edge_faces(i).Extent() < 2) continue;
          // Sewing may replace an edge, so the unifier has to be told of the edge's image in the
          // sewn shape, not of the copy's own edge.
          const TopoDS_Shape image = sewn_image(sewing, edge_faces.FindKey(i));
          if (!image.IsNull()) unifier.KeepShape(image);
        }
        // Build comes after the KeepShape calls, since it is the step that merges and must already
        // know what to spare.
        unifier.Build();
        // If the merge yields no shape, the sewn one is returned with its seams still in it.
        Solid result = wrap_shape(unifier.Shape().IsNull() ? sewn : unifier.Shape());
        if (history == nullptr) return result;
        // The history's lists are sized from the wrapped result, because the images recorded below
        // are positions in its lists.
        size_history_to(*history, result.shape);
        const std::pair<SubShapeList, std::vector<CombineOrigins> CombineHistory::*> aspects[] = {
            {faces_of(sheet), &CombineHistory::faces},
            {edges_of(sheet), &CombineHistory::edges},
            {vertices_of(sheet), &CombineHistory::vertices}};
        // The order must match `aspects`, as one index `a` picks the input list, the history
        // member and the result list together.
        const SubShapeList result_lists[] = {faces_of(result.shape), edges_of(result.shape),
                                             vertices_of(result.shape)};
        for (std::size_t a = 0; a < 3; ++a) {
          const SubShapeList& inputs = aspects[a].first;
          for (std::size_t i = 0; i < inputs.size(); ++i) {
            // Input i is followed from its copy through the sewing and the merge to its places in
            // the result list, and recorded there as an origin.
            record_sewn_images(sewing, unifier.History(), copy.ModifiedShape(inputs[i]), result_lists[a],
                               (*history).*aspects[a].second, i);
          }
          // Runs once per aspect, after all of its inputs have been recorded.
          normalize_index_lists((*history).*aspects[a].second);
        }
        return result;
      },
      [&](const Standard_Failure& failure) {
        error.set(kExtendExtensionRefused, {{"because", failure_reason(failure)}});
        return Solid{};
      });
}

}  // namespace

Solid extend_sheet(const Shape& sheet, const std::vector<std::uint64_t>& edges, double distance,
                   KernelError& error, CombineHistory& history) {
  // Cleared first, so a refusal before the recording leaves an empty history instead of the
  // caller's earlier one.
  history = CombineHistory{};
  return extend_sheet_impl(sheet, edges, distance, error, &history);
}

}  // namespace kelvo::kernel
