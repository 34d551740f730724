// The reads the flange, hem and corner commands make of a sheet-metal part: whether an edge seats a
// flange, and whether a face closes a flange's section.
#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepBndLib.hxx>
#include <BRepClass_FaceClassifier.hxx>
#include <BRepTools.hxx>
#include <BRepTools_WireExplorer.hxx>
#include <Bnd_Box.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Wire.hxx>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "kernel/flat_pattern.hpp"
#include "shape/edge_indices.hpp"
#include "shape/face_indices.hpp"
#include "shape/occt_guard.hpp"
#include "shape/occt_values.hpp"
#include "shape/shape_checks.hpp"
#include "shape/shape_impl.hpp"
#include "shape/topology.hpp"

namespace kelvo::kernel {

namespace {

constexpr MessageTemplate kNoEdgesToFold{"kernel.body_no_solid_no_edges_fold",
                                         "That body has no solid, so it has no edges to fold"};
constexpr MessageTemplate kNoFacesToCarryOn{"kernel.body_no_solid_no_faces_carry",
                                            "That body has no solid, so it has no faces to carry on"};

// An edge this short or shorter gives the default seat, before a direction is built from its two
// ends.
constexpr double kShortestSeat = 1e-7;
// In radians; used both between the two face normals and between the edge and each normal.
constexpr double kSquareAngle = 1e-12;
constexpr double kProbeClassifierTolerance = 1e-7;
constexpr double kProbeGapTolerance = 0.1;
// Also the narrowest rim that can be measured: if the point at this depth is not inside, the width
// reads as 0.
constexpr double kFirstProbeStep = 1e-4;
constexpr double kProbeResolution = 1e-7;
// Ends the halving even where the bracket is too large for doubles to shrink it to the resolution.
// A bracket of 1 needs only 24 halvings.
constexpr int kMostHalvings = 60;
constexpr std::size_t kSectionSegments = 6;
// Two bend arcs whose radii differ by no more than this cannot be told apart as inner and outer.
constexpr double kArcRadiiApart = 1e-7;

// The point `depth` along the probe lies strictly inside the rim face (not on its boundary).
bool probe_inside_face(const TopoDS_Face& rim, const gp_Pnt& start, const gp_Dir& direction,
                       double depth) {
  BRepClass_FaceClassifier classifier;
  classifier.Perform(rim, start.Translated(gp_Vec(direction) * depth), kProbeClassifierTolerance,
                     Standard_False, kProbeGapTolerance);
  // A point on the boundary counts as outside, which lets the search close in on the rim's far
  // side.
  return classifier.State() == TopAbs_IN;
}

// The rim's width along the probe: doubling steps bracket the far side, then halving closes in on
// it. The search never runs past the rim face's box diagonal.
double rim_width(const TopoDS_Face& rim, const gp_Pnt& start, const gp_Dir& direction) {
  Bnd_Box box;
  BRepBndLib::Add(rim, box, Standard_True);
  // A void box leaves the limit at 0, so no probe is made and the width is 0.
  double limit = 0.0;
  if (!box.IsVoid()) {
    double x0 = 0, y0 = 0, z0 = 0, x1 = 0, y1 = 0, z1 = 0;
    box.Get(x0, y0, z0, x1, y1, z1);
    limit = std::hypot(x1 - x0, y1 - y0, z1 - z0) + kProbeResolution;
  }
  double inside = 0.0;
  double step = kFirstProbeStep;
  bool found = false;
  // For a rim 3 wide, the last step inside is 1.6384 and the next, 3.2768, falls outside; the far
  // side lies between them.
  while (step <= limit && probe_inside_face(rim, start, direction, step)) {
    inside = step;
    found = true;
    step *= 2.0;
  }
  if (!found) return 0.0;
  // When the doubling stopped at the limit and not at an outside point, the limit itself closes
  // the bracket.
  double outside = std::min(limit, step);
  // Keeps one end inside and the other outside, on the premise that the probe leaves the face once
  // within the bracket.
  for (int k = 0; k < kMostHalvings && outside - inside > kProbeResolution; ++k) {
    const double middle = (inside + outside) / 2.0;
    (probe_inside_face(rim, start, direction, middle) ? inside : outside) = middle;
  }
  return (inside + outside) / 2.0;
}

struct SeatSide {
  TopoDS_Face face;
  gp_Dir normal;
  double area = 0.0;
};

// Fills the seat in stages, so the status tells how far the reading got. A curved or too short
// edge gives a default seat; later refusals still carry the length, origin and direction. The
// index must already be in range.
FlangeSeat read_seat(const Shape& body, std::uint64_t index) {
  const TopoDS_Edge& edge = body.impl()->edges[index];
  const BRepAdaptor_Curve curve(edge);
  if (curve.GetType() != GeomAbs_Line) return {};
  // The ends follow the curve's parameter, not the edge's orientation in a face, and so does the
  // seat's direction.
  const gp_Pnt start = curve.Value(curve.FirstParameter());
  const gp_Pnt end = curve.Value(curve.LastParameter());
  FlangeSeat seat;
  seat.length = start.Distance(end);
  if (seat.length <= kShortestSeat) return {};
  const gp_Dir direction(gp_Vec(start, end));
  seat.origin = to_vec3(start);
  seat.direction = to_vec3(direction);
  seat.status = FlangeSeat::Status::not_two_faces;
  TopTools_IndexedDataMapOfShapeListOfShape edge_faces;
  // Built afresh from the whole body on each call, so the cost grows with the body and not with
  // the edge.
  TopExp::MapShapesAndAncestors(occt_shape(body), TopAbs_EDGE, TopAbs_FACE, edge_faces);
  const int found = edge_faces.FindIndex(edge);
  // An index of 0 means the edge is absent and must be ruled out before the lookup. The count of
  // exactly two also keeps the loop below within its two-element array.
  if (found == 0 || edge_faces.FindFromIndex(found).Extent() != 2) return seat;
  std::array<SeatSide, 2> sides;
  std::size_t k = 0;
  for (const TopoDS_Shape& face : edge_faces.FindFromIndex(found)) {
    const BRepAdaptor_Surface surface(TopoDS::Face(face), Standard_False);
    if (surface.GetType() != GeomAbs_Plane) {
      seat.status = FlangeSeat::Status::not_flat;
      return seat;
    }
    sides[k].face = TopoDS::Face(face);
    sides[k].normal = to_dir(oriented_face_plane(sides[k].face, surface.Plane()));
    sides[k].area = area_of(face);
    ++k;
  }
  // The smaller face is taken as the rim and the larger as the wall: areas 40 and 2000 make the 40
  // the rim. On equal areas the first face listed is the rim.
  const SeatSide& rim = sides[1].area < sides[0].area ? sides[1] : sides[0];
  const SeatSide& wall = &rim == &sides[0] ? sides[1] : sides[0];
  const auto square_to = [&](const gp_Dir& normal) {
    return std::abs(direction.Angle(normal) - std::numbers::pi / 2.0) <= kSquareAngle;
  };
  // The width probe depends on this: only when all three are square does the reversed wall normal
  // run in the rim's plane and straight across from the edge.
  if (!rim.normal.IsNormal(wall.normal, kSquareAngle) || !square_to(rim.normal) ||
      !square_to(wall.normal)) {
    seat.status = FlangeSeat::Status::not_square;
    return seat;
  }
  const gp_Pnt middle = curve.Value((curve.FirstParameter() + curve.LastParameter()) / 2.0);
  // Measured from the middle of the edge, heading away from the side the wall's normal points to.
  seat.width = rim_width(rim.face, middle, wall.normal.Reversed());
  seat.rim_normal = to_vec3(rim.normal);
  seat.wall_normal = to_vec3(wall.normal);
  seat.status = FlangeSeat::Status::seated;
  return seat;
}

// One edge of a section's outline, its ends as its curve's parameter runs.
struct SectionSegment {
  bool straight = false;
  double radius = 0.0;  // of an arc
  gp_Pnt first;
  gp_Pnt last;
};

// The other segment's two ends: (away from the reference, at the reference). Its first end is
// taken as the one at the reference on a tie.
std::pair<gp_Pnt, gp_Pnt> orient_segment_from(const SectionSegment& reference, const SectionSegment& other) {
  // Distance to the nearer end, not equality, because ends evaluated from two different curves
  // need not match exactly.
  const auto nearest = [&](const gp_Pnt& point) {
    return std::min(point.Distance(reference.first), point.Distance(reference.last));
  };
  if (nearest(other.first) <= nearest(other.last)) return {other.last, other.first};
  return {other.first, other.last};
}

// Recognises a flange's section by its outline of six edges. Going round from the free edge f,
// these are f, a straight side, an arc, the rim, an arc and the other straight side. A face that
// is not flat gives a default end; a flat one that fails the pattern keeps its normal with the
// status not_section. Only the outer wire is read.
FlangeEnd read_end(const Shape& body, std::uint64_t index) {
  const TopoDS_Face& face = body.impl()->faces[index];
  const BRepAdaptor_Surface surface(face, Standard_False);
  if (surface.GetType() != GeomAbs_Plane) return {};
  FlangeEnd end;
  end.status = FlangeEnd::Status::not_section;
  end.normal = oriented_face_plane(face, surface.Plane());
  const TopoDS_Wire outer = BRepTools::OuterWire(face);
  if (outer.IsNull()) return end;
  std::vector<SectionSegment> segments;
  // Walks the wire in connection order, so neighbours in the list are neighbours on the outline,
  // which the index arithmetic below relies on.
  for (BRepTools_WireExplorer walk(outer, face); walk.More(); walk.Next()) {
    const BRepAdaptor_Curve curve(walk.Current());
    SectionSegment& segment = segments.emplace_back();
    if (curve.GetType() == GeomAbs_Line) {
      segment.straight = true;
    } else if (curve.GetType() == GeomAbs_Circle) {
      segment.radius = curve.Circle().Radius();
    } else {
      return end;
    }
    segment.first = curve.Value(curve.FirstParameter());
    segment.last = curve.Value(curve.LastParameter());
    // Stops at the seventh edge instead of walking a long outline to its end.
    if (segments.size() > kSectionSegments) return end;
  }
  if (segments.size() != kSectionSegments) return end;
  const auto at = [&](std::size_t i) -> const SectionSegment& { return segments[i % kSectionSegments]; };
  std::vector<std::size_t> free_edges, rims;
  for (std::size_t i = 0; i < kSectionSegments; ++i) {
    if (!at(i).straight) continue;
    // Adding the count before subtracting 1 keeps the unsigned index from wrapping: for edge 0 the
    // one before is 5.
    const bool before = at(i + kSectionSegments - 1).straight, after = at(i + 1).straight;
    if (before && after) free_edges.push_back(i);
    if (!before && !after) rims.push_back(i);
  }
  if (free_edges.size() != 1 || rims.size() != 1) return end;
  const std::size_t f = free_edges.front();
  // With the free edge at 4, the rim must be at 1, the straight sides at 5 and 3, and the arcs at
  // 0 and 2.
  if (rims.front() != (f + 3) % kSectionSegments || !at(f + 1).straight || !at(f + 5).straight ||
      at(f + 2).straight || at(f + 4).straight ||
      std::abs(at(f + 2).radius - at(f + 4).radius) <= kArcRadiiApart) {
    return end;
  }
  // The arc of smaller radius is on the inside of the bend, and the straight side touching it is
  // the inner one. Side f + 1 touches arc f + 2, and side f + 5 touches arc f + 4; radii of 1 and
  // 3 in that order make f + 1 the inner side.
  const bool inner_first = at(f + 4).radius > at(f + 2).radius;
  // Oriented from the free edge, so the far end is where the side meets its bend arc and the near
  // end is the free corner.
  const auto [inner_bend, inner_free] = orient_segment_from(at(f), at(inner_first ? f + 1 : f + 5));
  const auto [outer_bend, outer_free] = orient_segment_from(at(f), at(inner_first ? f + 5 : f + 1));
  end.inner_bend = to_vec3(inner_bend);
  end.inner_free = to_vec3(inner_free);
  end.outer_bend = to_vec3(outer_bend);
  end.outer_free = to_vec3(outer_free);
  end.status = FlangeEnd::Status::found;
  return end;
}

}  // namespace

// An error is set only for a null body, an index past the end or a kernel failure. An edge that
// cannot seat a flange is an ordinary answer, told by the seat's status.
FlangeSeat flange_seat(const Solid& body, std::uint64_t edge, KernelError& error) {
  if (occt_shape(body.shape).IsNull()) {
    error.set(kNoEdgesToFold);
    return {};
  }
  const std::uint64_t edges = body.shape.edge_count();
  // Indices start at 0, and read_seat uses this one unchecked.
  if (edge >= edges) {
    error.set(kEdgeIndexPastEnd, {{"edges", edges}, {"index", edge}});
    return {};
  }
  return run_guarded([&] { return read_seat(body.shape, edge); },
                     [&](const Standard_Failure& failure) {
                       error.set(kEdgeMeasureFailed, {{"because", failure_reason(failure)}});
                       return FlangeSeat{};
                     });
}

// Follows the same contract as flange_seat: a face that is no flange section comes back through
// the status, with no error set.
FlangeEnd flange_end(const Solid& body, std::uint64_t face, KernelError& error) {
  if (occt_shape(body.shape).IsNull()) {
    error.set(kNoFacesToCarryOn);
    return {};
  }
  const std::uint64_t faces = body.shape.face_count();
  if (face >= faces) {
    error.set(kFaceIndexPastEnd, {{"faces", faces}, {"index", face}});
    return {};
  }
  return run_guarded([&] { return read_end(body.shape, face); },
                     [&](const Standard_Failure& failure) {
                       error.set(kFaceMeasureFailed, {{"because", failure_reason(failure)}});
                       return FlangeEnd{};
                     });
}

}  // namespace kelvo::kernel
