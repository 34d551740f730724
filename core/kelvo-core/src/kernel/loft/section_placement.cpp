/*
 * Measures where a section sits on a path, translates sections, builds cutting boxes and sorts
 * circles out of an outline. These are independent helpers with no shared state; a failure shows
 * as an empty optional, and only the box builder also takes a KernelError. The station search
 * takes the path point nearest the section's centroid and then walks the edges in order, summing
 * lengths until it meets that point.
 */
#include "loft/section_placement.hpp"

#include <BRepAdaptor_Curve.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRepGProp.hxx>
#include <GCPnts_AbscissaPoint.hxx>
#include <GProp_GProps.hxx>
#include <TopoDS.hxx>

#include <cmath>

#include "curves/curve_chain.hpp"
#include "curves/wire_measures.hpp"
#include "kernel/extrusion.hpp"
#include "kernel/region.hpp"
#include "shape/occt_values.hpp"

namespace kelvo::kernel {

namespace {

constexpr double kStationAtVertex = 1e-7;
constexpr double kBandMargin = 1.0;
constexpr double kCircleMatch = 1e-6;

// The arc length along the edge, in its direction of use, from its start to curve parameter t.
double length_to_parameter(const TopoDS_Edge& edge, double t) {
  const BRepAdaptor_Curve curve(edge);
  // A reversed edge is walked from its last parameter down. On a line with parameters 0 to 10 and
  // t = 3, that gives 7 rather than 3.
  if (edge.Orientation() == TopAbs_REVERSED) {
    return GCPnts_AbscissaPoint::Length(curve, t, curve.LastParameter());
  }
  return GCPnts_AbscissaPoint::Length(curve, curve.FirstParameter(), t);
}

double distance_between(const Vec3& a, const gp_Pnt& b) { return to_pnt(a).Distance(b); }

}  // namespace

std::optional<SectionStation> station_on_path(const TopoDS_Wire& path, const TopoDS_Shape& section) {
  GProp_GProps properties;
  BRepGProp::LinearProperties(section, properties);
  const TopoDS_Vertex centre = BRepBuilderAPI_MakeVertex(properties.CentreOfMass()).Vertex();
  BRepExtrema_DistShapeShape nearest(centre, path, Extrema_ExtFlag_MINMAX, Extrema_ExtAlgo_Grad);
  if (!nearest.IsDone() || nearest.NbSolution() < 1) return std::nullopt;
  // Only the first solution is used, so of several equally near points the one listed first
  // decides.
  const gp_Pnt point = nearest.PointOnShape2(1);
  const TopoDS_Shape support = nearest.SupportOnShape2(1);
  const bool on_edge = nearest.SupportTypeShape2(1) == BRepExtrema_IsOnEdge;
  double passed = 0.0;
  for (const TopoDS_Edge& edge : wire_edges_in_order(path)) {
    const EdgeEndTangents ends = edge_ends(edge);
    // Edge lengths of 10 and 20 with the point 5 into the second edge give 10 + 5 = 15. The
    // parameter is read only here because it exists only when the support is an edge.
    if (on_edge && edge.IsSame(support)) {
      double t = 0.0;
      nearest.ParOnEdgeS2(1, t);
      return SectionStation{passed + length_to_parameter(edge, t), to_vec3(point)};
    }
    // A vertex is matched by position. On a closed path the joint is met first as the start of the
    // first edge, so it reports 0 and not the full length.
    if (!on_edge && ends.valid) {
      if (distance_between(ends.start, point) <= kStationAtVertex) {
        return SectionStation{passed, to_vec3(point)};
      }
      if (distance_between(ends.end, point) <= kStationAtVertex) {
        return SectionStation{passed + ends.length, to_vec3(point)};
      }
    }
    passed += ends.length;
  }
  return std::nullopt;
}

std::optional<SectionWire> translate_section_wire(const SectionWire& section, const Vec3& offset) {
  gp_Trsf move;
  move.SetTranslation(gp_Vec(to_xyz(offset)));
  BRepBuilderAPI_Transform transform(section.wire, move, Standard_True);
  if (!transform.IsDone() || transform.Shape().IsNull() ||
      transform.Shape().ShapeType() != TopAbs_WIRE) {
    return std::nullopt;
  }
  SectionWire moved{TopoDS::Wire(transform.Shape()), {}};
  moved.edges.reserve(section.edges.size());
  for (const TopoDS_Shape& edge : section.edges) {
    // Each non-null edge has to belong to the wire, since ModifiedShape raises on a shape the
    // transform did not process.
    moved.edges.push_back(edge.IsNull() ? TopoDS_Shape() : transform.ModifiedShape(edge));
  }
  return moved;
}

std::optional<Solid> band_prism(double near, double far, const PlaneFrame& frame, double left,
                                double right, double bottom, double top, KernelError& error) {
  // Comparisons with a number that is not finite are false too, so such a rectangle is empty.
  if (!(left < right) || !(bottom < top) || !std::isfinite(right - left) ||
      !std::isfinite(top - bottom)) {
    return std::nullopt;
  }
  const auto side = [](double x0, double y0, double x1, double y1) {
    Curve2d line;
    line.start = {x0, y0};
    line.end = {x1, y1};
    return line;
  };
  // The sides run counter-clockwise from the bottom left, each starting where the one before
  // ended, so the loop closes.
  const Region band{frame,
                    {side(left, bottom, right, bottom), side(right, bottom, right, top),
                     side(right, top, left, top), side(left, top, left, bottom)},
                    {}};
  Solid prism = make_prism_impl(band, near - kBandMargin, far + kBandMargin, error, nullptr);
  // Success is read from `error` alone, so it should hold no failure on entry.
  if (error.reports_failure()) return std::nullopt;
  return prism;
}

// `taken` must not be the same vector as `curves`, which is being walked while `taken` grows. The
// x and y offsets are tested separately, each limit inclusive.
void take_circles_centred_at(std::vector<Curve2d>& curves, double x, double y, double radius,
                             std::vector<Curve2d>& taken) {
  std::vector<Curve2d> kept;
  kept.reserve(curves.size());
  for (Curve2d& curve : curves) {
    const bool round = curve.kind == Curve2dKind::circle || curve.kind == Curve2dKind::arc;
    if (round && std::fabs(curve.center.x - x) <= kCircleMatch &&
        std::fabs(curve.center.y - y) <= kCircleMatch &&
        std::fabs(curve.radius - radius) <= kCircleMatch) {
      taken.push_back(std::move(curve));
    } else {
      kept.push_back(std::move(curve));
    }
  }
  curves = std::move(kept);
}

}  // namespace kelvo::kernel
