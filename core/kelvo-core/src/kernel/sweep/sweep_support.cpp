/*
 * Answers small geometric questions for the builders by sampling, projection and index arithmetic,
 * keeping no state between calls. The rail check measures signed distances from a plane at each
 * end of the path. The profile roll turns a wire edge by edge and rebuilds closed edges whose seam
 * would move. Failures show as false or as a null or empty result, which the caller has to turn
 * into a message.
 */
#include "sweep/sweep_support.hpp"

#include <BRepAdaptor_CompCurve.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRepGProp.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
#include <GeomAPI_ProjectPointOnCurve.hxx>
#include <Geom_Curve.hxx>
#include <TopExp.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Vertex.hxx>

#include <cmath>
#include <limits>

#include "curves/curve_chain.hpp"
#include "shape/occt_values.hpp"
#include "shape/shape_checks.hpp"

namespace kelvo::kernel {

namespace {

constexpr int kRailSampleSteps = 256;
constexpr double kRailHit = 1e-6;
constexpr double kShortestPathTangent = 1e-7;

// The rail meets the plane through `point` square to `normal`; otherwise `miss` is the nearest
// sample's distance from it.
bool rail_meets_plane(const BRepAdaptor_CompCurve& rail, const gp_Pnt& point, const gp_Dir& normal,
                      double& miss) {
  const double first = rail.FirstParameter();
  const double step = (rail.LastParameter() - first) / kRailSampleSteps;
  // Starts at infinity so the first sample replaces it. After a true answer it holds whatever was
  // reached, so it is meaningful on false alone.
  miss = std::numeric_limits<double>::infinity();
  bool previous_below = false;
  for (int i = 0; i <= kRailSampleSteps; ++i) {
    // Signed distance from the plane, negative behind it. Neighbouring samples at -0.3 and 0.2
    // prove a crossing between them, however far both lie from the plane.
    const double e = gp_Vec(point, rail.Value(first + i * step)).Dot(gp_Vec(normal));
    if (std::fabs(e) <= kRailHit) return true;
    const bool below = e < 0.0;
    if (i > 0 && below != previous_below) return true;
    previous_below = below;
    miss = std::min(miss, std::fabs(e));
  }
  return false;
}

// The edge's curve over one whole period from the point nearest `target`, oriented as `edge`; null
// when the edge is not a closed periodic curve or the rebuild fails.
TopoDS_Edge edge_with_seam_near(const TopoDS_Edge& edge, const gp_Pnt& target) {
  double first = 0.0;
  double last = 0.0;
  // This form of BRep_Tool::Curve applies the edge's location, so the curve and `target` share one
  // space.
  const Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, first, last);
  if (curve.IsNull() || !curve->IsPeriodic()) return {};
  GeomAPI_ProjectPointOnCurve projection(target, curve);
  if (projection.NbPoints() < 1) return {};
  const double seam = projection.LowerDistanceParameter();
  // One full period from the new seam: for a circle with its seam at pi/2, the edge runs from pi/2
  // to 5pi/2.
  BRepBuilderAPI_MakeEdge rebuilt(curve, seam, seam + curve->Period());
  if (!rebuilt.IsDone()) return {};
  TopoDS_Edge result = rebuilt.Edge();
  result.Orientation(edge.Orientation());
  return result;
}

bool closed_on_one_vertex(const TopoDS_Edge& edge) {
  TopoDS_Vertex first;
  TopoDS_Vertex last;
  TopExp::Vertices(edge, first, last);
  return !first.IsNull() && first.IsSame(last);
}

// Weighted by length, so a full circle gives its centre wherever its seam lies.
gp_Pnt linear_centre(const TopoDS_Shape& shape) {
  GProp_GProps properties;
  BRepGProp::LinearProperties(shape, properties);
  return properties.CentreOfMass();
}

}  // namespace

bool guide_rail_reaches_path_ends(const TopoDS_Wire& path, const TopoDS_Wire& rail, double& miss,
                                  bool& at_start) {
  const BRepAdaptor_CompCurve path_curve(path, Standard_False);
  const BRepAdaptor_CompCurve rail_curve(rail, Standard_False);
  // The start is tested first, so a rail that misses both ends is reported for the start.
  for (const bool start : {true, false}) {
    gp_Pnt point;
    gp_Vec tangent;
    path_curve.D1(start ? path_curve.FirstParameter() : path_curve.LastParameter(), point, tangent);
    // Without a direction there is no plane to test and gp_Dir would throw, so this end counts as
    // reached.
    if (tangent.Magnitude() <= kShortestPathTangent) continue;
    if (!rail_meets_plane(rail_curve, point, gp_Dir(tangent), miss)) {
      at_start = start;
      return false;
    }
  }
  return true;
}

bool roll_profile(const TopoDS_Wire& profile, const gp_Trsf& untwisted, const gp_Trsf& twisted,
                  TopoDS_Wire& rolled) {
  // The copies leave the profile's own geometry untouched, and both still map each original edge
  // to its image.
  BRepBuilderAPI_Transform twist(profile, twisted, Standard_True);
  BRepBuilderAPI_Transform carry(profile, untwisted, Standard_True);
  if (!twist.IsDone() || !carry.IsDone()) return false;
  BRepBuilderAPI_MakeWire wire;
  bool changed = false;
  for (const TopoDS_Edge& edge : wire_edges_in_order(profile)) {
    const TopoDS_Shape turned = twist.ModifiedShape(edge);
    if (turned.IsNull() || turned.ShapeType() != TopAbs_EDGE) return false;
    TopoDS_Edge piece = TopoDS::Edge(turned);
    const TopoDS_Shape carried = carry.ModifiedShape(edge);
    if (closed_on_one_vertex(edge) && !carried.IsNull() && carried.ShapeType() == TopAbs_EDGE) {
      const TopoDS_Edge plain = TopoDS::Edge(carried);
      const gp_Pnt seam = BRep_Tool::Pnt(TopExp::FirstVertex(plain));
      // Moves the untwisted seam by as much as the edge's centre moved. A circle centred at (10,0)
      // with its seam at (12,0), turned 90 degrees about the origin, has its centre at (0,10); the
      // target is (0,10) - (10,0) + (12,0) = (2,10), where the turn alone gives (0,12).
      const gp_XYZ target =
          linear_centre(piece).XYZ() - linear_centre(plain).XYZ() + seam.XYZ();
      const TopoDS_Edge rebuilt = edge_with_seam_near(piece, gp_Pnt(target));
      if (!rebuilt.IsNull()) {
        piece = rebuilt;
        changed = true;
      }
    }
    wire.Add(piece);
  }
  // With no seam rebuilt, the transformed wire is taken whole and the assembled one is dropped.
  if (!changed) {
    rolled = TopoDS::Wire(twist.Shape());
    return true;
  }
  if (!wire.IsDone()) return false;
  rolled = wire.Wire();
  return true;
}

LoftSection rotate_section(const LoftSection& section, std::uint64_t start) {
  const std::size_t count = section.edges.size();
  LoftSection rotated;
  // Also keeps the modulo below from dividing by zero.
  if (count == 0) return rotated;
  const bool with_origins = section.first_origins.size() == count;
  const bool with_second = section.second_origins.size() == count;
  for (std::size_t i = 0; i < count; ++i) {
    // `start` is reduced before `i` is added, so a huge value cannot overflow. With 4 edges and
    // start 5, the order is 1, 2, 3, 0.
    const std::size_t from = static_cast<std::size_t>((start % count + i) % count);
    rotated.edges.push_back(section.edges[from]);
    if (with_origins) rotated.first_origins.push_back(section.first_origins[from]);
    if (with_second) rotated.second_origins.push_back(section.second_origins[from]);
  }
  return rotated;
}

bool same_plane(const PlaneFrame& first, const PlaneFrame& second) {
  gp_Dir first_normal;
  gp_Dir second_normal;
  // Unusable normals or origins answer false here, before the planes are compared.
  if (!unit_direction(first.normal, first_normal) || !unit_direction(second.normal, second_normal) ||
      !all_finite(first.origin) || !all_finite(second.origin)) {
    return false;
  }
  return planes_coincide(to_pnt(second.origin), second_normal, to_pnt(first.origin), first_normal);
}

}  // namespace kelvo::kernel
