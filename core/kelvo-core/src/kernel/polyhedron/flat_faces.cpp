/*
 * Turns one flat face record into a face: each loop becomes a closed wire, the first wire bounds
 * the plane of the record's normal and the later ones are added to it as holes. A loop without
 * curved edges goes through polygon_wire, any other through LoopWireBuilder, whose edges share one
 * vertex per corner. A step that cannot go on points `refusal` at a message template and returns a
 * null shape, and build_flat_face turns that into the caller's numbered FaceFailure. The seams
 * matter just for a loop of one corner, a whole circle or ellipse, which starts at a matching
 * rim's vertex.
 */
#include "polyhedron/flat_faces.hpp"

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <ElCLib.hxx>
#include <Geom_Ellipse.hxx>
#include <Geom_Hyperbola.hxx>
#include <ShapeFix_Face.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Ax2.hxx>
#include <gp_Circ.hxx>
#include <gp_Elips.hxx>
#include <gp_Hypr.hxx>
#include <gp_Pln.hxx>

#include <cmath>
#include <optional>

#include "shape/occt_values.hpp"

namespace kelvo::kernel {

namespace {

constexpr MessageTemplate kFlatNoEdge{"kernel.polyhedron_face_no_edge",
                                      "Face {face} of {faces} has no edge"};
constexpr MessageTemplate kFlatArcsNotMatchLoops{
    "kernel.polyhedron_face_arcs_not_match_loops",
    "Face {face} of {faces}'s arcs do not match its loops"};
constexpr MessageTemplate kFlatFewerThanThree{
    "kernel.polyhedron_face_loop_fewer_three_corners",
    "Face {face} of {faces} has a loop of fewer than three corners"};
constexpr MessageTemplate kFlatEdgeNotDrawn{"kernel.polyhedron_face_edge_not_drawn",
                                            "Face {face} of {faces}'s edge could not be drawn"};
constexpr MessageTemplate kFlatEdgesNotJoined{
    "kernel.polyhedron_face_edges_not_join_end_to_end",
    "Face {face} of {faces}'s edges do not join end to end"};
constexpr MessageTemplate kFlatNotMade{"kernel.polyhedron_face_not_made_from_edges",
                                       "Face {face} of {faces} could not be made from its edges"};
constexpr MessageTemplate kFlatOneCorner{"kernel.polyhedron_face_loop_one_corner",
                                         "Face {face} of {faces} has a loop of one corner"};
constexpr MessageTemplate kFlatArcNotDrawn{"kernel.polyhedron_face_arc_not_drawn",
                                           "Face {face} of {faces}'s arc could not be drawn"};
constexpr MessageTemplate kFlatArcNoRadius{"kernel.polyhedron_face_arc_no_radius",
                                           "Face {face} of {faces} has an arc with no radius"};
constexpr MessageTemplate kFlatEllipseNotDrawn{
    "kernel_slanted_round.ellipse_not_drawn",
    "Face {face} of {faces}'s ellipse could not be drawn"};

// Both longer than 1e-7 and more than 1e-12 radians from parallel or opposite.
bool conic_frame_usable(const Vec3& direction, const Vec3& axis) {
  const gp_Vec major(to_xyz(direction));
  const gp_Vec normal(to_xyz(axis));
  // gp_Vec::Angle raises on a vector without length, so the lengths are tested before it. Written
  // as !(x > limit), the test refuses a NaN as well.
  if (!(major.Magnitude() > 1e-7) || !(normal.Magnitude() > 1e-7)) return false;
  const double angle = major.Angle(normal);
  // gp_Ax2 raises when its two directions are parallel. They need not be square to each other,
  // since it takes the part of the major direction that lies across the axis.
  return angle > 1e-12 && angle < M_PI - 1e-12;
}

// The edges of one loop, as its LoopEdges describe them.
class LoopWireBuilder {
public:
  LoopWireBuilder(const std::vector<Point3>& corners, const std::vector<LoopEdge>& edges,
                  const std::vector<Seam>& seams)
      : corners_(corners), edges_(edges), seams_(seams) {}

  // The wire, or a null wire and the refusal's template.
  TopoDS_Wire build(const MessageTemplate*& refusal) {
    const std::size_t n = corners_.size();
    // One vertex per corner is made before any edge, so that edge h ends at the very vertex edge h
    // + 1 starts from. The list is appended to and not cleared, so build is for one call per
    // builder. A loop without corners counts as a polygon and does not get here.
    vertices_.reserve(n);
    for (const Point3& corner : corners_)
      vertices_.push_back(BRepBuilderAPI_MakeVertex(to_pnt(corner)).Vertex());
    BRepBuilderAPI_MakeWire wire;
    for (std::size_t h = 0; h < n; ++h) {
      const TopoDS_Edge edge = edge_from(h, refusal);
      if (refusal != nullptr) return {};
      // The edges go in loop order, since each one has to touch the wire made so far.
      wire.Add(edge);
      if (!wire.IsDone()) {
        refusal = &kFlatEdgesNotJoined;
        return {};
      }
    }
    return wire.Wire();
  }

private:
  TopoDS_Edge edge_from(std::size_t h, const MessageTemplate*& refusal) {
    const LoopEdge& edge = edges_[h];
    const std::size_t n = corners_.size();
    const TopoDS_Vertex& from = vertices_[h];
    // The modulo closes the loop: with four corners, edge 3 runs from vertex 3 to vertex (3 + 1) %
    // 4 = 0. With one corner both ends are vertex 0.
    const TopoDS_Vertex& to = vertices_[(h + 1) % n];
    if (!edge.curved) {
      // A straight edge from a corner to itself has no length. Two corners are enough here,
      // because a loop that reaches this class has a curved edge, as a half disc has.
      if (n < 2) return refuse(kFlatOneCorner, refusal);
      BRepBuilderAPI_MakeEdge made(from, to);
      return made.IsDone() ? made.Edge() : refuse(kFlatEdgeNotDrawn, refusal);
    }
    // The hyperbola is tested first because it carries a positive `minor` too and would otherwise
    // be drawn as an ellipse.
    if (edge.hyperbola) return hyperbola_edge(edge, h, refusal);
    if (edge.minor > 0.0) return ellipse_edge(edge, h, refusal);
    return circle_edge(edge, h, refusal);
  }

  TopoDS_Edge hyperbola_edge(const LoopEdge& edge, std::size_t h, const MessageTemplate*& refusal) {
    const std::size_t n = corners_.size();
    // A hyperbola's branch is open and cannot come back to its own start, so one corner is not
    // enough.
    if (n < 2 || !(edge.radius > 0.0) || !(edge.minor > 0.0) ||
        !conic_frame_usable(edge.direction, edge.axis))
      return refuse(kFlatArcNotDrawn, refusal);
    const gp_Ax2 frame(to_pnt(edge.centre), to_dir(edge.axis), to_dir(edge.direction));
    Handle(Geom_Hyperbola) curve = new Geom_Hyperbola(gp_Hypr(frame, edge.radius, edge.minor));
    const std::size_t next = (h + 1) % n;
    // A corner's parameter is the inverse hyperbolic sine of its offset along the minor axis over
    // the minor radius. With a minor radius of 2, offsets of 0 and 2 give 0 and about 0.88.
    const double first =
        ElCLib::HyperbolaParameter(frame, edge.radius, edge.minor, to_pnt(corners_[h]));
    const double second =
        ElCLib::HyperbolaParameter(frame, edge.radius, edge.minor, to_pnt(corners_[next]));
    if (first <= second) {
      BRepBuilderAPI_MakeEdge made(curve, vertices_[h], vertices_[next], first, second);
      return made.IsDone() ? made.Edge() : refuse(kFlatArcNotDrawn, refusal);
    }
    // An edge's parameters have to rise along its curve. For a first of 0.9 and a second of -0.4
    // the edge is built from -0.4 to 0.9 and then reversed, so that it still runs from corner h to
    // the next.
    BRepBuilderAPI_MakeEdge made(curve, vertices_[next], vertices_[h], second, first);
    if (!made.IsDone()) return refuse(kFlatArcNotDrawn, refusal);
    return TopoDS::Edge(made.Edge().Reversed());
  }

  TopoDS_Edge circle_edge(const LoopEdge& edge, std::size_t h, const MessageTemplate*& refusal) {
    const std::size_t n = corners_.size();
    const gp_Pnt centre = to_pnt(edge.centre);
    const gp_Pnt start =
        n == 1 ? find_seam_point(seams_, edge, to_pnt(corners_[h])) : to_pnt(corners_[h]);
    // A start on the centre gives no direction for the circle's X axis below.
    if (!(edge.radius > 0.0) || !(start.Distance(centre) > 1e-7))
      return refuse(kFlatArcNoRadius, refusal);
    // The X axis points at the start, which puts parameter 0 there, and a whole circle gets its
    // one vertex at parameter 0. With the centre at the origin, the axis along z, a radius of 5
    // and a seam point of (0, 5, 0), the vertex falls on (0, 5, 0).
    const gp_Circ circle(gp_Ax2(centre, to_dir(edge.axis), gp_Vec(centre, start)), edge.radius);
    // Between two vertices the arc runs counter-clockwise about the axis, so the axis's sense
    // picks the arc. From (5, 0, 0) to (0, 5, 0) about the origin, +z gives the quarter and -z the
    // other three quarters.
    BRepBuilderAPI_MakeEdge made =
        n == 1 ? BRepBuilderAPI_MakeEdge(circle)
               : BRepBuilderAPI_MakeEdge(circle, vertices_[h], vertices_[(h + 1) % n]);
    return made.IsDone() ? made.Edge() : refuse(kFlatArcNotDrawn, refusal);
  }

  TopoDS_Edge ellipse_edge(const LoopEdge& edge, std::size_t h, const MessageTemplate*& refusal) {
    const std::size_t n = corners_.size();
    // gp_Elips raises when the minor radius exceeds the major one. That `minor` is positive was
    // settled in edge_from.
    if (!(edge.minor <= edge.radius) || !conic_frame_usable(edge.direction, edge.axis))
      return refuse(kFlatEllipseNotDrawn, refusal);
    const gp_Ax2 frame(to_pnt(edge.centre), to_dir(edge.axis), to_dir(edge.direction));
    const gp_Elips ellipse(frame, edge.radius, edge.minor);
    std::optional<BRepBuilderAPI_MakeEdge> made;
    if (n == 1) {
      const gp_Pnt start = find_seam_point(seams_, edge, to_pnt(corners_[h]));
      // The major direction fixes the X axis, so the frame cannot be turned towards the start as a
      // circle's is. The parameter range is shifted instead: a start at the end of the minor axis
      // has parameter pi/2, and the edge runs from there to 5 pi/2.
      const double first = ElCLib::EllipseParameter(frame, edge.radius, edge.minor, start);
      made.emplace(Handle(Geom_Ellipse)(new Geom_Ellipse(ellipse)), first, first + 2.0 * M_PI);
    } else {
      made.emplace(ellipse, vertices_[h], vertices_[(h + 1) % n]);
    }
    return made->IsDone() ? made->Edge() : refuse(kFlatEllipseNotDrawn, refusal);
  }

  static TopoDS_Edge refuse(const MessageTemplate& constant, const MessageTemplate*& refusal) {
    refusal = &constant;
    return {};
  }

  // The builder keeps references, so the record's loops and the seams have to outlive it.
  const std::vector<Point3>& corners_;
  const std::vector<LoopEdge>& edges_;
  const std::vector<Seam>& seams_;
  std::vector<TopoDS_Vertex> vertices_;
};

// Without any edge lists each loop is straight. Otherwise edges[loop] has to exist, which
// build_flat_face checks before it asks.
bool loop_is_polygon(const FlatFace& record, std::size_t loop) {
  if (record.edges.empty()) return true;
  for (const LoopEdge& edge : record.edges[loop]) {
    if (edge.curved) return false;
  }
  return true;
}

TopoDS_Wire polygon_wire(const std::vector<Point3>& corners, const MessageTemplate*& refusal) {
  if (corners.size() < 3) {
    refusal = &kFlatFewerThanThree;
    return {};
  }
  BRepBuilderAPI_MakePolygon polygon;
  for (const Point3& corner : corners) polygon.Add(to_pnt(corner));
  // Close draws the side from the last corner back to the first, so three corners give three
  // sides.
  polygon.Close();
  if (!polygon.IsDone()) {
    refusal = &kFlatEdgeNotDrawn;
    return {};
  }
  return polygon.Wire();
}

}  // namespace

TopoDS_Face build_flat_face(const FlatFace& record, const std::vector<Seam>& seams,
                            std::uint64_t total, std::uint64_t number, FaceFailure& failure) {
  // Shared by the loops and still null when each one starts, because the first refusal ends the
  // work.
  const MessageTemplate* refusal = nullptr;
  const auto refuse = [&](const MessageTemplate& constant) {
    failure.set(constant, face_args(total, number));
    return TopoDS_Face();
  };
  if (record.loops.empty()) return refuse(kFlatNoEdge);
  // Edge lists come either not at all or one per loop; anything else would let edges[loop] read
  // past the end.
  if (!record.edges.empty() && record.edges.size() != record.loops.size())
    return refuse(kFlatArcsNotMatchLoops);
  std::vector<TopoDS_Wire> wires;
  wires.reserve(record.loops.size());
  for (std::size_t loop = 0; loop < record.loops.size(); ++loop) {
    const std::vector<Point3>& corners = record.loops[loop];
    // Edge h leaves corner h, so a loop of four corners needs four edges.
    if (!record.edges.empty() && record.edges[loop].size() != corners.size())
      return refuse(kFlatArcsNotMatchLoops);
    wires.push_back(loop_is_polygon(record, loop)
                        ? polygon_wire(corners, refusal)
                        : LoopWireBuilder(corners, record.edges[loop], seams).build(refusal));
    if (refusal != nullptr) return refuse(*refusal);
  }
  // Inside mode turns the outer wire to bound a finite area, so the face keeps the normal given.
  BRepBuilderAPI_MakeFace made(gp_Pln(to_pnt(record.loops.front().front()), to_dir(record.normal)),
                               wires.front(), Standard_True);
  if (!made.IsDone()) return refuse(kFlatNotMade);
  for (std::size_t i = 1; i < wires.size(); ++i) made.Add(wires[i]);
  if (!made.IsDone()) return refuse(kFlatNotMade);
  ShapeFix_Face fix(made.Face());
  fix.Perform();
  // Holes come in whichever way the loops run; Perform alone leaves a hole running the outer
  // boundary's way, which adds its area instead of taking it away.
  if (wires.size() > 1) fix.FixOrientation();
  return fix.Face();
}

}  // namespace kelvo::kernel
