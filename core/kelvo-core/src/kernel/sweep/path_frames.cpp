/*
 * Turns a path into one frame per requested arc-length station, with z along the direction of
 * travel. The two entries build a wire, from sketch curves or from body edges, and both hand it to
 * path_stations_impl, which checks the input and measures under a guard. Measuring picks the
 * travel direction, refuses corners, then takes x from the plane's normal when there is one and
 * from a corrected Frenet law otherwise. An empty list comes back both for a refusal and for an
 * empty request, so the error object tells them apart.
 */
#include "kernel/path_frames.hpp"

#include <BRepAdaptor_CompCurve.hxx>
#include <BRepAdaptor_Curve.hxx>
#include <BRepLib_FindSurface.hxx>
#include <BRep_Tool.hxx>
#include <GCPnts_AbscissaPoint.hxx>
#include <GeomFill_CorrectedFrenet.hxx>
#include <Geom_Plane.hxx>
#include <TopExp.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Wire.hxx>

#include <cmath>
#include <limits>
#include <optional>

#include "curves/curve_chain.hpp"
#include "kernel/kernel.hpp"
#include "shape/occt_guard.hpp"
#include "shape/occt_values.hpp"
#include "sweep/path_frames_builder.hpp"

namespace kelvo::kernel {

namespace {

constexpr MessageTemplate kFramePathNotCurve{
    "kernel.path_not_turned_curve_measure_along",
    "That path could not be turned into a curve to measure along"};
constexpr MessageTemplate kFrameStartNotFinite{
    "kernel.start_path_point_millimetres_given_coordinate",
    "The start of a path is a point in millimetres, and the one given has a coordinate that is not "
    "a number"};
constexpr MessageTemplate kFrameStationUnusable{
    "kernel.station_along_path_arc_length_millimetres",
    "A station along a path is an arc length in millimetres, zero or more, and one of the stations "
    "asked for is not"};
constexpr MessageTemplate kFramePathTooShort{"kernel.path_too_short_measure_along",
                                             "That path is too short to measure along"};
constexpr MessageTemplate kFramePathNotMeasured{"kernel.not_measure_along_path",
                                                "The geometry kernel could not measure along that path"};
constexpr MessageTemplate kFramePathCorner{
    "kernel.frame_cannot_carried_along_path_turns",
    "The frame cannot be carried along that path: it turns at a hard corner {station} mm from its "
    "start, where one curve meets the next without a shared tangent. Fillet the corner so the path "
    "turns smoothly, or pattern along each smooth run separately."};
constexpr MessageTemplate kFramePathNotPlanarLaw{
    "kernel.frame_cannot_carried_along_path_curves",
    "The frame cannot be carried along that path: its curves do not lie in one plane, and the "
    "kernel could not build a single frame law over the run. Pattern along each curve separately."};
constexpr MessageTemplate kFrameStationBeyondPath{
    "kernel.station_mm_along_path_only_mm",
    "That station is {station} mm along a path that is only {length} mm long. Shorten the spacing "
    "or the count, or extend the path."};
constexpr MessageTemplate kFramePathNotFollowed{"kernel.not_follow_path",
                                                "The geometry kernel could not follow that path"};
constexpr MessageTemplate kFramePathRefused{
    "kernel.not_measure_along_path_2", "The geometry kernel could not measure along that path{because}"};

constexpr double kShortestFramePath = 1e-6;
constexpr double kStationBeyondEnd = 1e-6;
// In radians, so the tangents on both sides of a joint must agree to within rounding.
constexpr double kCornerAngleLimit = 1e-12;
// gp_Dir and gp_Vec::Angle throw on a vector this short or shorter, so derivatives are compared
// with it before either is used.
constexpr double kVanishingFrameDerivative = std::numeric_limits<double>::min();

// The direction of travel at the start and the end of an edge used in the wire.
bool edge_travel_directions(const TopoDS_Edge& edge, gp_Vec& at_start, gp_Vec& at_end,
                            double& length) {
  const BRepAdaptor_Curve curve(edge);
  gp_Pnt point;
  gp_Vec first;
  gp_Vec last;
  curve.D1(curve.FirstParameter(), point, first);
  curve.D1(curve.LastParameter(), point, last);
  if (first.Magnitude() <= kVanishingFrameDerivative ||
      last.Magnitude() <= kVanishingFrameDerivative) {
    return false;
  }
  // The adaptor follows the edge's curve and ignores its orientation. A reversed edge is travelled
  // from its last parameter to its first, so the ends swap and both derivatives flip: (1,0,0) at
  // the first and (0,1,0) at the last become a start of (0,-1,0) and an end of (-1,0,0).
  if (edge.Orientation() == TopAbs_REVERSED) {
    at_start = last.Reversed();
    at_end = first.Reversed();
  } else {
    at_start = first;
    at_end = last;
  }
  length = GCPnts_AbscissaPoint::Length(curve);
  return true;
}

// Refuses the first hard corner with its arc length from the start.
bool path_without_corners(const TopoDS_Wire& path, double length, KernelError& error) {
  double passed = 0.0;
  std::optional<gp_Vec> previous_end;
  for (const TopoDS_Edge& edge : wire_edges_in_order(path)) {
    gp_Vec start;
    gp_Vec end;
    double edge_length = 0.0;
    if (!edge_travel_directions(edge, start, end, edge_length)) {
      error.set(kFramePathNotMeasured);
      return false;
    }
    if (previous_end && previous_end->Angle(start) > kCornerAngleLimit) {
      error.kind = KernelError::Kind::path_hard_corner;
      error.station = KernelError::Station{passed, length};
      error.set(kFramePathCorner, {{"station", stream_number_text(passed)}});
      return false;
    }
    previous_end = end;
    passed += edge_length;
  }
  return true;
}

// The plane normal of a planar path, when there is one.
std::optional<gp_Dir> path_plane_normal(const TopoDS_Wire& path) {
  // The negative tolerance makes the finder use the shape's own tolerances, and the first flag
  // limits the search to planes.
  BRepLib_FindSurface finder(path, -1.0, Standard_True, Standard_False);
  if (!finder.Found()) return std::nullopt;
  const Handle(Geom_Plane) plane = Handle(Geom_Plane)::DownCast(finder.Surface());
  if (plane.IsNull()) return std::nullopt;
  // The found surface is expressed in the finder's own location, so its axis has to be moved by
  // that location to match the path's coordinates.
  return plane->Axis().Direction().Transformed(finder.Location().Transformation());
}

// Completes a right-handed frame. x must already be perpendicular to z, because only y is computed
// here; both callers square x first.
PlaneFrame frame_record(const gp_Pnt& origin, const gp_Dir& x, const gp_Dir& z) {
  const gp_Dir y = z.Crossed(x);
  return {to_vec3(origin), to_vec3(x), to_vec3(y), to_vec3(z)};
}

// Does the measuring for path_stations_impl, which has already checked the wire, the start point
// and the stations. Stations are handled independently, so they may come in any order or repeat,
// and a refusal at one of them discards the frames made before it.
std::vector<PlaneFrame> measure_path_frames(const TopoDS_Wire& given_path, const Vec3& start,
                                            const std::vector<double>& stations,
                                            std::optional<gp_Dir> normal, KernelError& error) {
  TopoDS_Vertex first;
  TopoDS_Vertex last;
  TopExp::Vertices(given_path, first, last);
  TopoDS_Wire path = given_path;
  if (!first.IsNull() && !last.IsNull()) {
    const gp_Pnt from = to_pnt(start);
    // Travel begins at the end nearer to the given start. With ends at x = 0 and x = 100 and a
    // start at x = 90, the distances are 10 and 90, so the wire is reversed. A tie keeps the given
    // direction, which covers a closed wire, whose two end vertices are the same.
    if (from.Distance(BRep_Tool::Pnt(last)) < from.Distance(BRep_Tool::Pnt(first))) {
      path = TopoDS::Wire(given_path.Reversed());
    }
  }
  // The curve's parameter is not arc length, so each station between the ends has to be converted
  // with GCPnts_AbscissaPoint.
  const Handle(BRepAdaptor_CompCurve) curve = new BRepAdaptor_CompCurve(path, Standard_False);
  const double first_parameter = curve->FirstParameter();
  const double last_parameter = curve->LastParameter();
  const double length = GCPnts_AbscissaPoint::Length(*curve, first_parameter, last_parameter);
  if (length <= kShortestFramePath) {
    error.set(kFramePathTooShort);
    return {};
  }
  // Must follow the reversal above, since the corner's station is counted from the chosen start.
  if (!path_without_corners(path, length, error)) return {};
  // A normal passed by the caller wins; the plane is searched for only without one.
  if (!normal) normal = path_plane_normal(path);
  Handle(GeomFill_CorrectedFrenet) law;
  if (!normal) {
    law = new GeomFill_CorrectedFrenet();
    // Caught here, so that a law that cannot be built gets its own message instead of the general
    // one from the guard around this function.
    try {
      OCC_CATCH_SIGNALS
      law->SetCurve(curve);
    } catch (const Standard_Failure&) {
      error.set(kFramePathNotPlanarLaw);
      return {};
    }
  }
  std::vector<PlaneFrame> frames;
  frames.reserve(stations.size());
  for (const double station : stations) {
    if (station > length + kStationBeyondEnd) {
      error.kind = KernelError::Kind::station_beyond_path;
      error.station = KernelError::Station{station, length};
      error.set(kFrameStationBeyondPath, {{"station", stream_number_text(station)},
                                          {"length", stream_number_text(length)}});
      return {};
    }
    // Stations at either end use the curve's own end parameters, with no search along the curve.
    // The length was checked to exceed 1e-6, so station 0 can never fall within the slack of the
    // far end and be placed there.
    double parameter = first_parameter;
    if (station >= length - kStationBeyondEnd) {
      parameter = last_parameter;
    } else if (station > 0.0) {
      const GCPnts_AbscissaPoint along(*curve, station, first_parameter);
      if (!along.IsDone()) {
        error.set(kFramePathNotMeasured);
        return {};
      }
      parameter = along.Parameter();
    }
    gp_Pnt point;
    gp_Vec tangent;
    curve->D1(parameter, point, tangent);
    if (normal) {
      if (tangent.Magnitude() <= kVanishingFrameDerivative) {
        error.set(kFramePathNotFollowed);
        return {};
      }
      const gp_Dir z(tangent);
      // For travel along +X in a plane with normal +Z, x is Z cross X = +Y, and frame_record then
      // makes y = X cross Y = +Z. The plane's normal therefore stays the frame's y all along the
      // path, which keeps the frame from rolling.
      frames.push_back(frame_record(point, normal->Crossed(z), z));
      continue;
    }
    gp_Vec law_tangent;
    gp_Vec law_normal;
    gp_Vec law_binormal;
    if (!law->D0(parameter, law_tangent, law_normal, law_binormal)) {
      error.set(kFramePathNotFollowed);
      return {};
    }
    const gp_Dir z(law_tangent);
    // Removes the part of the law's normal that lies along z, so that x is exactly perpendicular.
    // With z = (1,0,0), a normal of (0.1,0,0.9) becomes (0,0,0.9), and gp_Dir brings it to unit
    // length. The law's binormal is not used, as frame_record derives y.
    const gp_Vec square = law_normal - gp_Vec(z) * law_normal.Dot(gp_Vec(z));
    frames.push_back(frame_record(point, gp_Dir(square), z));
  }
  return frames;
}

// Runs before any geometry is measured. The finite test matters for stations, because a NaN would
// pass the comparison with zero and every later length comparison.
bool path_start_usable(const TopoDS_Wire& path, const Vec3& start,
                       const std::vector<double>& stations, KernelError& error) {
  if (path.IsNull()) {
    error.set(kFramePathNotCurve);
    return false;
  }
  if (!all_finite(start)) {
    error.set(kFrameStartNotFinite);
    return false;
  }
  for (const double station : stations) {
    if (!std::isfinite(station) || station < 0.0) {
      error.set(kFrameStationUnusable);
      return false;
    }
  }
  return true;
}

// Returns the empty list so that a guard's failure handler can hand it straight back as its
// result.
std::vector<PlaneFrame> refuse_path_frames(KernelError& error, const Standard_Failure& failure) {
  error.set(kFramePathRefused, {{"because", failure_reason(failure)}});
  return {};
}

}  // namespace

std::vector<PlaneFrame> path_stations_impl(const TopoDS_Wire& path, const Vec3& start,
                                           const std::vector<double>& stations,
                                           std::optional<gp_Dir> normal, KernelError& error) {
  // The input is checked first, so a bad path or start is reported even when no stations are asked
  // for.
  if (!path_start_usable(path, start, stations, error) || stations.empty()) return {};
  return run_guarded(
      [&]() { return measure_path_frames(path, start, stations, normal, error); },
      [&](const Standard_Failure& failure) { return refuse_path_frames(error, failure); });
}

std::vector<PlaneFrame> path_stations_from_curves(const PlaneFrame& sketch,
                                                  const std::vector<Curve2d>& path,
                                                  const Vec3& start,
                                                  const std::vector<double>& stations,
                                                  KernelError& error) {
  const TopoDS_Wire wire = chain_curves_to_wire(sketch, path, "path", "pattern", error);
  if (error.reports_failure()) return {};
  gp_Dir normal;
  // A sketch normal that gives no direction is not a refusal: the plane is then searched for from
  // the wire itself. A usable one is passed on, which also settles the frame of a straight path,
  // since such a path lies in many planes.
  if (!unit_direction(sketch.normal, normal)) {
    return path_stations_impl(wire, start, stations, std::nullopt, error);
  }
  return path_stations_impl(wire, start, stations, normal, error);
}

std::vector<PlaneFrame> path_stations_from_edges(const Shape& body,
                                                 const std::vector<std::uint64_t>& path,
                                                 const Vec3& start,
                                                 const std::vector<double>& stations,
                                                 KernelError& error) {
  // Chaining edges reads their geometry, which Open CASCADE may refuse.
  const TopoDS_Wire wire = run_guarded(
      [&]() { return chain_edges_to_wire(body, path, "path", "pattern", error); },
      [&](const Standard_Failure& failure) {
        // The refusal is recorded in the error; the null wire only satisfies the return type.
        refuse_path_frames(error, failure);
        return TopoDS_Wire();
      });
  // Has to come before the next call, which would replace the recorded reason with its own message
  // for a null wire.
  if (error.reports_failure()) return {};
  return path_stations_impl(wire, start, stations, std::nullopt, error);
}

}  // namespace kelvo::kernel
