#pragma once
// What the face builders of a polyhedron share: the refusal a face builder leaves, the numbering
// of faces in messages, the rims that round and sphere faces leave for the flat faces built after
// them, and the sampling of a face's inside.
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>
#include <gp_Pnt.hxx>
#include <gp_Pnt2d.hxx>
#include <gp_Vec.hxx>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "kelvo/message_template.hpp"
#include "kernel/kernel_error.hpp"
#include "kernel/polyhedron.hpp"

namespace kelvo::kernel {

// A closed circular or elliptic edge of a built round or sphere face: its centre, its (major)
// radius and the point of its one vertex. A flat face whose loop is that whole circle starts it
// there, so that sewing finds the two rims' vertices at one point.
struct Seam {
  gp_Pnt centre;
  double radius = 0.0;
  gp_Pnt point;
};

// A face builder's refusal; empty means the face was built. The key and template are views of
// program constants.
struct FaceFailure {
  std::string_view key;
  std::string_view message_template;
  MessageArguments arguments;

  bool failed() const { return !key.empty(); }
  void set(const MessageTemplate& constant, MessageArguments message_arguments = {}) {
    key = constant.id;
    message_template = constant.text;
    arguments = std::move(message_arguments);
  }
};

// A sweep of at least this is a full turn.
inline constexpr double kFullTurn = 2.0 * M_PI;

// Refusals more than one face builder gives.
inline constexpr MessageTemplate kRoundNoExtent{
    "kernel.polyhedron_face_round_no_extent",
    "Face {face} of {faces} is a round face with no extent"};
inline constexpr MessageTemplate kConeRunsToPoint{
    "kernel.polyhedron_face_cone_runs_to_point",
    "Face {face} of {faces} is a cone that runs to its point"};
inline constexpr MessageTemplate kRoundNotCut{
    "kernel_slanted_round.not_cut",
    "Face {face} of {faces} could not be cut from its cylinder by the flat faces at its ends"};
inline constexpr MessageTemplate kCrossingNotFused{
    "kernel_crossing_round.not_fused",
    "Face {face} of {faces} could not be cut from the round faces it meets along a curve"};
inline constexpr MessageTemplate kFaceNotCutFromSphere{
    "kernel.polyhedron_face_not_cut_from_sphere",
    "Face {face} of {faces} could not be cut from its sphere"};

// `face` and `faces` of face number `face` (from 1) out of `total`.
MessageArguments face_args(std::uint64_t total, std::uint64_t face);
// The failure's arguments with `face` and `faces` merged in, replacing any already there.
void name_failed_face(FaceFailure& failure, std::uint64_t total, std::uint64_t face);

// The point of the first seam whose centre lies within 1e-7 of the edge's and whose radius
// differs from the edge's by at most 1e-7; else the corner.
gp_Pnt find_seam_point(const std::vector<Seam>& seams, const LoopEdge& edge, const gp_Pnt& corner);

// Appends a Seam for every edge of the face that is neither degenerate nor a seam of the face,
// starts and ends at one vertex and is a circle, or, with `ellipses`, an ellipse.
void append_closed_rims(const TopoDS_Face& face, bool ellipses, std::vector<Seam>& seams);

// Walks the centres of a 17 x 17 grid over the face's parameter bounds (u outer, v inner) and
// hands those inside the face to `accept` until it answers true; whether one did.
bool find_inside_sample(const TopoDS_Face& face,
                        const std::function<bool(const gp_Pnt2d&)>& accept);

// The booleans and the unification every cut of a round or sphere face runs: false when the
// boolean is not done or reports an error.
bool common_of(const TopoDS_Shape& argument, const TopoDS_Shape& tool, TopoDS_Shape& result);
bool cut_of(const TopoDS_Shape& argument, const TopoDS_Shape& tool, TopoDS_Shape& result);
bool fuse_of(const TopoDS_Shape& argument, const TopoDS_Shape& tool, TopoDS_Shape& result);
// Faces and edges that share a surface or curve merged, B-splines left as they are.
TopoDS_Shape unified(const TopoDS_Shape& shape);

// The surface normal at the parameters (the cross product of the first derivatives, not unit),
// and the surface point there.
gp_Vec surface_normal_at(const TopoDS_Face& face, const gp_Pnt2d& uv, gp_Pnt& point);

}  // namespace kelvo::kernel
