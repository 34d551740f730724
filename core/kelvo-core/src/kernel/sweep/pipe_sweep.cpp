/*
 * Sweeps a profile along a path into a sheet or a solid and can record which profile edges the
 * swept faces and edges came from. The orientation mode and all sections are given to the pipe
 * before it is built, and its shape and history are read only once it reports success. Without
 * stations the profile is added once; with them a turned copy is added at each station, so the
 * twist grows along the path. An open sweep is closed by the pipe itself, while a closed one is
 * assembled from its shells.
 */
#include "sweep/pipe_sweep.hpp"

#include <BRepBuilderAPI_MakeSolid.hxx>
#include <BRepLib.hxx>
#include <BRepOffsetAPI_MakePipeShell.hxx>
#include <BRep_Tool.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS_Solid.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Vertex.hxx>

#include "sweep/sweep_support.hpp"
#include "shape/stop_progress.hpp"

namespace kelvo::kernel {

namespace {

constexpr MessageTemplate kProfileNotRolled{"kernel.not_roll_profile_twist",
                                            "The geometry kernel could not roll that profile to twist it"};
constexpr MessageTemplate kPipeNotBuilt{
    "kernel.not_sweep_profile_along_path_path",
    "The geometry kernel could not sweep that profile along that path. A path that turns more "
    "tightly than the profile is wide folds the swept body through itself."};
constexpr MessageTemplate kRingNotClosed{
    "kernel.profile_swept_round_closed_path_not",
    "That profile swept round that closed path did not close into a solid. A path that turns more "
    "tightly than the profile is wide folds the swept body through itself."};
constexpr MessageTemplate kPipeNotEnclosed{"kernel.profile_swept_along_path_not_enclose",
                                           "That profile swept along that path did not enclose a solid"};

constexpr double kDegreesToRadians = 3.141592653589793 / 180.0;

constexpr double kStationOnPathVertex = 1e-7;

// Open CASCADE places a section at a location vertex only when that vertex is one of the path's
// own: a new vertex at the very same point raises an out-of-range failure. A station on a vertex
// of the path is placed there; any other is placed where Open CASCADE finds the section meets
// the path, which is the station itself since the section was carried there.
void add_at_station(BRepOffsetAPI_MakePipeShell& pipe, const TopoDS_Wire& path,
                    const TopoDS_Shape& profile, const TopoDS_Vertex& station) {
  const gp_Pnt point = BRep_Tool::Pnt(station);
  for (TopExp_Explorer vertices(path, TopAbs_VERTEX); vertices.More(); vertices.Next()) {
    const TopoDS_Vertex& vertex = TopoDS::Vertex(vertices.Current());
    if (BRep_Tool::Pnt(vertex).Distance(point) <= kStationOnPathVertex) {
      // The two flags turn off contact and correction, so Open CASCADE neither moves the section
      // to touch the path nor rotates it square to the path. The section has already been carried
      // into place.
      pipe.Add(profile, vertex, Standard_False, Standard_False);
      return;
    }
  }
  pipe.Add(profile, Standard_False, Standard_False);
}

// When there are stations the profile must be a wire, since the cast below throws on any other
// shape type.
bool add_profiles(BRepOffsetAPI_MakePipeShell& pipe, const PipeSweepInputs& inputs,
                  KernelError& error) {
  if (inputs.stations.empty()) {
    pipe.Add(inputs.profile, Standard_False, Standard_False);
    return true;
  }
  // The first station is at fraction 0, where both motion and turn are nil, so the profile goes in
  // as given.
  add_at_station(pipe, inputs.path, inputs.profile, inputs.stations.front().vertex);
  const TopoDS_Wire profile = TopoDS::Wire(inputs.profile);
  for (std::size_t i = 1; i < inputs.stations.size(); ++i) {
    const PathStation& station = inputs.stations[i];
    gp_Trsf turn;
    // The twist is in degrees and grows linearly with path length: a twist of 90 at fraction 0.5
    // turns the section by 45 degrees, about 0.785 radians.
    turn.SetRotation(inputs.twist_axis, station.fraction * inputs.twist * kDegreesToRadians);
    gp_Trsf twisted = station.motion;
    // The product applies the turn first, while the section is still at the path's start where the
    // axis lies, and then the station's motion. In the opposite order the section would swing
    // about the start axis after leaving it.
    twisted.Multiply(turn);
    TopoDS_Wire rolled;
    if (!roll_profile(profile, station.motion, twisted, rolled)) {
      error.set(kProfileNotRolled);
      return false;
    }
    add_at_station(pipe, inputs.path, rolled, station.vertex);
  }
  return true;
}

bool close_pipe(BRepOffsetAPI_MakePipeShell& pipe, bool closed, TopoDS_Shape& shape,
                KernelError& error) {
  if (!closed) {
    if (!pipe.MakeSolid()) {
      error.set(kPipeNotEnclosed);
      return false;
    }
    shape = pipe.Shape();
    return true;
  }
  // A closed path leaves no open ends to cap, so the solid is made directly from the pipe's
  // shells.
  BRepBuilderAPI_MakeSolid solid;
  bool any_shell = false;
  for (TopExp_Explorer shells(pipe.Shape(), TopAbs_SHELL); shells.More(); shells.Next()) {
    solid.Add(TopoDS::Shell(shells.Current()));
    any_shell = true;
  }
  if (any_shell) solid.Build();
  if (!any_shell || !solid.IsDone()) {
    error.set(kRingNotClosed);
    return false;
  }
  TopoDS_Solid ring = solid.Solid();
  // The shell may face either way; this orients it so that the solid encloses a finite volume.
  BRepLib::OrientClosedSolid(ring);
  shape = ring;
  return true;
}

// Swept faces are traced from the profile's edges and swept edges from its vertices. A vertex
// shared by edges with origins 3 and 4 collects both, so the edge it sweeps lists 3 and 4. Edges
// and origins are paired by index, and entries beyond the shorter list are ignored.
void record_pipe_history(BRepOffsetAPI_MakePipeShell& pipe, const PipeSweepInputs& inputs,
                         TrackedShapes& history) {
  const std::size_t count = std::min(inputs.profile_edges.size(), inputs.edge_origins.size());
  std::vector<TrackedShape> vertices;
  TrackedShapeIndex vertex_index(vertices), faces(history.faces), edges(history.edges);
  for (std::size_t i = 0; i < count; ++i) {
    const TopoDS_Shape& edge = inputs.profile_edges[i];
    const std::uint64_t origin = inputs.edge_origins[i];
    for (const TopoDS_Shape& face : pipe.Generated(edge)) {
      if (face.ShapeType() == TopAbs_FACE) {
        faces.find_or_add(face).origins.push_back(origin);
      }
    }
    TopoDS_Vertex first;
    TopoDS_Vertex last;
    TopExp::Vertices(TopoDS::Edge(edge), first, last);
    for (const TopoDS_Vertex& vertex : {first, last}) {
      if (vertex.IsNull()) continue;
      // Both vertices of one edge are visited in a row, so comparing with the last origin is
      // enough to catch the repeat.
      IndexList& origins = vertex_index.find_or_add(vertex).origins;
      // An edge closed on one vertex touches it once.
      if (origins.empty() || origins.back() != origin) origins.push_back(origin);
    }
  }
  for (const TrackedShape& vertex : vertices) {
    for (const TopoDS_Shape& edge : pipe.Generated(vertex.shape)) {
      if (edge.ShapeType() != TopAbs_EDGE) continue;
      IndexList& origins = edges.find_or_add(edge).origins;
      origins.insert(origins.end(), vertex.origins.begin(), vertex.origins.end());
    }
  }
}

}  // namespace

bool sweep_pipe_shell(const PipeSweepInputs& inputs, PipeSweepOutput& output, KernelError& error) {
  BRepOffsetAPI_MakePipeShell pipe(inputs.path);
  pipe.SetTransitionMode(BRepBuilderAPI_RightCorner);
  // A rail takes precedence over the orientation mode and steers the section's rotation without
  // having to touch it.
  if (!inputs.rail.IsNull()) {
    pipe.SetMode(inputs.rail, Standard_False, BRepFill_NoContact);
  } else if (inputs.mode == kFixedOrientation) {
    pipe.SetMode(inputs.fixed_frame);
  } else {
    // False selects the corrected Frenet frame, the same kind that path_stations follows outside
    // the fixed mode.
    pipe.SetMode(Standard_False);
  }
  if (!add_profiles(pipe, inputs, error)) return false;
  run_bounded("the sweep", [&](const Message_ProgressRange& range) { pipe.Build(range); });
  if (!pipe.IsDone()) {
    error.set(kPipeNotBuilt);
    return false;
  }
  // A sheet is returned as built, with no closing and no history recorded.
  if (inputs.keep_sheet) {
    output.shape = pipe.Shape();
    return true;
  }
  if (!close_pipe(pipe, inputs.closed, output.shape, error)) return false;
  if (inputs.record_history) record_pipe_history(pipe, inputs, output.history);
  return true;
}

}  // namespace kelvo::kernel
