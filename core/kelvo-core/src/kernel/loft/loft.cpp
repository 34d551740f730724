/*
 * Builds a solid or a sheet through a row of section regions, optionally running to end points,
 * round a ring, or along a centerline with a guide rail. The entries that take a centerline join
 * it and the rail into wires first; then every entry goes through make_loft_impl, which checks the
 * arguments, lines up the sections' edges and picks a builder. A sheet is finished by loft_sheet,
 * while a solid from any of the three builders passes through finish_solid_loft for its checks,
 * face keys and history. Open CASCADE failures raised while joining or building become a refusal
 * in `error` with an empty Solid.
 */
#include "kernel/loft.hpp"

#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepGProp.hxx>
#include <BRepOffsetAPI_ThruSections.hxx>
#include <GProp_GProps.hxx>
#include <BRep_Tool.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>

#include <cmath>

#include "curves/boundary_wire.hpp"
#include "curves/curve_chain.hpp"
#include "curves/wire_measures.hpp"
#include "loft/loft_runs.hpp"
#include "naming/face_keys.hpp"
#include "naming/prism_faces.hpp"
#include "naming/sweep_side_history.hpp"
#include "region/region_face.hpp"
#include "shape/occt_guard.hpp"
#include "shape/occt_values.hpp"
#include "shape/shape_checks.hpp"
#include "shape/shape_impl.hpp"
#include "shape/shape_validity.hpp"
#include "sweep/sweep_support.hpp"
#include "shape/stop_progress.hpp"

namespace kelvo::kernel {

namespace {

constexpr MessageTemplate kNoBoundedSection{
    "kernel.loft_needs_least_section_boundary_two",
    "A loft needs at least one section with a boundary — two points with nothing between them do "
    "not bound a solid"};
constexpr MessageTemplate kFewerThanTwoEnds{
    "kernel.loft_needs_least_two_sections_section",
    "A loft needs at least two sections — one section with an extent is an extrusion"};
constexpr MessageTemplate kClosedTooFew{
    "kernel.closed_loft_needs_least_three_sections",
    "A closed loft needs at least three sections — two would join the same pair twice and enclose "
    "nothing"};
constexpr MessageTemplate kClosedWithPoint{
    "kernel.closed_loft_ring_no_ends_cannot",
    "A closed loft is a ring and has no ends, so it cannot run to a point — drop the point, or "
    "drop `closed`"};
constexpr MessageTemplate kCenterlineWithPoint{
    "kernel.loft_along_centerline_cannot_run_point",
    "A loft along a centerline cannot run to a point — a centerline says which way the material "
    "travels, and a punctual end is the one section that has no way to travel"};
constexpr MessageTemplate kCenterlineClosed{
    "kernel.loft_along_centerline_closes_when_centerline",
    "A loft along a centerline closes when its CENTERLINE closes, so `closed` has nothing left to "
    "say — draw a centerline that returns to its start, or drop the centerline"};
constexpr MessageTemplate kCenterlineRuled{
    "kernel.ruled_loft_runs_straight_between_each",
    "A ruled loft runs straight between each pair of sections and a centerline says the material "
    "does not run straight, so the two cannot both be given — drop the centerline, or ask for the "
    "smooth transition"};
constexpr MessageTemplate kSectionWithoutBoundary{"kernel.section_no_boundary_loft_through",
                                                  "Section {section} has no boundary to loft through"};
constexpr MessageTemplate kSectionWithHole{
    "kernel.section_hole_loft_cannot_know_hole",
    "Section {section} has a hole in it, and a loft cannot know which hole of one section becomes "
    "which hole of the next. Loft the outer profiles, then cut the bores as a second feature."};
constexpr MessageTemplate kNeighboursCoplanar{
    "kernel.sections_lie_same_plane_no_solid",
    "Sections {first} and {second} lie in the same plane, so there is no solid between them"};
constexpr MessageTemplate kRingEndsCoplanar{
    "kernel.sections_1_lie_same_plane_closed",
    "Sections {last} and 1 lie in the same plane, and a closed loft joins them, so there is no "
    "solid between them"};
constexpr MessageTemplate kStartPointOnPlane{
    "kernel.start_point_lies_plane_first_section",
    "The start point lies in the plane of the first section, so there is no solid between them"};
constexpr MessageTemplate kEndPointOnPlane{
    "kernel.end_point_lies_plane_last_section",
    "The end point lies in the plane of the last section, so there is no solid between them"};
constexpr MessageTemplate kLoftPointNotFinite{
    "kernel.loft_point_must_finite_coordinates",
    "A loft's start and end points must have finite coordinates"};
// `status` picks the words that follow the main sentence: `not_closed` adds its clause, `other`
// adds nothing.
constexpr MessageTemplate kSurfaceNotLofted{
    "kernel.not_loft_surface_through_sections",
    "The geometry kernel could not loft a surface through those sections{status, select, "
    "not_closed { — those sections are not all closed} inconsistent { — those sections cannot be "
    "matched up to each other} punctual { — a punctual section may only be the first or the last} "
    "no_curve { — one section has a curve with no geometry on it} other {}}"};
constexpr MessageTemplate kSurfaceInvalid{"kernel.sections_lofted_invalid_surface",
                                          "Those sections lofted into an invalid surface"};
constexpr MessageTemplate kNoSurface{"kernel.loft_came_back_no_surface",
                                     "That loft came back with no surface on it"};
constexpr MessageTemplate kNoMaterial{
    "kernel.surface_through_sections_encloses_no_material",
    "The surface through those sections encloses no material at all"};
constexpr MessageTemplate kLoftRefused{"kernel.refused_loft",
                                       "The geometry kernel refused that loft{because}"};

// The farthest a point may stand from a section's plane, on either side, and still count as lying
// in it.
constexpr double kPointOnPlane = 1e-6;

// Projects the point's offset from the frame's origin onto the normal and divides by the normal's
// length, so the frame need not hold a unit normal. With origin (0, 0, 0), normal (0, 0, 2) and a
// point at z = 8e-7, the sum is 1.6e-6 but the distance is 8e-7, which counts as on the plane.
bool point_on_region_plane(const Vec3& point, const PlaneFrame& frame) {
  const double length = std::sqrt(frame.normal[0] * frame.normal[0] +
                                   frame.normal[1] * frame.normal[1] +
                                   frame.normal[2] * frame.normal[2]);
  // Written as a negation so that a NaN length is caught along with zero; a frame without a usable
  // normal never counts as holding the point.
  if (!(length > 0.0)) return false;
  double distance = 0.0;
  for (int i = 0; i < 3; ++i) distance += (point[i] - frame.origin[i]) * frame.normal[i];
  return std::fabs(distance / length) <= kPointOnPlane;
}

// Checks that need no geometry, in the order a user meets them; the first fault wins.
bool loft_arguments_usable(const std::vector<Region>& sections, const LoftOptions& options,
                           bool centerline, KernelError& error) {
  const bool has_start = options.start_point.has_value();
  const bool has_end = options.end_point.has_value();
  if ((has_start && !all_finite(*options.start_point)) ||
      (has_end && !all_finite(*options.end_point))) {
    // KernelError::set leaves `kind` alone, so it is assigned separately. The other refusals in
    // this function keep whatever kind the error came in with.
    error.kind = KernelError::Kind::invalid_argument;
    error.set(kLoftPointNotFinite);
    return false;
  }
  // Has to come before the count below: two points and no section add up to 2 and would pass it,
  // and the plane checks at the end would then call front() and back() on an empty list.
  if (sections.empty()) {
    error.set(kNoBoundedSection);
    return false;
  }
  // End points count as sections here, so one region with a start point makes 2 and is accepted,
  // while one region alone makes 1 and is refused.
  if (sections.size() + (has_start ? 1 : 0) + (has_end ? 1 : 0) < 2) {
    error.set(kFewerThanTwoEnds);
    return false;
  }
  if (options.closed) {
    if (sections.size() < 3) {
      error.set(kClosedTooFew);
      return false;
    }
    if (has_start || has_end) {
      error.set(kClosedWithPoint);
      return false;
    }
  }
  // A centerline excludes end points, `closed` and the ruled transition. The code after this
  // relies on it: a closed loft that gets past here has no centerline, and a loft with end points
  // has none either.
  if (centerline) {
    if (has_start || has_end) {
      error.set(kCenterlineWithPoint);
      return false;
    }
    if (options.closed) {
      error.set(kCenterlineClosed);
      return false;
    }
    if (options.transition == LoftTransition::ruled) {
      error.set(kCenterlineRuled);
      return false;
    }
  }
  for (std::size_t i = 0; i < sections.size(); ++i) {
    // Messages count sections from 1, so the region at index 0 is reported as section 1.
    const std::uint64_t number = i + 1;
    if (sections[i].outer.empty()) {
      error.set(kSectionWithoutBoundary, {{"section", number}});
      return false;
    }
    if (!sections[i].holes.empty()) {
      error.set(kSectionWithHole, {{"section", number}});
      return false;
    }
  }
  // Without a centerline the material runs from one section to the next, and two in one plane
  // leave no room between them. Along a centerline neighbours may share a plane, as the two ends
  // of a U-shaped path do, so the check is skipped.
  if (!centerline) {
    for (std::size_t i = 0; i + 1 < sections.size(); ++i) {
      if (same_plane(sections[i].frame, sections[i + 1].frame)) {
        error.set(kNeighboursCoplanar, {{"first", static_cast<std::uint64_t>(i + 1)},
                                        {"second", static_cast<std::uint64_t>(i + 2)}});
        return false;
      }
    }
  }
  // The loop above compares neighbours in the list only; a ring also joins the last section to the
  // first, and that pair is checked here.
  if (options.closed && sections.size() > 2 &&
      same_plane(sections.back().frame, sections.front().frame)) {
    error.set(kRingEndsCoplanar, {{"last", static_cast<std::uint64_t>(sections.size())}});
    return false;
  }
  if (has_start && point_on_region_plane(*options.start_point, sections.front().frame)) {
    error.set(kStartPointOnPlane);
    return false;
  }
  if (has_end && point_on_region_plane(*options.end_point, sections.back().frame)) {
    error.set(kEndPointOnPlane);
    return false;
  }
  return true;
}

// Every section's outer wire with its edges numbered by curve across all sections, lined up so
// that corresponding edges start near each other and, round a ring, run the same way.
bool prepare_loft_sections(const std::vector<Region>& regions, bool ring,
                           std::vector<PreparedSection>& sections, KernelError& error) {
  // Runs on across the sections, so that a number names one curve of the whole loft and not just a
  // curve within its own section.
  std::uint64_t next_curve = 0;
  std::vector<LoftSection> edges;
  for (const Region& region : regions) {
    RegionWires wires;
    if (!region_wires(region, wires, error)) return false;
    PreparedSection section{region.frame, wires.outer, {}};
    for (const TopoDS_Shape& edge : wires.edges) {
      section.edges.edges.push_back(TopoDS::Edge(edge));
      section.edges.first_origins.push_back(next_curve++);
    }
    // Skips the numbers of outer curves that got no edge, so the next section starts past all of
    // this one's curves. With 4 curves and 3 edges the edges take 0, 1 and 2, and the next section
    // begins at 4. The min keeps the unsigned subtraction from wrapping round when a wire has more
    // edges than the region has curves; nothing is skipped then.
    next_curve += region.outer.size() - std::min(region.outer.size(), wires.edges.size());
    edges.push_back(section.edges);
    sections.push_back(std::move(section));
  }
  // A ring is joined edge for edge as lined up here (see loft_run), so its loops must also run
  // the same way. An open loft never needs the loops' centres, so only a ring measures them.
  if (ring) {
    std::vector<gp_Dir> normals;
    std::vector<gp_Pnt> centres;
    for (const PreparedSection& section : sections) {
      // Measured along the wire's length, so the centre is that of the outline and not of the area
      // it encloses.
      GProp_GProps props;
      BRepGProp::LinearProperties(section.wire, props);
      centres.push_back(props.CentreOfMass());
      normals.push_back(to_dir(section.frame.normal));
    }
    orient_loft_sections(edges, normals, centres);
  }
  // Comes after the orienting, since reversing a loop changes which edges correspond. Both steps
  // work on the separate list `edges`; the loop below moves the result back into the sections.
  align_loft_section_starts(edges);
  for (std::size_t i = 0; i < sections.size(); ++i) {
    sections[i].edges = std::move(edges[i]);
    const std::vector<TopoDS_Shape> in_order(sections[i].edges.edges.begin(),
                                             sections[i].edges.edges.end());
    // The wire still has the edge order region_wires gave it, and the builders are handed wires as
    // well as edge lists, so it is made again in the lined-up order. If that gives no wire, the
    // section keeps the one it had.
    const TopoDS_Wire rebuilt = make_wire_from_edges(in_order);
    if (!rebuilt.IsNull()) sections[i].wire = rebuilt;
  }
  return true;
}

// Lofts the sections into an open shell with a single ThruSections builder. The builder joins its
// sections in the order they are added, which is why the start point goes in before all wires and
// the end point after them.
Solid loft_sheet(const std::vector<PreparedSection>& sections, const LoftOptions& options,
                 KernelError& error) {
  BRepOffsetAPI_ThruSections builder(Standard_False,
                                     options.transition == LoftTransition::ruled, 1e-6);
  if (options.start_point) {
    builder.AddVertex(BRepBuilderAPI_MakeVertex(to_pnt(*options.start_point)).Vertex());
  }
  // By default the builder rearranges the wires to match them to each other. For a ring whose
  // sections already match edge for edge that is turned off, so the pairing made in
  // prepare_loft_sections stands.
  if (options.closed && sections_match_edge_for_edge(sections, 0, sections.size() - 1)) {
    builder.CheckCompatibility(Standard_False);
  }
  for (const PreparedSection& section : sections) builder.AddWire(section.wire);
  // Adding the first wire a second time makes the surface return to where it began: sections 1, 2
  // and 3 go in as 1, 2, 3, 1.
  if (options.closed) builder.AddWire(sections.front().wire);
  if (options.end_point) {
    builder.AddVertex(BRepBuilderAPI_MakeVertex(to_pnt(*options.end_point)).Vertex());
  }
  run_bounded("the loft", [&](const Message_ProgressRange& range) { builder.Build(range); });
  if (builder.IsDone() && !builder.Shape().IsNull()) {
    if (!BRepCheck_Analyzer(builder.Shape(), Standard_True, Standard_False).IsValid()) {
      error.set(kSurfaceInvalid);
      return {};
    }
    return wrap_shape(builder.Shape());
  }
  // Looks for a reason to give with the refusal: only a mix of closed and open wires is named as
  // `not_closed`; sections all of one sort get the plain sentence.
  bool some_closed = false;
  bool some_open = false;
  for (const PreparedSection& section : sections) {
    (BRep_Tool::IsClosed(section.wire) ? some_closed : some_open) = true;
  }
  error.set(kSurfaceNotLofted,
            {{"status", std::string(some_closed && some_open ? "not_closed" : "other")}});
  return {};
}

// Turns what a builder left in `build` into the finished Solid. The shape must have faces, a
// positive volume and pass the topology check before anything is wrapped, so a refusal here leaves
// `history` untouched.
Solid finish_solid_loft(LoftBuild& build, KernelError& error, NamingHistory* history) {
  std::vector<TopoDS_Face> faces = explored_faces(build.shape);
  if (faces.empty()) {
    error.set(kNoSurface);
    return {};
  }
  if (!has_positive_volume(build.shape) ||
      !BRepCheck_Analyzer(build.shape, Standard_True, Standard_False).IsValid()) {
    error.kind = KernelError::Kind::result_invalid;
    error.set(kNoMaterial);
    return {};
  }
  // One key per face, in the same order as `faces`, telling the caps in `build.caps` from the
  // rest. The keys are worked out first because the face list is moved away in the wrapping call.
  std::vector<FaceKey> keys;
  keys.reserve(faces.size());
  for (const TopoDS_Face& face : faces) keys.push_back(cap_face_key(face, build.caps));
  FaceRoles roles;
  Solid solid = wrap_faces_by_key(build.shape, std::move(faces), keys, kSweepCapLabels, &roles);
  keep_shape_valid(solid.shape);  // checked above
  if (history != nullptr) {
    // Filled locally and handed over only when all three steps are done, so an Open CASCADE
    // failure in one of them leaves the caller's history as it was.
    NamingHistory built;
    apply_tracked_shapes(build.tracked, solid, built);
    inherit_side_edge_origins(solid, roles, built);
    capture_sweep_side_history(solid, roles, built);
    *history = std::move(built);
  }
  return solid;
}

// The common path of all the entries. A null centerline means the sections are joined directly,
// and a null rail means no guide. The sheet branch reads neither wire; the entry that asks for a
// sheet passes both empty.
Solid make_loft_impl(const std::vector<Region>& regions, const TopoDS_Wire& centerline,
                     const TopoDS_Wire& rail, const LoftOptions& options, bool sheet,
                     KernelError& error, NamingHistory* history) {
  if (!loft_arguments_usable(regions, options, !centerline.IsNull(), error)) return {};
  return run_guarded(
      [&]() -> Solid {
        std::vector<PreparedSection> sections;
        const bool ring = options.closed && centerline.IsNull();
        if (!prepare_loft_sections(regions, ring, sections, error)) return {};
        if (sheet) return loft_sheet(sections, options, error);
        LoftBuild build;
        bool built = false;
        if (centerline.IsNull()) {
          built = loft_in_runs(sections, options, {}, build, error);
        } else {
          // A cornered path made of straight pieces, without a rail, goes to loft_along_polyline.
          // Every other path goes to loft_along_pipe, which takes the rail and is told whether
          // there are corners. So an L of two lines takes the first way, the same L with a rail
          // takes the second with the flag true, and a single arc takes the second with it false.
          const WireCorners corners = wire_corners(centerline);
          if (!corners.corners.empty() && corners.straight && rail.IsNull()) {
            built = loft_along_polyline(sections, centerline, build, error);
          } else {
            built = loft_along_pipe(sections, centerline, rail, !corners.corners.empty(), build,
                                    error);
          }
        }
        if (!built) return {};
        return finish_solid_loft(build, error, history);
      },
      [&](const Standard_Failure& failure) -> Solid {
        error.set(kLoftRefused, {{"because", failure_reason(failure)}});
        return {};
      });
}

// Joining a chain reads outside geometry that Open CASCADE may still refuse; that refusal is the
// loft's.
template <class Join>
bool join_loft_chains(Join&& join, KernelError& error) {
  return run_guarded(
      [&]() {
        join();
        return !error.reports_failure();
      },
      [&](const Standard_Failure& failure) {
        error.set(kLoftRefused, {{"because", failure_reason(failure)}});
        return false;
      });
}

}  // namespace

Solid make_loft(const std::vector<kelvo::SketchRegion>& sections, const LoftOptions& options,
                KernelError& error, NamingHistory* history) {
  return make_loft_impl(sections, {}, {}, options, false, error, history);
}

Solid make_loft_surface(const std::vector<kelvo::SketchRegion>& sections,
                        const LoftOptions& options, KernelError& error) {
  return make_loft_impl(sections, {}, {}, options, true, error, nullptr);
}

// The chains are joined before the sections are checked, so a centerline that cannot be joined is
// reported ahead of any fault in the sections.
Solid make_loft_along_curves(const std::vector<kelvo::SketchRegion>& sections,
                             const LoftOptions& options, const PlaneFrame& centerline_frame,
                             const std::vector<Curve2d>& centerline, const CurveChain& rail,
                             KernelError& error, NamingHistory* history) {
  TopoDS_Wire path;
  TopoDS_Wire guide;
  const bool joined = join_loft_chains(
      [&]() {
        path = chain_curves_to_wire(centerline_frame, centerline, "centerline", "loft", error);
        // Stopping here keeps the centerline's own refusal from being overwritten by one about the
        // rail. With no rail curves `guide` stays null, which make_loft_impl reads as no rail.
        if (error.reports_failure() || rail.curves.empty()) return;
        guide = chain_curves_to_wire(rail, "guide_rail", "loft", error);
      },
      error);
  if (!joined) return {};
  return make_loft_impl(sections, path, guide, options, false, error, history);
}

// Works as make_loft_along_curves does, except that both chains are picked from the edges of
// `body` by index; the body itself takes no further part once the wires are joined.
Solid make_loft_along_edges(const std::vector<kelvo::SketchRegion>& sections,
                            const LoftOptions& options, const Shape& body,
                            const std::vector<std::uint64_t>& centerline,
                            const std::vector<std::uint64_t>& rail, KernelError& error,
                            NamingHistory* history) {
  TopoDS_Wire path;
  TopoDS_Wire guide;
  const bool joined = join_loft_chains(
      [&]() {
        path = chain_edges_to_wire(body, centerline, "centerline", "loft", error);
        if (error.reports_failure() || rail.empty()) return;
        guide = chain_edges_to_wire(body, rail, "guide_rail", "loft", error);
      },
      error);
  if (!joined) return {};
  return make_loft_impl(sections, path, guide, options, false, error, history);
}

}  // namespace kelvo::kernel
