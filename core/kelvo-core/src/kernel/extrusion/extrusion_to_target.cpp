/*
 * Sweeps a region from its start towards a limit and keeps only the run before a stop, which is a
 * face's surface, a plane or a list of solids. The face and plane entry points reduce their target
 * to a surface and share one routine; the material one subtracts the solids from the sweep
 * instead. Both routes then take the single piece that begins at the start, require it to cover
 * the whole profile there, refuse it if it still reaches the limit, and sort its faces into start,
 * target and side. The limit is therefore a search distance that a successful result stops short
 * of. A refusal sets the error and returns an empty solid.
 */
#include "kernel/extrusion_to_target.hpp"

#include <BRepAlgoAPI_Common.hxx>
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepGProp.hxx>
#include <BRepPrimAPI_MakeHalfSpace.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <Geom_Plane.hxx>
#include <Geom_RectangularTrimmedSurface.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "extrusion/extrusion_checks.hpp"
#include "extrusion/extrusion_stops.hpp"
#include "kernel/kernel.hpp"
#include "naming/origin_capture.hpp"
#include "naming/prism_faces.hpp"
#include "region/region_sweep.hpp"
#include "shape/face_indices.hpp"
#include "shape/occt_guard.hpp"
#include "shape/occt_values.hpp"
#include "shape/shape_checks.hpp"
#include "shape/shape_impl.hpp"

namespace kelvo::kernel {

namespace {

// Opens every sentence about a surface target, with its standoff when there is one.
#define KELVO_TARGET_NAME                                                                         \
  "{target, select, face {The target face's surface} plane {The target plane} other {The "       \
  "target}}"
// With offset "none" this adds nothing; with any other value it also needs a standoff argument, so
// a standoff text of 2 reads "stood off 2 mm".
#define KELVO_TARGET_STOOD_OFF KELVO_TARGET_NAME "{offset, select, none {} other { stood off {standoff} mm}}"

constexpr MessageTemplate kTargetTooShort{
    "kernel.extrusion_must_travel_least_mm_start_3",
    "An extrusion must travel at least {minimum} mm; a start and a limit that close together do "
    "not enclose a solid"};
constexpr MessageTemplate kTargetWithoutSolid{"kernel.target_no_solid_no_face_stop",
                                              "The target has no solid, so it has no face to stop at"};
constexpr MessageTemplate kTargetSurfaceUnread{"kernel.not_read_target_face_surface",
                                               "The geometry kernel could not read the target face's surface"};
constexpr MessageTemplate kPlaneWithoutDirection{"kernel.target_plane_normal_no_direction",
                                                 "The target plane's normal has no direction"};
constexpr MessageTemplate kPlanePointNotFinite{
    "kernel.target_plane_needs_finite_point",
    "The target plane needs a point of three finite coordinates in millimetres"};
constexpr MessageTemplate kStandoffNotFinite{"kernel.standoff_must_finite",
                                             "A standoff must be a finite number of millimetres"};
constexpr MessageTemplate kPlaneRefused{"kernel.refused_plane",
                                        "The geometry kernel refused that plane{because}"};
constexpr MessageTemplate kTargetThroughStart{
    "kernel.target_passes_through_sweep_own_start",
    KELVO_TARGET_STOOD_OFF " passes through the sweep's own start, so nothing lies between the "
                           "two to sweep"};
constexpr MessageTemplate kTargetNotMeasured{
    "kernel.not_measure_sweep_against_target",
    "The geometry kernel could not measure the sweep against " KELVO_TARGET_STOOD_OFF};
constexpr MessageTemplate kParallelPastAxis{
    "kernel.target_not_stood_off_mm_parallel",
    KELVO_TARGET_NAME " cannot be stood off {standoff} mm — a parallel that far in collapses past "
                      "the cylinder's own axis"};
constexpr MessageTemplate kNoExactParallel{
    "kernel.target_not_stood_off_build_stands",
    KELVO_TARGET_NAME " cannot be stood off: this build stands a cap off a plane or a cylinder, "
                      "whose exact parallels it can spell, and an approximated parallel would put "
                      "a fitting tolerance in the model"};
constexpr MessageTemplate kNotCapped{
    "kernel.not_cap_sweep_against_target",
    "The geometry kernel could not cap that sweep against " KELVO_TARGET_STOOD_OFF};
constexpr MessageTemplate kNothingOnStartSide{
    "kernel.nothing_sweep_lies_own_side_target",
    "Nothing of that sweep lies on its own side of " KELVO_TARGET_STOOD_OFF};
constexpr MessageTemplate kTargetNeverCaps{
    "kernel.target_never_caps_sweep_within_mm",
    KELVO_TARGET_STOOD_OFF " never caps that sweep — within {travel} mm of travel the sweep still "
                           "runs past it"};
constexpr MessageTemplate kMaterialNotCut{"kernel.not_cut_sweep_against_material",
                                          "The geometry kernel could not cut the sweep against that material"};
constexpr MessageTemplate kMaterialNeverCaps{
    "kernel.material_never_caps_sweep_within_mm",
    "The material never caps that sweep — within {travel} mm of travel the sweep meets none of "
    "it"};
constexpr MessageTemplate kInsideNotMeasured{
    "kernel.not_measure_sweep_inside_material",
    "The geometry kernel could not measure the sweep inside that material"};
constexpr MessageTemplate kNothingBeforeMaterial{
    "kernel.nothing_sweep_lies_between_start_material",
    "Nothing of that sweep lies between its start and the material it meets"};
constexpr MessageTemplate kMaterialThroughStart{
    "kernel.material_passes_through_sweep_start_nothing",
    "The material passes through the sweep's own start, so nothing lies between the two to sweep"};
constexpr MessageTemplate kMaterialStopsPart{
    "kernel.sweep_meets_not_stop_all_within",
    "What the sweep meets does not stop all of it — within {travel} mm of travel part of the "
    "profile still runs past every stop"};

#undef KELVO_TARGET_STOOD_OFF
#undef KELVO_TARGET_NAME

// Used as a length in millimetres when heights, distances and radii are compared, and as a
// fraction when areas are compared.
constexpr double kStopTolerance = 1e-6;
constexpr double kSmallestPlaneNormal = 1e-12;
constexpr double kFaceDegeneracy = 1e-7;
// The smallest normal positive double: the tests against it turn away vectors of practically zero
// length before they are normalised, which gp_Dir refuses with an exception.
constexpr double kSmallestNormalLength = std::numeric_limits<double>::min();
// A role is the first field of a face's key and the only one that differs between faces, so these
// numbers decide how the faces are grouped.
constexpr std::int32_t kRoleStart = 0;
constexpr std::int32_t kRoleTarget = 1;
constexpr std::int32_t kRoleSide = 2;

// The target's words in the refusals: which target, and the standoff once one is applied.
struct TargetWords {
  std::string target;
  // Stays empty until the parallel surface has been built, so a refusal raised earlier speaks of
  // the target alone.
  std::optional<std::string> standoff;

  MessageArguments arguments() const {
    MessageArguments words{{"target", target}, {"offset", standoff ? "some" : "none"}};
    if (standoff) words.set("standoff", *standoff);
    return words;
  }
  MessageArguments with_travel(double travel) const {
    MessageArguments words = arguments();
    // The travel is signed, and the sentences quote a distance: a sweep of -50 is reported as 50.
    words.set("travel", stream_number_text(std::fabs(travel)));
    return words;
  }
};

// Returns the empty solid so that a caller can set the error and leave in one statement.
Solid refuse(KernelError& error, const MessageTemplate& sentence, MessageArguments arguments = {}) {
  error.set(sentence, std::move(arguments));
  return {};
}

// For refusals that also carry a category, such as stop_missed or stop_partial, which tells a
// caller more than the sentence does.
Solid refuse_with_kind(KernelError& error, KernelError::Kind kind, const MessageTemplate& sentence,
                         MessageArguments arguments = {}) {
  error.kind = kind;
  return refuse(error, sentence, std::move(arguments));
}

// The distance from the point to the surface, and where on it the nearest point lies; nothing when
// the projection finds no point.
struct Projection {
  double distance = 0.0;
  double u = 0.0;
  double v = 0.0;
};
std::optional<Projection> project_onto(const gp_Pnt& point, const Handle(Geom_Surface)& surface) {
  GeomAPI_ProjectPointOnSurf projection(point, surface);
  // Both conditions come first because asking for the lowest distance of a projection without
  // points raises an exception.
  if (!projection.IsDone() || projection.NbPoints() == 0) return std::nullopt;
  Projection found;
  found.distance = projection.LowerDistance();
  projection.LowerDistanceParameters(found.u, found.v);
  return found;
}

// The exact parallel of the target at the standoff, on the far side of it as seen from the start
// for a positive standoff. Null with `error` set when there is none.
Handle(Geom_Surface) stood_off_surface(const Handle(Geom_Surface)& surface, const gp_Pnt& start,
                                       const Projection& foot, double standoff,
                                       const TargetWords& words, KernelError& error) {
  gp_Pnt point;
  gp_Vec du, dv;
  surface->D1(foot.u, foot.v, point, du, dv);
  // The cross product of the two derivatives is the surface's own normal at the foot. Its length
  // depends on the parametrisation, and it vanishes at singular points such as a cone's apex.
  const gp_Vec normal = du.Crossed(dv);
  if (normal.Magnitude() <= kSmallestNormalLength) {
    error.set(kTargetNotMeasured, words.arguments());
    return nullptr;
  }
  // If the start lies on the side the normal points to, moving away from it means moving against
  // the normal. For a plane at z = 10 with normal +z and a start at z = 0, the dot product is
  // negative, so a standoff of 2 gives z = 12 and -2 gives z = 8.
  const double offset = gp_Vec(point, start).Dot(normal) > 0.0 ? -standoff : standoff;
  Handle(Geom_Surface) basis = surface;
  // A trimmed surface hides the plane or cylinder beneath it from the casts that follow, so its
  // basis is taken first.
  if (const auto trimmed = Handle(Geom_RectangularTrimmedSurface)::DownCast(basis)) {
    basis = trimmed->BasisSurface();
  }
  if (const auto plane = Handle(Geom_Plane)::DownCast(basis)) {
    // Going through gp_Dir makes the normal a unit vector, so the shift is the offset in
    // millimetres whatever the length of the derivatives.
    return new Geom_Plane(plane->Pln().Translated(gp_Vec(gp_Dir(normal)) * offset));
  }
  if (const auto cylinder = Handle(Geom_CylindricalSurface)::DownCast(basis)) {
    const gp_Ax1 axis = cylinder->Axis();
    gp_Vec across(axis.Location(), point);
    // Removing the part along the axis leaves the radial vector from the axis to the foot, which
    // shows whether the normal points outwards or inwards.
    across -= gp_Vec(axis.Direction()) * across.Dot(gp_Vec(axis.Direction()));
    if (across.Magnitude() <= kSmallestNormalLength) {
      error.set(kTargetNotMeasured, words.arguments());
      return nullptr;
    }
    // Take radius 10, standoff 3 and an outward normal. A start outside makes the offset -3 and
    // the radius 7; a start inside makes it +3 and the radius 13. With an inward normal both signs
    // flip, so the result is the same.
    const double radius = cylinder->Radius() + (normal.Dot(across) > 0.0 ? offset : -offset);
    // A standoff of 12 into a cylinder of radius 10 would give -2, which is no cylinder.
    if (radius < kStopTolerance) {
      // The standoff is passed directly because the shared words do not hold it yet at this stage.
      error.set(kParallelPastAxis,
                {{"target", words.target}, {"standoff", stream_number_text(std::fabs(standoff))}});
      return nullptr;
    }
    return new Geom_CylindricalSurface(cylinder->Position(), radius);
  }
  error.set(kNoExactParallel, {{"target", words.target}});
  return nullptr;
}

double face_area(const TopoDS_Shape& face) {
  GProp_GProps properties;
  // The two false flags count shared faces every time they occur and integrate the exact geometry
  // instead of a triangulation.
  BRepGProp::SurfaceProperties(face, properties, Standard_False, Standard_False);
  return properties.Mass();
}

// The signed height of a point above the world origin along the normal. Adding it turns a height
// measured from the region's origin into an absolute level.
double height_of(const gp_Pnt& origin, const gp_Dir& normal) {
  return gp_Vec(origin.XYZ()).Dot(gp_Vec(normal));
}

// The far end of the chosen piece reached the limit: the stop never capped it.
bool piece_reaches_limit(const SweepReach& reach, const StartPieces& pieces, double limit) {
  // For a sweep from 0 to 50, a piece spanning 0 to 30 was capped and one spanning 0 to 50 was
  // not. With a negative travel the far end is the low one.
  const double far_end = reach.travel > 0.0 ? pieces.high : pieces.low;
  return std::fabs(far_end - limit) <= kStopTolerance;
}

// The piece wrapped with its faces grouped by role (start, target, side), each group in explorer
// order, and its history written with at_end on every face on the target.
template <class RoleOf>
Solid wrap_capped_piece(const TopoDS_Shape& piece, RoleOf&& role_of, const TrackedShapes* tracked,
                        NamingHistory* history, KernelError& error) {
  std::vector<TopoDS_Face> faces = explored_faces(piece);
  // Even a round profile leaves three faces: the start, the cap and one side.
  if (faces.size() < 3) return refuse(error, kSweptWithoutVolume);
  std::vector<FaceKey> keys;
  keys.reserve(faces.size());
  for (const TopoDS_Face& face : faces) keys.push_back(FaceKey{role_of(face), 0, 0, 0, 0});
  Solid solid = wrap_faces_by_key(piece, std::move(faces), keys);
  if (history == nullptr || tracked == nullptr) return solid;
  // Runs after wrapping because the history is written against the faces in the solid's final
  // order.
  apply_tracked_shapes(*tracked, solid, *history);
  // Labels and history entries are matched by index, so both lists must keep the same order; the
  // double bound stops at the shorter one.
  for (std::size_t i = 0; i < solid.face_labels.size() && i < history->faces.size(); ++i) {
    if (solid.face_labels[i] == "Top") history->faces[i].at_end = true;
  }
  return solid;
}

// The first checks every target shares, after the target's own.
bool target_inputs_usable(const Region& region, double start, double limit, KernelError& error) {
  // Finiteness has to be tested first: a NaN travel compares false with the minimum and would pass
  // that test.
  return extrusion_distances_finite(start, limit, error) &&
         extrusion_travel_usable(start, limit, kTargetTooShort, error) &&
         region_has_boundary(region, error);
}

bool standoff_usable(double standoff, KernelError& error) {
  if (std::isfinite(standoff)) return true;
  error.kind = KernelError::Kind::invalid_argument;
  error.set(kStandoffNotFinite);
  return false;
}

Solid refuse_extrusion_failure(KernelError& error, const Standard_Failure& failure) {
  return refuse(error, kExtrusionRefused, {{"because", failure_reason(failure)}});
}

}  // namespace

StartPieces pieces_from_start(const SweepReach& reach, const TopoDS_Shape& shape) {
  StartPieces found;
  for (TopExp_Explorer explorer(shape, TopAbs_SOLID); explorer.More(); explorer.Next()) {
    double low = 0.0, high = 0.0;
    if (!extent_along(explorer.Current(), reach.origin, reach.normal, low, high)) continue;
    // Written as a negated comparison so that a NaN extent is skipped too; the test on the near
    // end does the same.
    if (!(high - low >= kStopTolerance)) continue;
    // With start 5 and travel -20, a piece spanning -3 to 5 is accepted through its high end.
    const double near_end = reach.travel > 0.0 ? low : high;
    if (!(std::fabs(near_end - reach.start) <= kStopTolerance)) continue;
    found.piece = explorer.Current();
    found.low = low;
    found.high = high;
    // Later matches overwrite the piece, so it is meaningful only when the count is one; both
    // callers refuse larger counts.
    ++found.count;
  }
  return found;
}

bool faces_at_height_cover_area(const TopoDS_Shape& shape, const gp_Pnt& point,
                                const gp_Dir& direction, double height, double area) {
  double covered = 0.0;
  for (TopExp_Explorer explorer(shape, TopAbs_FACE); explorer.More(); explorer.Next()) {
    double low = 0.0, high = 0.0;
    if (!extent_along(explorer.Current(), point, direction, low, high)) continue;
    // Once the face is known to be flat within the tolerance, comparing its low end alone is
    // enough.
    if (high - low <= kStopTolerance && std::fabs(low - height) <= kStopTolerance) {
      covered += face_area(explorer.Current());
    }
  }
  // The allowance scales with the profile: an area of 200 may differ by 0.0002. A stop that cuts
  // through the start leaves less area there, say 150 of 200, and fails.
  return std::fabs(covered - area) <= area * kStopTolerance;
}

Solid extrude_to_surface(const Region& region, double start, double limit,
                         const Handle(Geom_Surface)& surface, double standoff,
                         std::string_view target, KernelError& error, NamingHistory* history) {
  TargetWords words{std::string(target), std::nullopt};
  // The order decides which refusal is reported when several inputs are bad: a non-finite distance
  // first, then the standoff, then a travel that is too short.
  if (!extrusion_distances_finite(start, limit, error) || !standoff_usable(standoff, error) ||
      !target_inputs_usable(region, start, limit, error)) {
    return {};
  }
  return run_guarded(
      [&]() -> Solid {
        const RegionFaceAt at = region_face_at(region, start, history != nullptr, error);
        if (at.face.IsNull()) return {};
        const gp_Dir& normal = at.normal;
        GProp_GProps properties;
        BRepGProp::SurfaceProperties(at.face, properties, Standard_False, Standard_False);
        // This one point stands for the whole profile: it measures the distance to the target,
        // fixes the direction of the standoff and tells the half space which side to keep.
        const gp_Pnt centre = properties.CentreOfMass();
        const double area = properties.Mass();

        const std::optional<Projection> foot = project_onto(centre, surface);
        if (!foot) return refuse(error, kTargetNotMeasured, words.arguments());
        // The half space built later needs a reference point off the surface. Only the centre is
        // tested here; a stop crossing the profile elsewhere is caught by the area check.
        if (foot->distance < kStopTolerance) {
          return refuse_with_kind(error, KernelError::Kind::stop_missed, kTargetThroughStart,
                                    words.arguments());
        }
        Handle(Geom_Surface) stop = surface;
        if (standoff != 0.0) {
          stop = stood_off_surface(surface, centre, *foot, standoff, words, error);
          if (stop.IsNull()) return {};
          // Set only after the parallel exists, so that the refusals from here on mention the
          // standoff.
          words.standoff = stream_number_text(std::fabs(standoff));
          // The parallel can land on the start even when the target does not: a plane 10 away with
          // a standoff of -10 passes through the centre, so the distance is measured again.
          const std::optional<Projection> stood_off = project_onto(centre, stop);
          if (!stood_off) return refuse(error, kTargetNotMeasured, words.arguments());
          if (stood_off->distance < kStopTolerance) {
            return refuse_with_kind(error, KernelError::Kind::stop_missed, kTargetThroughStart,
                                      words.arguments());
          }
        }

        const double travel = limit - start;
        const auto prism = sweep_face(at.face, normal, travel, error);
        if (!prism) return {};
        TrackedShapes tracked;
        if (history != nullptr) {
          // Origins are attached to the raw prism first, because the boolean that follows may
          // replace its faces and edges and the history is then carried across it.
          capture_prism_history_between(*prism, seed_shape_origins(at.edges), start, limit, start,
                                        std::nullopt, tracked);
        }

        // The face is made from the whole surface within its natural bounds, not the outline of a
        // target face, so the sweep also stops where it passes beside that outline.
        const TopoDS_Face stop_face = BRepBuilderAPI_MakeFace(stop, kFaceDegeneracy).Face();
        // The half space is the solid on the centre's side of the stop; intersecting the prism
        // with it removes what lies beyond.
        const TopoDS_Shape start_side = BRepPrimAPI_MakeHalfSpace(stop_face, centre).Solid();
        BRepAlgoAPI_Common common;
        if (!run_common(common, prism->Shape(), start_side)) {
          return refuse(error, kNotCapped, words.arguments());
        }
        if (history != nullptr) carry_history_through_builder(tracked, common);

        const SweepReach reach{to_pnt(region.frame.origin), normal, travel, start};
        // The intersection may leave several solids, for instance one before a cylinder and one
        // behind it. Only those that begin at the start are counted.
        const StartPieces pieces = pieces_from_start(reach, common.Shape());
        if (pieces.count == 0) {
          return refuse_with_kind(error, KernelError::Kind::stop_missed, kNothingOnStartSide,
                                    words.arguments());
        }
        // Either several pieces start at the profile, or one piece covers just part of it. Both
        // mean the stop crosses the start: a slanted plane that leaves 60 of an area of 100 is
        // refused here.
        if (pieces.count > 1 ||
            !faces_at_height_cover_area(pieces.piece, reach.origin, normal, start, area)) {
          return refuse_with_kind(error, KernelError::Kind::stop_missed, kTargetThroughStart,
                                    words.arguments());
        }
        // Also catches a stop behind the start. With a plane at -5 and a sweep from 0 to 50, the
        // centre's side holds the whole prism, which still ends at 50.
        if (piece_reaches_limit(reach, pieces, limit)) {
          return refuse_with_kind(error, KernelError::Kind::stop_missed, kTargetNeverCaps,
                                    words.with_travel(travel));
        }
        // The start is measured from the region's origin, while the face test takes an absolute
        // level: an origin at height 4 and a start of 2 give 6.
        const double start_level = start + height_of(reach.origin, normal);
        return wrap_capped_piece(
            pieces.piece,
            [&](const TopoDS_Face& piece_face) {
              return face_on_target(piece_face, normal, start_level, stop);
            },
            &tracked, history, error);
      },
      [&](const Standard_Failure& failure) { return refuse_extrusion_failure(error, failure); });
}

Solid extrude_to_face(const Region& region, double start, double limit, const Shape& target,
                      std::uint64_t face, double standoff, KernelError& error,
                      NamingHistory* history) {
  // Tested before anything is read from the target, since the face lookup below goes through its
  // implementation.
  if (!target || occt_shape(target).IsNull()) return refuse(error, kTargetWithoutSolid);
  const std::uint64_t faces = target.face_count();
  // Indices start at zero, so a target with six faces accepts 0 to 5; the check must precede the
  // array access.
  if (face >= faces) {
    return refuse(error, kFaceIndexPastEnd, {{"faces", faces}, {"index", face}});
  }
  // This overload applies the face's location, so the surface is in the same coordinates as the
  // shape. The face's outline is not part of it.
  const Handle(Geom_Surface) surface = BRep_Tool::Surface(target.impl()->faces[face]);
  if (surface.IsNull()) return refuse(error, kTargetSurfaceUnread);
  return extrude_to_surface(region, start, limit, surface, standoff, "face", error, history);
}

Solid extrude_to_plane(const Region& region, double start, double limit, Vec3 point, Vec3 normal,
                       double standoff, KernelError& error, NamingHistory* history) {
  const double length = std::hypot(normal.x, normal.y, normal.z);
  // The first test rejects NaN and infinite components, the second a vector too short to give a
  // direction. A normal of (0, 0, 5) passes and is scaled to (0, 0, 1).
  if (!std::isfinite(length) || !(length >= kSmallestPlaneNormal)) {
    return refuse(error, kPlaneWithoutDirection);
  }
  if (!all_finite(point)) {
    return refuse_with_kind(error, KernelError::Kind::invalid_argument, kPlanePointNotFinite);
  }
  // This guard covers the building of the plane; the sweep inside has a guard of its own and words
  // its failures as a refused extrusion.
  return run_guarded(
      [&]() -> Solid {
        const Handle(Geom_Surface) plane = new Geom_Plane(
            to_pnt(point), gp_Dir(normal.x / length, normal.y / length, normal.z / length));
        return extrude_to_surface(region, start, limit, plane, standoff, "plane", error, history);
      },
      [&](const Standard_Failure& failure) {
        return refuse(error, kPlaneRefused, {{"because", failure_reason(failure)}});
      });
}

Solid extrude_to_material(const Region& region, double start, double limit,
                          const std::vector<Shape>& materials, KernelError& error,
                          NamingHistory* history) {
  if (!target_inputs_usable(region, start, limit, error)) return {};
  return run_guarded(
      [&]() -> Solid {
        const RegionFaceAt at = region_face_at(region, start, history != nullptr, error);
        if (at.face.IsNull()) return {};
        const gp_Dir& normal = at.normal;
        const double area = area_of(at.face);
        // Refuses zero and NaN alike. The area scales both the volume threshold and the coverage
        // test below, which would mean nothing without a positive value.
        if (!(area > 0.0)) return refuse(error, kRegionWithoutArea);

        const double travel = limit - start;
        const auto prism = sweep_face(at.face, normal, travel, error);
        if (!prism) return {};
        TrackedShapes prism_tracked;
        if (history != nullptr) {
          capture_prism_history(*prism, seed_shape_origins(at.edges), {true, false},
                                {false, false}, prism_tracked);
        }
        // The cuts change this copy, while the prism's own record stays untouched for the case
        // where the start lies inside material.
        TrackedShapes tracked = prism_tracked;

        const double swept_volume = volume_of(prism->Shape());
        TopoDS_Shape remaining = prism->Shape();
        bool cut_made = false;
        std::vector<std::vector<TopoDS_Shape>> material_faces;
        for (const Shape& material : materials) {
          // Empty materials are skipped, not refused. If the list is empty or holds nothing else,
          // no cut is made and the sweep counts as never capped.
          if (!material || occt_shape(material).IsNull()) continue;
          BRepAlgoAPI_Cut cut;
          if (!run_common(cut, remaining, occt_shape(material))) {
            return refuse(error, kMaterialNotCut);
          }
          if (history != nullptr) carry_history_through_builder(tracked, cut);
          // Each cut works on what the previous one left, so the end result is the prism minus all
          // the materials.
          remaining = cut.Shape();
          cut_made = true;
          const ElementRuns<TopoDS_Face>& faces = material.impl()->faces;
          // The faces are kept so that the piece's faces can later be recognised as lying on a
          // material.
          material_faces.emplace_back(faces.begin(), faces.end());
        }
        const auto travel_words = [&] {
          return MessageArguments{{"travel", stream_number_text(std::fabs(travel))}};
        };
        // The threshold is the volume of a slice of the profile 1e-6 mm thick, 0.0001 for an area
        // of 100. Removing less than that counts as not meeting the material.
        if (!cut_made || swept_volume - volume_of(remaining) < area * kStopTolerance) {
          return refuse_with_kind(error, KernelError::Kind::stop_missed, kMaterialNeverCaps,
                                    travel_words());
        }

        const SweepReach reach{to_pnt(region.frame.origin), normal, travel, start};
        StartPieces pieces = pieces_from_start(reach, remaining);
        if (pieces.count == 0) {
          // The start lies in material: what is swept is the run inside it.
          BRepAlgoAPI_Cut inside;
          // Subtracting the free part from the prism leaves the part within the materials. For a
          // prism from 0 to 50 and a material from -10 to 20, the free part is 20 to 50, so this
          // gives 0 to 20.
          if (!run_common(inside, prism->Shape(), remaining)) {
            return refuse(error, kInsideNotMeasured);
          }
          if (history != nullptr) {
            // The record so far follows the cuts that led to the free part. This piece comes
            // straight from the prism, so its history restarts from the prism's record.
            tracked = prism_tracked;
            carry_history_through_builder(tracked, inside);
          }
          pieces = pieces_from_start(reach, inside.Shape());
          if (pieces.count == 0) {
            return refuse_with_kind(error, KernelError::Kind::stop_missed,
                                      kNothingBeforeMaterial);
          }
        }
        // A material covering part of the start leaves a free piece with less than the full area
        // there, so the inside run is not tried and the sweep is refused.
        if (pieces.count > 1 ||
            !faces_at_height_cover_area(pieces.piece, reach.origin, normal, start, area)) {
          return refuse_with_kind(error, KernelError::Kind::stop_missed, kMaterialThroughStart);
        }
        // The kind is stop_partial because material was met, yet some of the piece goes on to the
        // limit: a block under half the profile at 20 leaves the other half running to 50. A start
        // inside material deeper than the limit ends here too.
        if (piece_reaches_limit(reach, pieces, limit)) {
          return refuse_with_kind(error, KernelError::Kind::stop_partial, kMaterialStopsPart,
                                    travel_words());
        }
        const double start_level = start + height_of(reach.origin, normal);
        return wrap_capped_piece(
            pieces.piece,
            [&](const TopoDS_Face& piece_face) {
              // The start is tested first because a material lying flush behind the profile
              // touches that face as well and would otherwise make it a target face.
              if (face_flat_at_level(piece_face, normal, start_level)) return kRoleStart;
              return face_centre_touches(piece_face, material_faces) ? kRoleTarget : kRoleSide;
            },
            &tracked, history, error);
      },
      [&](const Standard_Failure& failure) { return refuse_extrusion_failure(error, failure); });
}

}  // namespace kelvo::kernel
