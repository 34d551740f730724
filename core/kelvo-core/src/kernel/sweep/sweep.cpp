/*
 * Sweeps a region's outer loop and its holes along a path and assembles the results into a solid
 * or a sheet. The public entries turn curves or body edges into wires and meet in sweep_impl,
 * which refuses conflicting options and runs sweep_guarded under the Open CASCADE guard. There the
 * path is oriented to the profile, a rail is checked, a twist gets its stations, and each loop
 * goes through sweep_loop. Bores are cut from the outer body one after another, or kept as
 * separate sheets. A refusal fills the KernelError and returns an empty Solid, and the caller's
 * history is written last.
 */
#include "kernel/sweep.hpp"

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Section.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "curves/curve_chain.hpp"
#include "curves/wire_measures.hpp"
#include "kernel/kernel.hpp"
#include "naming/face_keys.hpp"
#include "naming/prism_faces.hpp"
#include "naming/sweep_side_history.hpp"
#include "region/region_face.hpp"
#include "shape/occt_guard.hpp"
#include "shape/occt_values.hpp"
#include "shape/shape_checks.hpp"
#include "shape/shape_impl.hpp"
#include "shape/shape_validity.hpp"
#include "sweep/pipe_sweep.hpp"
#include "sweep/sweep_builder.hpp"
#include "sweep/sweep_support.hpp"
#include "shape/stop_progress.hpp"

namespace kelvo::kernel {

namespace {

constexpr MessageTemplate kSweepTwistNotFinite{"kernel.sweep_twist_must_finite_number_degrees",
                                               "A sweep's twist must be a finite number of degrees"};
constexpr MessageTemplate kSweepWithoutBoundary{"kernel.region_no_boundary_sweep",
                                                "That region has no boundary to sweep"};
constexpr MessageTemplate kSweepPathNotCurve{
    "kernel.path_not_turned_curve_sweep_along",
    "That path could not be turned into a curve to sweep along"};
constexpr MessageTemplate kRailBesideTwist{
    "kernel.guide_rail_twist_were_both_given",
    "A guide rail and a twist were both given, and each of them decides how the section rolls as "
    "it travels"};
constexpr MessageTemplate kRailBesideFixed{
    "kernel.guide_rail_turns_section_travels_fixed",
    "A guide rail turns the section as it travels and a fixed orientation says it never turns, and "
    "both were given"};
// `end` is filled with the word start or end, where anything but start selects the second wording,
// and `short` is the distance guide_rail_reaches_path_ends measured.
constexpr MessageTemplate kRailShort{
    "kernel.guide_rail_not_reach_end_path",
    "The guide rail does not reach the {end, select, start {start} other {end}} of the path — the "
    "plane square to the path there misses the rail by {short} mm"};
constexpr MessageTemplate kClosedPathTwist{
    "kernel.path_closed_twist_nowhere_end_start",
    "That path is closed, so a twist has nowhere to end — its start and its finish are the same "
    "point on the path"};
constexpr MessageTemplate kBoreNotCut{"kernel.not_cut_bore_out_sweep",
                                      "The geometry kernel could not cut that bore out of the sweep"};
constexpr MessageTemplate kSweptSurfaceInvalid{
    "kernel.boundary_swept_along_path_invalid_surface",
    "That boundary swept along that path into an invalid surface"};
constexpr MessageTemplate kSweptWithoutFaces{
    "kernel.profile_swept_along_path_shape_no",
    "That profile swept along that path into a shape with no volume"};
constexpr MessageTemplate kSweptSolidInvalid{
    "kernel.profile_swept_along_path_invalid_solid",
    "That profile swept along that path into an invalid solid. A path that turns more tightly "
    "than the profile is wide folds the swept body through itself."};
// The reason follows the last word without a space, so its text has to bring its own separator.
constexpr MessageTemplate kSweepRefused{"kernel.refused_sweep",
                                        "The geometry kernel refused that sweep{because}"};
constexpr MessageTemplate kClosedPathMissesPlane{
    "kernel.path_closed_never_reaches_profile_plane",
    "That path is closed and never reaches the profile's plane. A sweep starts from where the "
    "profile was drawn, so the path has to pass through that plane."};
constexpr MessageTemplate kPathWithoutEnds{"kernel.path_no_ends_find",
                                           "That path has no ends the kernel can find"};
// `source` selects the advice: a drawn path can be trimmed, while a path of model edges cannot.
constexpr MessageTemplate kBothEndsOnPlane{
    "kernel.path_both_ends_on_profile_plane",
    "Both ends of that path lie on the profile's plane, so there are two ways to read it and "
    "nothing here says which. {source, select, drawn {Trim the path, or drop a curve from the run, "
    "so that exactly one end starts at the profile.} other {Nothing here shortens a model edge, so "
    "either move the profile onto a plane that holds only one of the path's ends, or build a path "
    "whose ends do not both land on it — a helix with a whole number of turns finishes directly "
    "above its start, and a fractional turn count does not.}}"};
constexpr MessageTemplate kNeitherEndOnPlane{
    "kernel.neither_end_path_reaches_profile_plane",
    "Neither end of that path reaches the profile's plane — the nearer one is {distance} mm away. "
    "A sweep starts from where the profile was drawn, so move the profile onto one end of the path, "
    "or extend the path to meet it."};

// A twist of no more than this many degrees is no twist.
constexpr double kNoTwist = 1e-12;
// Sets how finely a twist is stepped: 90 degrees gives 90 / 7.5 = 12 steps. Up to 45 degrees the
// minimum of 6 applies, and past 2700 degrees the cap of 360 makes the steps coarser than 7.5.
constexpr double kDegreesPerTwistStation = 7.5;
constexpr double kFewestTwistSteps = 6.0;
constexpr double kMostTwistSteps = 360.0;
// The largest distance from the profile's plane, inclusive, at which a path's end still counts as
// lying on it.
constexpr double kPathEndOnPlane = 1e-6;

// The sign is dropped, so a twist either way counts. A NaN compares false and would read as no
// twist, so sweep_twist_finite has to run first.
bool twisted(const SweepOptions& options) { return std::fabs(options.twist) > kNoTwist; }

// Without this check a NaN would pass twisted() as no twist and still travel to the pipe builder
// in the inputs.
bool sweep_twist_finite(const SweepOptions& options, KernelError& error) {
  if (std::isfinite(options.twist)) return true;
  error.kind = KernelError::Kind::invalid_argument;
  error.set(kSweepTwistNotFinite);
  return false;
}

// Turns a caught Open CASCADE failure into a refusal. The empty Solid lets sweep_impl return the
// call directly; sweep_edges_entry drops it and keeps just the error.
Solid refuse_sweep(KernelError& error, const Standard_Failure& failure) {
  error.set(kSweepRefused, {{"because", failure_reason(failure)}});
  return {};
}

// The plane square to the travelled path where it ends: through its last vertex, normal to its
// direction of travel there, or to the profile's own normal for a fixed orientation or where
// that direction vanishes.
gp_Pln sweep_end_plane(const TopoDS_Wire& original, bool reversed, bool fixed,
                       const gp_Dir& profile_normal) {
  // `original` is the path as the caller gave it, before any reversal, so the flag alone decides
  // which vertex is the far end. A wire already reversed would have its ends swapped twice.
  TopoDS_Vertex first;
  TopoDS_Vertex last;
  TopExp::Vertices(original, first, last);
  const gp_Pnt end = BRep_Tool::Pnt(reversed ? first : last);
  // A section that does not turn arrives parallel to where it began, whatever the path's direction
  // there.
  if (fixed) return gp_Pln(end, profile_normal);
  const std::vector<TopoDS_Edge> edges = wire_edges_in_order(original);
  // Travelled backwards, the path finishes at the start of its first edge, so that edge's start
  // tangent is the one to read.
  const EdgeEndTangents ends = edge_ends(reversed ? edges.front() : edges.back());
  if (!ends.valid) return gp_Pln(end, profile_normal);
  gp_Vec direction(to_xyz(reversed ? ends.start_tangent : ends.end_tangent));
  // The tangent follows the wire's own direction, and the travel runs against it. A line from
  // (0,0,0) to (0,0,10) travelled backwards ends at the origin heading (0,0,-1), not (0,0,1).
  if (reversed) direction.Reverse();
  return gp_Pln(end, gp_Dir(direction));
}

// One loop's swept shape with its naming records. The origins in `tracked` index the whole
// region's edge list, so records of different loops can be joined without clashing.
struct LoopSweep {
  TopoDS_Shape shape;
  TrackedShapes tracked;
};

// What the outer loop and the holes share during one sweep. The pointers borrow locals and
// arguments of sweep_guarded, so a setup must not outlive that call.
struct SweepSetup {
  const TopoDS_Wire* path;
  bool closed;
  const SweepOptions* options;
  const RegionWires* wires;
  // Empty without a twist, and the axis below then keeps its default value.
  std::vector<PathStation> stations;
  gp_Ax1 twist_axis;
  TopoDS_Wire rail;
  bool history;
  bool surface;
};

// Sweeps one loop whose edges are [from, to) in the region's edge list. With four outer edges and
// a one-edge hole, the outer loop takes [0, 4) and the hole [4, 5). `swept` is filled on success
// alone.
bool sweep_loop(const SweepSetup& setup, const TopoDS_Wire& loop, std::size_t from, std::size_t to,
                LoopSweep& swept, KernelError& error) {
  PipeSweepInputs inputs;
  inputs.path = *setup.path;
  inputs.closed = setup.closed;
  inputs.profile = loop;
  for (std::size_t i = from; i < to; ++i) {
    // Both lists grow together, so entry k of one belongs to entry k of the other. The origin is
    // the index in the whole region, not in this loop.
    inputs.profile_edges.push_back(setup.wires->edges[i]);
    inputs.edge_origins.push_back(i);
  }
  inputs.mode = setup.options->fixed;
  inputs.twist = setup.options->twist;
  const gp_Ax3& frame = setup.wires->frame;
  // gp_Ax2 is right-handed by construction, so the origin, normal and x direction are enough to
  // fix the frame.
  inputs.fixed_frame = gp_Ax2(frame.Location(), frame.Direction(), frame.XDirection());
  inputs.stations = setup.stations;
  inputs.twist_axis = setup.twist_axis;
  inputs.rail = setup.rail;
  inputs.record_history = setup.history;
  inputs.keep_sheet = setup.surface;
  PipeSweepOutput output;
  if (!sweep_pipe_shell(inputs, output, error)) return false;
  swept.shape = output.shape;
  swept.tracked = std::move(output.history);
  return true;
}

// Does the whole sweep once sweep_impl has ruled out an empty boundary, a null path, an endless
// twist and a rail beside a twist or a fixed orientation. It calls Open CASCADE directly, so it
// has to run inside run_guarded.
Solid sweep_guarded(const Region& profile, const TopoDS_Wire& given_path, const TopoDS_Wire& rail,
                    const SweepOptions& options, PathSource source, bool surface,
                    KernelError& error, NamingHistory* history) {
  RegionWires wires;
  if (!region_wires(profile, wires, error)) return {};
  const bool closed = BRep_Tool::IsClosed(given_path);
  bool reverse = false;
  if (!orient_path_to_profile(given_path, wires.plane, wires.outer, closed, source, reverse,
                              error)) {
    return {};
  }
  // From here on the travelled path starts at the profile. Reversed() flips the orientation and
  // shares the same edges, and `given_path` stays at hand for the end plane.
  const TopoDS_Wire path = reverse ? TopoDS::Wire(given_path.Reversed()) : given_path;
  // Checked before anything is built, so a short rail is refused with its distance rather than as
  // a failed pipe.
  if (!rail.IsNull()) {
    double miss = 0.0;
    bool at_start = false;
    if (!guide_rail_reaches_path_ends(path, rail, miss, at_start)) {
      error.kind = KernelError::Kind::rail_misses_path;
      error.set(kRailShort,
                {{"end", std::string(at_start ? "start" : "end")}, {"short", stream_number_text(miss)}});
      return {};
    }
  }
  // Comes after the orientation step, so a closed path that also misses the profile's plane is
  // refused for the plane first.
  if (closed && twisted(options)) {
    error.kind = KernelError::Kind::closed_path_twist;
    error.set(kClosedPathTwist);
    return {};
  }
  // Filled by position, so these values must stay in the order of SweepSetup's fields. The history
  // pointer is reduced to a flag here.
  SweepSetup setup{&path, closed, &options, &wires, {}, gp_Ax1(), rail, history != nullptr,
                   surface};
  // The axis and stations are worked out once from the path and shared, so the holes turn about
  // the same axis as the outer loop and keep their place in it.
  if (twisted(options)) {
    setup.twist_axis = path_start_axis(path);
    if (!path_stations(path, twist_station_count(options.twist), options.fixed, setup.stations,
                       error)) {
      return {};
    }
  }
  // The region's outer edges come first in the list. The minimum keeps the range inside
  // `wires.edges` should it be shorter than the outer boundary.
  const std::size_t outer_count = std::min(profile.outer.size(), wires.edges.size());
  LoopSweep result;
  if (!sweep_loop(setup, wires.outer, 0, outer_count, result, error)) return {};
  std::vector<TopoDS_Shape> hole_sheets;
  for (std::size_t h = 0; h < wires.holes.size(); ++h) {
    // A hole's edges run from its own start to the next hole's, or to the end of the list for the
    // last one. With starts {4, 5} and 9 edges, the holes take [4, 5) and [5, 9).
    const std::size_t from = static_cast<std::size_t>(wires.loop_starts[h]);
    const std::size_t to = h + 1 < wires.holes.size()
                               ? static_cast<std::size_t>(wires.loop_starts[h + 1])
                               : wires.edges.size();
    LoopSweep bore;
    if (!sweep_loop(setup, wires.holes[h], from, to, bore, error)) return {};
    // Sheets enclose no volume to subtract, so a hole's wall is set aside to stand beside the
    // outer one.
    if (surface) {
      hole_sheets.push_back(bore.shape);
      continue;
    }
    // Each cut takes the result of the cut before, so the bores accumulate in `result.shape`.
    BRepAlgoAPI_Cut cut;
    if (!run_common(cut, result.shape, bore.shape)) {
      error.set(kBoreNotCut);
      return {};
    }
    // The records of both operands must follow their faces through this cut, which may split or
    // replace them. Joining the bore's records afterwards keeps them from being carried through
    // the same cut twice, while later cuts still carry them along with the rest.
    if (history != nullptr) {
      carry_history_through_builder(result.tracked, cut);
      carry_history_through_builder(bore.tracked, cut);
      append_tracked(result.tracked, std::move(bore.tracked));
    }
    result.shape = cut.Shape();
  }
  if (surface) {
    TopoDS_Shape sheet = result.shape;
    // A region without holes keeps its plain sheet. Otherwise the outer wall and the hole walls
    // are gathered in a compound, which joins nothing and moves nothing.
    if (!hole_sheets.empty()) {
      BRep_Builder builder;
      TopoDS_Compound compound;
      builder.MakeCompound(compound);
      builder.Add(compound, result.shape);
      for (const TopoDS_Shape& hole : hole_sheets) builder.Add(compound, hole);
      sheet = compound;
    }
    if (!BRepCheck_Analyzer(sheet, Standard_True, Standard_False).IsValid()) {
      error.set(kSweptSurfaceInvalid);
      return {};
    }
    // Sheets leave here, since the volume test below would refuse them. No caps are labelled and
    // no history is recorded for them.
    return wrap_shape(sheet);
  }
  // A cut can succeed and still leave nothing, when the bores take the whole body.
  std::vector<TopoDS_Face> faces = explored_faces(result.shape);
  if (faces.empty()) {
    error.set(kSweptWithoutFaces);
    return {};
  }
  // The pipe builds a solid even where a tight turn folds it through itself; such a body would
  // poison every later operation on it.
  if (!has_positive_volume(result.shape) ||
      !BRepCheck_Analyzer(result.shape, Standard_True, Standard_False).IsValid()) {
    // The volume is tested first, so the slower checker runs just on a body that passes it.
    error.kind = KernelError::Kind::result_invalid;
    error.set(kSweptSolidInvalid);
    return {};
  }
  // A closed path has no far end, so the profile's plane fills that place and the keys below are
  // asked for with `!closed`. For an open path the wire as given goes in with the flag, because
  // sweep_end_plane does the swapping itself.
  const gp_Pln end_plane =
      closed ? wires.plane
             : sweep_end_plane(given_path, reverse, options.fixed == kFixedOrientation, wires.normal);
  // Key i belongs to face i, and both lists are handed over together. The keys must be complete
  // before `faces` is moved from.
  std::vector<FaceKey> keys;
  keys.reserve(faces.size());
  for (const TopoDS_Face& face : faces) {
    keys.push_back(plane_cap_face_key(face, !closed, wires.plane, end_plane));
  }
  FaceRoles roles;
  Solid solid = wrap_faces_by_key(result.shape, std::move(faces), keys, kSweepCapLabels,
                                  history != nullptr ? &roles : nullptr);
  keep_shape_valid(solid.shape);  // checked above
  // Built aside and moved out at the end, so a failure thrown on the way leaves the caller's
  // history as it was. The side capture adds to the same record after the tracked shapes are
  // applied.
  if (history != nullptr) {
    NamingHistory built;
    apply_tracked_shapes(result.tracked, solid, built);
    capture_sweep_side_history(solid, roles, built);
    *history = std::move(built);
  }
  return solid;
}

// An empty chain is no error: it gives a null wire, which means no rail. Callers therefore have to
// look at `error`, not at the wire, to tell a failed chain from an absent one.
TopoDS_Wire chain_curve_rail(const CurveChain& rail, KernelError& error) {
  if (rail.curves.empty()) return {};
  return chain_curves_to_wire(rail, "guide_rail", "sweep", error);
}

// Shared by the solid and sheet entries for curves. The twist is checked before any chaining, so a
// bad number is refused without building a wire. `error` must arrive without a failure in it,
// because the checks between steps read it.
Solid sweep_curves_entry(const Region& profile, const PlaneFrame& path_frame,
                         const std::vector<Curve2d>& path_curves, const CurveChain& rail_chain,
                         const SweepOptions& options, bool surface, KernelError& error,
                         NamingHistory* history) {
  if (!sweep_twist_finite(options, error)) return {};
  const TopoDS_Wire path = chain_curves_to_wire(path_frame, path_curves, "path", "sweep", error);
  if (error.reports_failure()) return {};
  const TopoDS_Wire rail = chain_curve_rail(rail_chain, error);
  if (error.reports_failure()) return {};
  return sweep_impl(profile, path, rail, options, PathSource::drawn, surface, error, history);
}

// Shared by the solid and sheet entries for model edges. Path and rail edges both index into the
// same `body`.
Solid sweep_edges_entry(const Region& profile, const Shape& body,
                        const std::vector<std::uint64_t>& path_edges,
                        const std::vector<std::uint64_t>& rail_edges, const SweepOptions& options,
                        bool surface, KernelError& error, NamingHistory* history) {
  if (!sweep_twist_finite(options, error)) return {};
  // Chaining edges reads their geometry, which Open CASCADE may refuse.
  TopoDS_Wire path;
  // Stays null when no rail edges are named, which sweep_impl reads as no guide rail.
  TopoDS_Wire rail;
  const bool chained = run_guarded(
      [&]() {
        path = chain_edges_to_wire(body, path_edges, "path", "sweep", error);
        // Stops at the first failure, so the rail's chaining cannot replace the path's message.
        if (error.reports_failure()) return false;
        if (!rail_edges.empty()) rail = chain_edges_to_wire(body, rail_edges, "guide_rail", "sweep", error);
        return !error.reports_failure();
      },
      [&](const Standard_Failure& failure) {
        refuse_sweep(error, failure);
        return false;
      });
  if (!chained) return {};
  // The guard above covered the chaining alone; sweep_impl sets up its own for the sweep.
  return sweep_impl(profile, path, rail, options, PathSource::edges, surface, error, history);
}

}  // namespace

// Divides the twist into steps of at most 7.5 degrees, rounded up, then clamps the count: 100
// degrees gives 13.3, so 14; 10 degrees gives 2, raised to 6; ten turns give 480, lowered to 360.
// The sign plays no part.
std::uint64_t twist_station_count(double twist) {
  const double steps = std::ceil(std::fabs(twist) / kDegreesPerTwistStation);
  return static_cast<std::uint64_t>(std::clamp(steps, kFewestTwistSteps, kMostTwistSteps));
}

// A closed path needs just to cross the plane. An open one is judged by the distance of its ends,
// and the profile's outline settles the case where both ends lie on the plane.
bool orient_path_to_profile(const TopoDS_Wire& path, const gp_Pln& plane,
                            const TopoDS_Wire& outer, bool closed, PathSource source,
                            bool& reverse, KernelError& error) {
  reverse = false;
  if (closed) {
    // The last argument holds back the computation, so the options below take effect before Build
    // runs.
    BRepAlgoAPI_Section section(path, plane, Standard_False);
    section.Approximation(Standard_True);
    // A path of a body's edges is that body's own topology, which the section must not widen.
    section.SetNonDestructive(Standard_True);
    run_bounded("the section", [&](const Message_ProgressRange& range) { section.Build(range); });
    // One vertex in the section is enough to prove the path reaches the plane, and `reverse` stays
    // false. A section that could not be built is refused like a miss.
    if (section.IsDone() && TopExp_Explorer(section.Shape(), TopAbs_VERTEX).More()) return true;
    error.kind = KernelError::Kind::path_misses_profile;
    error.set(kClosedPathMissesPlane);
    return false;
  }
  TopoDS_Vertex first;
  TopoDS_Vertex last;
  TopExp::Vertices(path, first, last);
  // Both vertices are needed below, as reading the point of a null vertex would fail.
  if (first.IsNull() || last.IsNull()) {
    error.set(kPathWithoutEnds);
    return false;
  }
  // Distances are unsigned, so it makes no difference on which side of the plane an end lies.
  const double d1 = plane.Distance(BRep_Tool::Pnt(first));
  const double d2 = plane.Distance(BRep_Tool::Pnt(last));
  bool first_on = d1 <= kPathEndOnPlane;
  bool last_on = d2 <= kPathEndOnPlane;
  // Both ends touch the plane, so the outline decides. For a U-shaped path with one foot in the
  // profile and the other 50 mm beside it, just the foot in the profile stays marked. The face is
  // made from the outer loop alone, so an end inside a hole counts as inside.
  if (first_on && last_on) {
    BRepBuilderAPI_MakeFace face(plane, outer, Standard_True);
    if (face.IsDone()) {
      const bool first_inside = vertex_in_or_on_face(first, face.Face());
      const bool last_inside = vertex_in_or_on_face(last, face.Face());
      if (first_inside != last_inside) {
        first_on = first_inside;
        last_on = last_inside;
      }
    }
    // Reached with both flags set when the ends are both inside, both outside, or the face could
    // not be made.
    if (first_on && last_on) {
      error.kind = KernelError::Kind::path_misses_profile;
      error.set(kBothEndsOnPlane,
                {{"source", std::string(source == PathSource::drawn ? "drawn" : "edges")}});
      return false;
    }
  }
  if (first_on) return true;
  if (last_on) {
    reverse = true;
    return true;
  }
  // The message gives the nearer end: distances of 3 and 12 report 3.
  error.kind = KernelError::Kind::path_misses_profile;
  error.set(kNeitherEndOnPlane, {{"distance", stream_number_text(std::min(d1, d2))}});
  return false;
}

// The common way in for curves and edges, also callable with ready-made wires. Conflicts that need
// no geometry are refused here, before the guard and any Open CASCADE work.
Solid sweep_impl(const Region& profile, const TopoDS_Wire& path, const TopoDS_Wire& rail,
                 const SweepOptions& options, PathSource source, bool surface, KernelError& error,
                 NamingHistory* history) {
  if (profile.outer.empty()) {
    error.set(kSweepWithoutBoundary);
    return {};
  }
  if (path.IsNull()) {
    error.set(kSweepPathNotCurve);
    return {};
  }
  // Repeated from the entries because a direct caller has not been through them, and twisted()
  // below relies on it.
  if (!sweep_twist_finite(options, error)) return {};
  if (!rail.IsNull() && twisted(options)) {
    error.kind = KernelError::Kind::rail_conflict;
    error.set(kRailBesideTwist);
    return {};
  }
  // A rail overrides the mode in the pipe builder, so without this refusal the fixed orientation
  // would be silently ignored.
  if (!rail.IsNull() && options.fixed == kFixedOrientation) {
    error.kind = KernelError::Kind::rail_conflict;
    error.set(kRailBesideFixed);
    return {};
  }
  return run_guarded(
      [&]() {
        return sweep_guarded(profile, path, rail, options, source, surface, error, history);
      },
      [&](const Standard_Failure& failure) { return refuse_sweep(error, failure); });
}

Solid sweep_along_curves(const Region& profile, const PlaneFrame& path_frame,
                         const std::vector<Curve2d>& path, const CurveChain& rail,
                         const SweepOptions& options, KernelError& error,
                         NamingHistory* history) {
  return sweep_curves_entry(profile, path_frame, path, rail, options, false, error, history);
}

Solid sweep_along_edges(const Region& profile, const Shape& body,
                        const std::vector<std::uint64_t>& path_edges,
                        const std::vector<std::uint64_t>& rail_edges, const SweepOptions& options,
                        KernelError& error, NamingHistory* history) {
  return sweep_edges_entry(profile, body, path_edges, rail_edges, options, false, error, history);
}

// The sheet comes back in a Solid as well, though it encloses no volume, and no history can be
// asked for.
Solid sweep_surface_along_curves(const Region& profile, const PlaneFrame& path_frame,
                                 const std::vector<Curve2d>& path, const CurveChain& rail,
                                 const SweepOptions& options, KernelError& error) {
  return sweep_curves_entry(profile, path_frame, path, rail, options, true, error, nullptr);
}

Solid sweep_surface_along_edges(const Region& profile, const Shape& body,
                                const std::vector<std::uint64_t>& path_edges,
                                const std::vector<std::uint64_t>& rail_edges,
                                const SweepOptions& options, KernelError& error) {
  return sweep_edges_entry(profile, body, path_edges, rail_edges, options, true, error, nullptr);
}

}  // namespace kelvo::kernel
