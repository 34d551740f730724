/*
 * Fills one closed loop of edges with a face. One entry point builds the edges from curves drawn
 * on a plane, the other picks them from an existing body, and both hand a list of PatchBound to
 * patch_impl. That function checks the points and the loop, tries an exact plane, and otherwise
 * runs the Open CASCADE filling with rails and points as further constraints. Refusals are written
 * to the KernelError and come back as an empty Solid, and a Standard_Failure thrown in the guarded
 * parts ends the same way.
 */
#include "kernel/patch.hpp"

#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepLib.hxx>
#include <BRepLib_FindSurface.hxx>
#include <BRepOffsetAPI_MakeFilling.hxx>
#include <BRep_Builder.hxx>
#include <Geom_Plane.hxx>
#include <ShapeFix_Face.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>

#include <algorithm>
#include <numeric>

#include "curves/boundary_wire.hpp"
#include "curves/curve_chain.hpp"
#include "curves/edge_junctions.hpp"
#include "shape/occt_guard.hpp"
#include "shape/occt_values.hpp"
#include "shape/shape_impl.hpp"
#include "shape/shape_validity.hpp"
#include "surface/patch_boundary.hpp"
#include "shape/stop_progress.hpp"

namespace kelvo::kernel {

namespace {

constexpr MessageTemplate kPatchWithoutBoundary{"kernel.patch_needs_boundary_none_given",
                                                "A patch needs a boundary and none was given"};
constexpr MessageTemplate kPatchWithoutSheet{
    "kernel.patch_needs_sheet_body_whose_edges",
    "A patch needs a sheet body whose edges bound it, and this operand has no geometry"};
constexpr MessageTemplate kPatchEdgesUnpaired{
    "kernel.patch_needs_boundary_edges_each_continuity",
    "A patch needs boundary edges, each with its continuity"};
constexpr MessageTemplate kPatchEdgeOutOfRange{"kernel.patch_boundary_edge_position_out_range",
                                               "A patch boundary edge position is out of range"};
constexpr MessageTemplate kTangentWithoutFace{
    "kernel.g1_g2_boundary_edge_needs_exactly",
    "A G1 or G2 boundary edge needs exactly one neighbouring face to be tangent to, and this edge "
    "does not have one"};
constexpr MessageTemplate kEdgeWithoutEnds{"kernel.boundary_edge_no_endpoints_read",
                                           "One boundary edge has no endpoints this kernel can read"};
constexpr MessageTemplate kEndMeetsNothing{"kernel.end_meets_nothing", "An end meets nothing"};
constexpr MessageTemplate kCrowdedJunction{
    "kernel.endpoint_shared_edge_ends_closed_loop",
    "An endpoint is shared by {junction, plural, one {# edge end} other {# edge ends}} where a "
    "closed loop meets each of its endpoints exactly twice"};
constexpr MessageTemplate kSeveralRings{
    "kernel.boundary_more_ring_patch_fills_closed",
    "The boundary is more than one ring — a patch fills ONE closed loop, and these edges form "
    "separate loops"};
constexpr MessageTemplate kFillUnsatisfied{
    "kernel.not_fill_boundary_constraints_cannot_satisfied",
    "The geometry kernel could not fill that boundary — the constraints cannot be satisfied "
    "together"};
constexpr MessageTemplate kContinuityUnmet{
    "kernel.patch_not_made_continuity_boundary_face",
    "The patch cannot be made {continuity, select, g2 {G2 (curvature)} other {G1 (tangent)}} to "
    "the boundary's own face as a single fill — the surface that meets this boundary tangentially "
    "would have to fold over on itself, so the algorithm can only reach it as a flat (G0) touch"};
constexpr MessageTemplate kPatchRefused{"kernel.refused_patch",
                                        "The geometry kernel refused that patch{because}"};
constexpr MessageTemplate kPatchPointNotFinite{
    "kernel.patch_point_must_finite_coordinates",
    "A patch's points must have finite coordinates"};

// Limit on the angle, in radians, that the filling may be off its neighbouring faces: an error of
// 0.04 passes and 0.06 is refused.
constexpr double kMostG1Error = 0.05;

// Shared by the guarded functions below, so that a thrown failure gives the same message and an
// empty Solid wherever it was raised.
Solid refuse_patch(KernelError& error, const Standard_Failure& failure) {
  error.set(kPatchRefused, {{"because", failure_reason(failure)}});
  return {};
}

// An empty list passes, since points are optional. One coordinate that is not finite refuses the
// whole patch as an invalid argument.
bool patch_points_finite(const std::vector<Vec3>& points, KernelError& error) {
  if (std::all_of(points.begin(), points.end(), [](const Vec3& p) { return all_finite(p); })) {
    return true;
  }
  error.kind = KernelError::Kind::invalid_argument;
  error.set(kPatchPointNotFinite);
  return false;
}

// Union-find root with path halving.
std::size_t ring_root(std::vector<std::size_t>& parent, std::size_t at) {
  while (parent[at] != at) {
    // Each pass points a node at its grandparent. Walking the chain 3, 2, 1, 0 from 3 links 3 to
    // 1, moves to 1, links that to 0 and stops there, so later walks are shorter.
    parent[at] = parent[parent[at]];
    at = parent[at];
  }
  return at;
}

// The exact plane face when every bound is positional and the edges lie in one plane; null
// otherwise, so that the fill takes over.
TopoDS_Shape planar_patch(const std::vector<PatchBound>& bounds) {
  // The plane search takes a single shape, so the loose edges are gathered into a compound first.
  BRep_Builder builder;
  TopoDS_Compound compound;
  builder.MakeCompound(compound);
  for (const PatchBound& bound : bounds) builder.Add(compound, bound.edge);
  // The tolerance of -1 leaves the search with the edges' own tolerances, and the next argument
  // limits it to planes.
  BRepLib_FindSurface find(compound, -1, Standard_True, Standard_False);
  if (!find.Found()) return {};
  const Handle(Geom_Plane) plane = Handle(Geom_Plane)::DownCast(find.Surface());
  if (plane.IsNull()) return {};
  // Adding the edges as a list lets MakeWire work out how they connect, so the bounds need not
  // arrive in loop order.
  TopTools_ListOfShape edges;
  for (const PatchBound& bound : bounds) edges.Append(bound.edge);
  BRepBuilderAPI_MakeWire wire;
  wire.Add(edges);
  if (!wire.IsDone()) return {};
  // The last argument asks for the finite region inside the wire rather than the rest of the
  // plane.
  BRepBuilderAPI_MakeFace face(plane->Pln(), wire.Wire(), Standard_True);
  if (!face.IsDone()) return {};
  TopoDS_Face made = face.Face();
  BRepLib::BuildCurves3d(made);
  ShapeFix_Face fix(made);
  fix.FixOrientation();
  // The fixer works on its own result, so the corrected face has to be read back from it.
  made = fix.Face();
  // A planar face that fails the check is dropped without setting an error, so the filling still
  // gets its turn.
  if (!BRepCheck_Analyzer(made, Standard_True, Standard_False).IsValid()) return {};
  return made;
}

}  // namespace

// Two tests run in turn. First each junction must collect exactly two edge ends, then a union-find
// over the junctions must put the edges in one set. A square gives four junctions of two ends and
// one set; two separate triangles pass the first test and fail the second. An empty list would
// count as closed, which is why patch_impl refuses it beforehand.
bool patch_boundary_closes(const std::vector<PatchBound>& bounds, KernelError& error) {
  VertexJunctions junctions;
  for (std::size_t i = 0; i < bounds.size(); ++i) {
    const TopoDS_Vertex first = TopExp::FirstVertex(bounds[i].edge);
    const TopoDS_Vertex last = TopExp::LastVertex(bounds[i].edge);
    if (first.IsNull() || last.IsNull()) {
      error.kind = KernelError::Kind::boundary_not_one_loop;
      error.set(kEdgeWithoutEnds);
      return false;
    }
    add_vertex_junction(junctions, first, i);
    add_vertex_junction(junctions, last, i);
  }
  std::vector<std::uint64_t> culprits;
  std::uint32_t crowded = 0;
  for (std::size_t j = 0; j < junctions.vertices.size(); ++j) {
    if (junctions.counts[j] == 2) continue;
    if (junctions.counts[j] > 2) crowded = std::max(crowded, junctions.counts[j]);
    for (const std::uint64_t position : junctions.edges[j]) {
      // An edge with trouble at both ends is still listed once.
      if (std::find(culprits.begin(), culprits.end(), position) == culprits.end()) {
        culprits.push_back(position);
      }
    }
  }
  if (!culprits.empty()) {
    error.kind = KernelError::Kind::boundary_not_one_loop;
    error.edges = std::move(culprits);
    // Crowding takes precedence over loose ends in the message. With one junction of 1 end and
    // another of 3, the text speaks of 3 edge ends, while the edges at both places go into
    // error.edges.
    if (crowded == 0) {
      error.set(kEndMeetsNothing);
    } else {
      error.set(kCrowdedJunction, {{"junction", static_cast<std::uint64_t>(crowded)}});
    }
    return false;
  }
  // Each edge starts as its own set, named by its position in bounds.
  std::vector<std::size_t> parent(bounds.size());
  std::iota(parent.begin(), parent.end(), std::size_t{0});
  for (const std::vector<std::uint64_t>& reached : junctions.edges) {
    for (std::size_t k = 1; k < reached.size(); ++k) {
      // Joining each further edge of a junction to the first one is enough to put them in the same
      // set.
      parent[ring_root(parent, reached[k])] = ring_root(parent, reached[0]);
    }
  }
  // Edge 0 stands for the ring, so an edge with a different root belongs to a separate loop. Here
  // the junctions are sound, and no culprit positions are reported.
  for (std::size_t i = 1; i < bounds.size(); ++i) {
    if (ring_root(parent, i) != ring_root(parent, 0)) {
      error.kind = KernelError::Kind::boundary_not_one_loop;
      error.set(kSeveralRings);
      return false;
    }
  }
  return true;
}

// The cheap checks come first, so the geometry work starts only with finite points and a single
// ring. The bounds may be in any order.
Solid patch_impl(const std::vector<PatchBound>& bounds, const std::vector<CurveChain>& rails,
                 const std::vector<Vec3>& points, KernelError& error) {
  if (bounds.empty()) {
    error.set(kPatchWithoutBoundary);
    return {};
  }
  if (!patch_points_finite(points, error)) return {};
  if (!patch_boundary_closes(bounds, error)) return {};
  return run_guarded(
      [&]() -> Solid {
        const bool positional = std::all_of(bounds.begin(), bounds.end(),
                                            [](const PatchBound& b) { return b.continuity == 0; });
        // The plane is tried only when position along the boundary is the sole demand. A rail, a
        // point or a tangent bound could call for a surface that leaves the plane.
        if (rails.empty() && points.empty() && positional) {
          const TopoDS_Shape flat = planar_patch(bounds);
          if (!flat.IsNull()) {
            Solid solid = wrap_shape(flat);
            keep_shape_valid(solid.shape);  // planar_patch checked it
            return solid;
          }
        }
        // In order these are the degree, points per curve, iterations and anisotropy flag, then
        // the 2D, 3D, angular and curvature tolerances, and last the highest degree and number of
        // segments.
        BRepOffsetAPI_MakeFilling fill(3, 15, 2, Standard_False, 1e-5, 1e-4, 0.01, 0.1, 8, 9);
        int highest = 0;
        for (const PatchBound& bound : bounds) {
          highest = std::max(highest, bound.continuity);
          // Levels outside 0 to 2 fall to the nearest end: -1 is filled as C0 and 5 as G2. A level
          // of -1 still misses the planar attempt above, which asks for exactly 0.
          const GeomAbs_Shape order = bound.continuity <= 0   ? GeomAbs_C0
                                      : bound.continuity == 1 ? GeomAbs_G1
                                                              : GeomAbs_G2;
          // Tangency needs a surface to be tangent to, so patch_from_edges attaches a face to each
          // bound above G0. A bound without a face can only fix position.
          if (bound.face.IsNull()) {
            fill.Add(bound.edge, order, Standard_True);
          } else {
            fill.Add(bound.edge, bound.face, order, Standard_True);
          }
        }
        for (const CurveChain& rail : rails) {
          std::vector<TopoDS_Shape> edges;
          make_boundary_wire(rail.curves, chain_plane(rail.frame), error, &edges);
          // The wire itself is not used, only its edges, so a rail that could not be built shows
          // up in the error alone.
          if (error.reports_failure()) return {};
          for (const TopoDS_Shape& edge : edges) {
            // The False marks a rail edge as a constraint inside the patch; the True given with
            // the bounds above marks them as its border.
            fill.Add(TopoDS::Edge(edge), GeomAbs_C0, Standard_False);
          }
        }
        for (const Vec3& point : points) fill.Add(to_pnt(point));
        run_bounded("the patch", [&](const Message_ProgressRange& range) { fill.Build(range); });
        if (!fill.IsDone()) {
          error.set(kFillUnsatisfied);
          return {};
        }
        // A fill can finish and still miss its tangency, so the angle is measured afterwards. The
        // limit applies as soon as one bound asks for G1 or G2, and the highest level asked for
        // chooses the wording.
        if (highest >= 1 && fill.G1Error() > kMostG1Error) {
          error.kind = KernelError::Kind::continuity_unmet;
          error.set(kContinuityUnmet, {{"continuity", std::string(highest >= 2 ? "g2" : "g1")}});
          return {};
        }
        return wrap_shape(fill.Shape());
      },
      [&](const Standard_Failure& failure) { return refuse_patch(error, failure); });
}

// The ring's curves become edges on the frame's plane, each a G0 bound with no face. Without rails
// and points they therefore reach the planar attempt in patch_impl first.
Solid patch_from_curves(const PlaneFrame& frame, const std::vector<Curve2d>& ring,
                        const std::vector<CurveChain>& rails, const std::vector<Vec3>& points,
                        KernelError& error) {
  if (ring.empty()) {
    error.set(kPatchWithoutBoundary);
    return {};
  }
  return run_guarded(
      [&]() -> Solid {
        std::vector<TopoDS_Shape> edges;
        make_boundary_wire(ring, chain_plane(frame), error, &edges);
        if (error.reports_failure()) return {};
        std::vector<PatchBound> bounds;
        for (const TopoDS_Shape& edge : edges) bounds.push_back({TopoDS::Edge(edge), {}, 0});
        return patch_impl(bounds, rails, points, error);
      },
      [&](const Standard_Failure& failure) { return refuse_patch(error, failure); });
}

// The two lists run in parallel: edges[i] is a zero-based position in the body's edge list and
// continuities[i] is the level wanted there.
Solid patch_from_edges(const Shape& body, const std::vector<std::uint64_t>& edges,
                       const std::vector<int>& continuities, const std::vector<CurveChain>& rails,
                       const std::vector<Vec3>& points, KernelError& error) {
  // The handle is tested first, because the other two conditions reach through impl().
  if (!body || body.impl()->shape.IsNull() || body.impl()->faces.empty()) {
    error.set(kPatchWithoutSheet);
    return {};
  }
  if (edges.empty() || continuities.size() != edges.size()) {
    error.set(kPatchEdgesUnpaired);
    return {};
  }
  return run_guarded(
      [&]() -> Solid {
        // Only a tangent or curvature bound needs its face; walking a large sheet for a G0 rim
        // would cost more than the fill.
        TopTools_IndexedDataMapOfShapeListOfShape faces_of_edge;
        if (std::any_of(continuities.begin(), continuities.end(), [](int level) { return level > 0; })) {
          TopExp::MapShapesAndAncestors(body.impl()->shape, TopAbs_EDGE, TopAbs_FACE, faces_of_edge);
        }
        const ElementRuns<TopoDS_Edge>& body_edges = body.impl()->edges;
        std::vector<PatchBound> bounds;
        for (std::size_t i = 0; i < edges.size(); ++i) {
          if (edges[i] >= body_edges.size()) {
            error.set(kPatchEdgeOutOfRange);
            return {};
          }
          PatchBound bound{body_edges[edges[i]], {}, continuities[i]};
          if (bound.continuity > 0) {
            // FindIndex counts from 1 and returns 0 for an edge missing from the map, which has to
            // be caught before the lookup. A rim edge has one face; an edge between two faces is
            // refused, since nothing says which of them to follow.
            const int at = faces_of_edge.FindIndex(bound.edge);
            if (at == 0 || faces_of_edge(at).Extent() != 1) {
              error.set(kTangentWithoutFace);
              return {};
            }
            bound.face = TopoDS::Face(faces_of_edge(at).First());
          }
          bounds.push_back(bound);
        }
        return patch_impl(bounds, rails, points, error);
      },
      [&](const Standard_Failure& failure) { return refuse_patch(error, failure); });
}

}  // namespace kelvo::kernel
