/*
 * Spaces stations evenly by arc length along a path and gives each the motion that carries a
 * section there from the start. In the fixed mode the motion is a pure translation read from the
 * path's curve. In any other mode a corrected Frenet law built over the wire supplies a frame at
 * each station, and the motion maps the start frame onto it. No twist is applied here;
 * path_start_axis only supplies an axis to turn about.
 */
#include "sweep/path_twist.hpp"

#include <BRepAdaptor_CompCurve.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepFill_Edge3DLaw.hxx>
#include <GCPnts_AbscissaPoint.hxx>
#include <GeomFill_CorrectedFrenet.hxx>
#include <GeomFill_CurveAndTrihedron.hxx>
#include <Standard_Failure.hxx>
#include <gp_Ax3.hxx>
#include <gp_Vec.hxx>

#include "sweep/location_law_frame.hpp"

namespace kelvo::kernel {

namespace {

constexpr MessageTemplate kTwistPathTooShort{"kernel.path_too_short_twist_along",
                                             "That path is too short to twist along"};
constexpr MessageTemplate kTwistPathNotFollowed{
    "kernel.not_follow_path_twist_along",
    "The geometry kernel could not follow that path to twist along it"};
constexpr MessageTemplate kTwistPathNotMeasured{
    "kernel.not_measure_along_path_twist",
    "The geometry kernel could not measure along that path to twist it"};

constexpr double kShortestTwistPath = 1e-6;
constexpr double kShortestStartTangent = 1e-7;
// How far the frame law's sub-laws may turn against one another where they meet.
constexpr double kTwistLawAngularTolerance = 0.01;

// Null when Open CASCADE cannot build the law or its status is not usable.
Handle(BRepFill_LocationLaw) twist_frame_law(const TopoDS_Wire& path) {
  try {
    OCC_CATCH_SIGNALS
    Handle(GeomFill_CorrectedFrenet) trihedron = new GeomFill_CorrectedFrenet();
    Handle(GeomFill_CurveAndTrihedron) placement = new GeomFill_CurveAndTrihedron(trihedron);
    Handle(BRepFill_LocationLaw) law = new BRepFill_Edge3DLaw(path, placement);
    // Turns the sub-laws to agree where edges meet, so the frame does not jump from one edge to
    // the next. The law's status is read only after this step.
    law->TransformInCompatibleLaw(kTwistLawAngularTolerance);
    if (law->NbLaw() < 1 || law->GetStatus() != GeomFill_PipeOk) return {};
    return law;
  } catch (const Standard_Failure&) {
    return {};
  }
}

TopoDS_Vertex vertex_at(const gp_Pnt& point) { return BRepBuilderAPI_MakeVertex(point).Vertex(); }

}  // namespace

gp_Ax1 path_start_axis(const TopoDS_Wire& path) {
  const BRepAdaptor_CompCurve curve(path, Standard_False);
  gp_Pnt point;
  gp_Vec tangent;
  curve.D1(curve.FirstParameter(), point, tangent);
  // gp_Dir throws on a zero vector, so a vanishing tangent must not reach it.
  if (tangent.Magnitude() <= kShortestStartTangent) return gp_Ax1(point, gp::DZ());
  return gp_Ax1(point, gp_Dir(tangent));
}

// With 4 steps on a 200 mm path the fractions are 0, 0.25, 0.5, 0.75 and 1, at 0, 50, 100, 150 and
// 200 mm. Zero steps would make the first fraction 0 / 0.
bool path_stations(const TopoDS_Wire& path, std::uint64_t steps, int mode,
                   std::vector<PathStation>& stations, KernelError& error) {
  const BRepAdaptor_CompCurve curve(path, Standard_False);
  const double first = curve.FirstParameter();
  const double last = curve.LastParameter();
  const double arc_length = GCPnts_AbscissaPoint::Length(curve, first, last);
  if (arc_length <= kShortestTwistPath) {
    error.set(kTwistPathTooShort);
    return false;
  }
  const double n = static_cast<double>(steps);
  if (mode == kFixedOrientation) {
    const gp_Pnt start = curve.Value(first);
    for (std::uint64_t i = 0; i <= steps; ++i) {
      const double fraction = static_cast<double>(i) / n;
      double parameter = first;
      // The last station takes the curve's end parameter directly, so it lands on the path's end
      // without depending on a search.
      if (i == steps) {
        parameter = last;
      } else if (i > 0) {
        const GCPnts_AbscissaPoint along(curve, arc_length * fraction, first);
        if (!along.IsDone()) {
          error.set(kTwistPathNotMeasured);
          return false;
        }
        parameter = along.Parameter();
      }
      const gp_Pnt point = curve.Value(parameter);
      PathStation station{vertex_at(point), fraction, {}};
      station.motion.SetTranslation(start, point);
      stations.push_back(std::move(station));
    }
    return true;
  }
  const Handle(BRepFill_LocationLaw) law = twist_frame_law(path);
  if (law.IsNull()) {
    error.set(kTwistPathNotFollowed);
    return false;
  }
  double law_first = 0.0;
  double law_length = 0.0;
  // Sub-laws are laid end to end in arc length, so the upper bound of the last one is the length
  // of the whole path.
  law->CurvilinearBounds(law->NbLaw(), law_first, law_length);
  if (law_length <= kShortestTwistPath) {
    error.set(kTwistPathTooShort);
    return false;
  }
  // The reference for every motion below; station 0 has this same frame, so its motion is the
  // identity.
  gp_Ax3 start_frame;
  if (!location_law_frame(*law, 0.0, start_frame)) {
    error.set(kTwistPathNotFollowed);
    return false;
  }
  for (std::uint64_t i = 0; i <= steps; ++i) {
    const double fraction = static_cast<double>(i) / n;
    // The exact length is used at the end, because rounding in a product could step past the law's
    // range, where location_law_frame refuses.
    const double abscissa = i == steps ? law_length : law_length * fraction;
    gp_Ax3 frame;
    if (!location_law_frame(*law, abscissa, frame)) {
      error.set(kTwistPathNotFollowed);
      return false;
    }
    PathStation station{vertex_at(frame.Location()), fraction, {}};
    station.motion.SetDisplacement(start_frame, frame);
    stations.push_back(std::move(station));
  }
  return true;
}

}  // namespace kelvo::kernel
