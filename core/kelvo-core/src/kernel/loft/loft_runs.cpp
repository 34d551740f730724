/*
 * Builds loft bodies either by lofting runs of sections and fusing them, or by sweeping the
 * sections along a centerline. loft_in_runs cuts an open list of sections where its direction
 * turns and at the splits it is given, has loft_run build each run, and fuses that to the body so
 * far. Neighbouring runs share their boundary section, so the last cap of one meets the first cap
 * of the next. The history of tracked shapes is carried through each fuse along with the body.
 * loft_along_pipe works in one sweep and describes its ends by planes instead of cap shapes.
 */
#include "loft/loft_runs.hpp"

#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepGProp.hxx>
#include <BRepOffsetAPI_MakePipeShell.hxx>
#include <BRepOffsetAPI_ThruSections.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>

#include <algorithm>

#include "loft/loft_support.hpp"
#include "shape/occt_values.hpp"
#include "shape/shape_checks.hpp"
#include "shape/stop_progress.hpp"

namespace kelvo::kernel {

namespace {

// The status argument picks the clause to show, so the strings returned by thru_sections_status
// must be spelled like the branches here.
constexpr MessageTemplate kRunNotLofted{
    "kernel.not_loft_solid_through_sections",
    "The geometry kernel could not loft a solid through those sections{status, select, not_closed "
    "{ — those sections are not all closed} inconsistent { — those sections cannot be matched up "
    "to each other} punctual { — a punctual section may only be the first or the last} no_curve { "
    "— one section has a curve with no geometry on it} other {}}"};
constexpr MessageTemplate kRunsNotJoined{
    "kernel.not_join_two_directions_loft_turns",
    "The geometry kernel could not join the two directions this loft turns through at section "
    "{section}"};
constexpr MessageTemplate kPipeLoftFailed{
    "kernel.not_loft_sections_along_centerline",
    "The geometry kernel could not loft those sections along that centerline. A centerline that "
    "turns more tightly than a section is wide folds the body through itself."};
constexpr MessageTemplate kPipeLoftWithRailFailed{
    "kernel.not_loft_sections_along_centerline_guide_rail",
    "The geometry kernel could not loft those sections along that centerline with that guide rail. "
    "A centerline that turns more tightly than a section is wide folds the body through itself, "
    "and a guide rail that does not reach the whole length of the centerline leaves the far end "
    "with nothing to follow."};
constexpr MessageTemplate kPipeLoftEmpty{
    "kernel.loft_along_centerline_came_back_nothing",
    "That loft along that centerline came back with nothing on it"};
constexpr MessageTemplate kPipeLoftOpen{
    "kernel.loft_along_centerline_not_close_solid",
    "That loft along that centerline did not close into a solid — its two end sections could not "
    "be capped"};
constexpr MessageTemplate kPipeLoftBadCorner{
    "kernel.loft_not_joined_where_centerline_turns",
    "That loft could not be joined where the centerline turns a corner — where a centerline has "
    "both a curve and a corner in it, the section can change shape only between corners that "
    "straight runs meet at. Draw the corner as a tangent arc, or straighten the curved run"};

// Smallest step along a section's normal that counts as moving to one side of it.
constexpr double kStraightThrough = 1e-6;

// Signed: positive when to lies on the side the normal points to, negative on the other. It is a
// true distance only for a normal of unit length.
double step_along_normal(const Vec3& from, const Vec3& to, const Vec3& normal) {
  return (to[0] - from[0]) * normal[0] + (to[1] - from[1]) * normal[1] +
         (to[2] - from[2]) * normal[2];
}

// Centre of the wire weighted by edge length, not the centre of the area it encloses.
Vec3 wire_centroid(const TopoDS_Wire& wire) {
  GProp_GProps props;
  BRepGProp::LinearProperties(wire, props);
  return to_vec3(props.CentreOfMass());
}

// Open CASCADE 7.6 reports no reason when ThruSections fails; these are the ones it can be told.
const char* thru_sections_status(const std::vector<PreparedSection>& sections, std::size_t first,
                                 std::size_t last) {
  // The range includes last. An edge with no 3D curve ends the search at once, so it takes
  // precedence over a mix of open and closed wires.
  bool some_closed = false;
  bool some_open = false;
  for (std::size_t i = first; i <= last; ++i) {
    (BRep_Tool::IsClosed(sections[i].wire) ? some_closed : some_open) = true;
    for (TopExp_Explorer walk(sections[i].wire, TopAbs_EDGE); walk.More(); walk.Next()) {
      double from = 0.0;
      double to = 0.0;
      if (BRep_Tool::Curve(TopoDS::Edge(walk.Current()), from, to).IsNull()) return "no_curve";
    }
  }
  // Only a mix is reported as not_closed; sections that are all open give "other".
  return some_closed && some_open ? "not_closed" : "other";
}

void add_cap_origins(std::vector<TrackedShape>& faces, const TopoDS_Shape& cap,
                     const IndexList& origins) {
  // A run may have no cap shape at this end, and then there is no face to credit.
  if (cap.IsNull()) return;
  IndexList& list = TrackedShapeIndex(faces).find_or_add(cap).origins;
  list.insert(list.end(), origins.begin(), origins.end());
}

}  // namespace

// Finds the inner sections where the loft does not pass straight through the section plane. The
// first and last section are never returned, since they have a neighbour on one side only.
std::vector<std::size_t> find_turning_sections(const std::vector<PlaneFrame>& frames,
                                               const std::vector<Vec3>& centroids) {
  std::vector<std::size_t> turning;
  const std::size_t count = std::min(frames.size(), centroids.size());
  for (std::size_t a = 1; a + 1 < count; ++a) {
    // Both steps are measured along the normal of section a. With centroids at z = 0, 5, 2 and the
    // normal along z, d is 5 and e is -3, so the section turns. At z = 0, 5, 9 they are 5 and 4,
    // and it does not.
    const double d = step_along_normal(centroids[a - 1], centroids[a], frames[a].normal);
    const double e = step_along_normal(centroids[a], centroids[a + 1], frames[a].normal);
    // Two negative steps also count as straight, so it does not matter which way the normal
    // points. A step of about zero, where the centroid stays in the section plane, counts as a
    // turn.
    const bool straight = (d > kStraightThrough && e > kStraightThrough) ||
                          (d < -kStraightThrough && e < -kStraightThrough);
    if (!straight) turning.push_back(a);
  }
  return turning;
}

// Compares edge counts only, each against the first section; it does not look at where the loops
// start. A range of one section matches.
bool sections_match_edge_for_edge(const std::vector<PreparedSection>& sections, std::size_t first,
                                  std::size_t last) {
  for (std::size_t i = first + 1; i <= last && i < sections.size(); ++i) {
    if (sections[i].edges.edges.size() != sections[first].edges.edges.size()) return false;
  }
  return true;
}

// Lofts sections first to last, both included, into one solid. The run is written only after the
// build succeeds, so a false return leaves it unchanged.
bool loft_run(const std::vector<PreparedSection>& sections, std::size_t first, std::size_t last,
              bool ruled, bool closed, const std::optional<Vec3>& start_point,
              const std::optional<Vec3>& end_point, LoftBuild& run, KernelError& error) {
  BRepOffsetAPI_ThruSections builder(Standard_True, ruled ? Standard_True : Standard_False, 1e-6);
  // Open CASCADE's own matching of the wires re-chooses each loop's start and sense, and round a
  // ring it twists the skin (a square ring came out a sixth of its volume, or turned inside out).
  // Loops already lined up edge for edge, as prepare_loft_sections leaves a ring, need none.
  if (closed && sections_match_edge_for_edge(sections, first, last)) builder.CheckCompatibility(Standard_False);
  // ThruSections joins its inputs in the order they are added, so the start point goes in before
  // the wires and the end point after them. A closed loft repeats its first wire to lead the skin
  // back to where it began.
  if (start_point) builder.AddVertex(BRepBuilderAPI_MakeVertex(to_pnt(*start_point)).Vertex());
  for (std::size_t i = first; i <= last; ++i) builder.AddWire(sections[i].wire);
  if (closed) builder.AddWire(sections[first].wire);
  if (end_point) builder.AddVertex(BRepBuilderAPI_MakeVertex(to_pnt(*end_point)).Vertex());
  run_bounded("the loft", [&](const Message_ProgressRange& range) { builder.Build(range); });
  if (!builder.IsDone() || builder.Shape().IsNull()) {
    error.set(kRunNotLofted, {{"status", std::string(thru_sections_status(sections, first, last))}});
    return false;
  }
  run.caps.first_cap = builder.FirstShape();
  run.caps.last_cap = builder.LastShape();
  run.shape = builder.Shape();
  std::vector<LoftSection> edges;
  // Lists each section once, even for a closed loft whose first wire was added twice.
  for (std::size_t i = first; i <= last; ++i) edges.push_back(sections[i].edges);
  capture_loft_history(builder, edges, run.tracked);
  return true;
}

// After a failure in a later run, build already holds the runs joined so far, so its contents
// count only when true is returned.
bool loft_in_runs(const std::vector<PreparedSection>& sections, const LoftOptions& options,
                  const std::vector<std::size_t>& extra_splits, LoftBuild& build,
                  KernelError& error) {
  const std::size_t count = sections.size();
  std::vector<std::size_t> splits;
  // A closed loft is made as one run: turns are not looked for and extra_splits is ignored.
  if (!options.closed) {
    std::vector<PlaneFrame> frames;
    std::vector<Vec3> centroids;
    for (const PreparedSection& section : sections) {
      frames.push_back(section.frame);
      centroids.push_back(wire_centroid(section.wire));
    }
    splits = find_turning_sections(frames, centroids);
    for (const std::size_t split : extra_splits) {
      // Keeps only inner sections, since a split at either end would make a run of one section.
      // With five sections, 1 to 3 pass, while 0 and 4 are dropped.
      if (split >= 1 && split + 2 <= count) splits.push_back(split);
    }
    std::sort(splits.begin(), splits.end());
    // A section can be both a turn and a given split. Left in twice, it would make a run that
    // starts and ends at the same section; unique needs the sort to find such repeats.
    splits.erase(std::unique(splits.begin(), splits.end()), splits.end());
  }
  // Runs lie between neighbouring bounds. With five sections and a split at 2, the bounds are 0,
  // 2, 4 and the runs are 0 to 2 and 2 to 4. A single section gives 0, 0, one run that is both
  // first and last.
  std::vector<std::size_t> bounds{0};
  bounds.insert(bounds.end(), splits.begin(), splits.end());
  bounds.push_back(count == 0 ? 0 : count - 1);
  const bool ruled = options.transition == LoftTransition::ruled;
  for (std::size_t r = 0; r + 1 < bounds.size(); ++r) {
    const bool first_run = r == 0;
    const bool last_run = r + 2 == bounds.size();
    LoftBuild run;
    if (!loft_run(sections, bounds[r], bounds[r + 1], ruled, options.closed,
                  first_run ? options.start_point : std::nullopt,
                  last_run ? options.end_point : std::nullopt, run, error)) {
      return false;
    }
    if (first_run) {
      build = std::move(run);
      continue;
    }
    // Credits the two meeting caps with the shared section's curves. This has to come before the
    // fuse, so that the origins are already there when the history is carried through it.
    const IndexList& shared = sections[bounds[r]].edges.first_origins;
    add_cap_origins(build.tracked.faces, build.caps.last_cap, shared);
    add_cap_origins(run.tracked.faces, run.caps.first_cap, shared);
    BRepAlgoAPI_Fuse fuse;
    if (!run_common(fuse, build.shape, run.shape) || fuse.Shape().IsNull()) {
      error.set(kRunsNotJoined, {{"section", static_cast<std::uint64_t>(bounds[r] + 1)}});
      return false;
    }
    carry_history_through_builder(build.tracked, fuse);
    carry_history_through_builder(run.tracked, fuse);
    append_tracked(build.tracked, std::move(run.tracked));
    build.caps.first_cap = modified_or_same(build.caps.first_cap, fuse);
    // The new run's far cap becomes the body's last cap, where the next run will join. The first
    // cap still belongs to the first run, but the fuse may have replaced its face.
    build.caps.last_cap = modified_or_same(run.caps.last_cap, fuse);
    build.shape = fuse.Shape();
  }
  return true;
}

// Needs at least one section, because the end planes are read from the front and back of the list.
bool loft_along_pipe(const std::vector<PreparedSection>& sections, const TopoDS_Wire& centerline,
                     const TopoDS_Wire& rail, bool has_corners, LoftBuild& build,
                     KernelError& error) {
  BRepOffsetAPI_MakePipeShell pipe(centerline);
  // At a sharp corner of the centerline the swept pieces are extended until they meet, instead of
  // being joined by a rounded piece.
  pipe.SetTransitionMode(BRepBuilderAPI_RightCorner);
  // The rail acts as an auxiliary spine that guides how the section turns along the way. Without
  // one, the sweep keeps its default mode.
  if (!rail.IsNull()) pipe.SetMode(rail, Standard_False, BRepFill_NoContact);
  for (const PreparedSection& section : sections) {
    // Both flags are off, so a section is neither moved to touch the centerline nor rotated square
    // to it; it must already be in position.
    pipe.Add(section.wire, Standard_False, Standard_False);
  }
  run_bounded("the sweep", [&](const Message_ProgressRange& range) { pipe.Build(range); });
  if (!pipe.IsDone()) {
    error.set(rail.IsNull() ? kPipeLoftFailed : kPipeLoftWithRailFailed);
    return false;
  }
  if (pipe.Shape().IsNull()) {
    error.set(kPipeLoftEmpty);
    return false;
  }
  const gp_Pln start_plane(to_pnt(sections.front().frame.origin), to_dir(sections.front().frame.normal));
  const gp_Pln end_plane(to_pnt(sections.back().frame.origin), to_dir(sections.back().frame.normal));
  std::vector<LoftSection> edges;
  for (const PreparedSection& section : sections) edges.push_back(section.edges);
  capture_loft_history(pipe, edges, build.tracked);
  TopoDS_Shape result;
  // MakeSolid can close the sweep only if its ends can be capped. When it cannot, cap_pipe_ends
  // tries with the planes of the first and last section, and adds to the history captured just
  // above.
  if (pipe.MakeSolid()) {
    result = pipe.Shape();
  } else if (!cap_pipe_ends(pipe.Shape(), pipe.FirstShape(), pipe.LastShape(), start_plane,
                            end_plane, build.tracked, result)) {
    error.set(kPipeLoftOpen);
    return false;
  }
  if (result.IsNull()) {
    error.set(kPipeLoftEmpty);
    return false;
  }
  // The full validity check is made only for a centerline with corners, where a sweep can report
  // success and still return a body whose pieces do not join properly.
  if (has_corners && !BRepCheck_Analyzer(result, Standard_True, Standard_False).IsValid()) {
    error.set(kPipeLoftBadCorner);
    return false;
  }
  build.shape = result;
  // Marks the caps as given by the two planes, since no cap shapes are stored here.
  build.caps.by_plane = true;
  build.caps.start_plane = start_plane;
  build.caps.end_plane = end_plane;
  return true;
}

}  // namespace kelvo::kernel
