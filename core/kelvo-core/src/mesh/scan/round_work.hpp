#pragma once
// The working record of the cylinder or cone the round-face walk is fitting, and the steps that
// fill it in the order the walk runs them. Each step answers false when it ended the pass (status
// and reason set, through the give-up step or as tangled).
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "scan/scan_pass.hpp"

namespace kelvo::mesh::scan {

// How the round face ends, read from its neighbours (a cone is a face whose slope is not 0).
struct RoundShape {
  bool paired = false;  // it crosses, runs into or is run into by another round face
  bool cone_one_end_cut_along = false;
  bool ends_on_run = false;
  bool cone_slanted_point = false;
  bool cone_slanted_point_cut_along = false;
  bool cone_side_loop_to_point = false;
  bool cone_to_point = false;
  bool cone_end_and_slanted_cut_along = false;
  bool cylinder_gable_end = false;
  bool cylinder_two_ends_and_gable = false;
  bool two_ends_cut_along = false;
  bool round_neighbour_and_side_loop = false;
  bool cone_two_ends_cut_along = false;
};

struct RoundWork {
  RoundWork(ScanPass& pass, std::uint64_t k) : pass(pass), k(k), s(pass.aligned_rounds[k]) {}

  ScanPass& pass;
  std::uint64_t k;
  const RoundSurfaceFit& s;
  RoundNeighbourLists nb;  // `round` holds coaxial round neighbours only
  RoundShape shape;
  std::int64_t loop_count = 0;
  std::int64_t end_count = 0;
  std::vector<double> end_positions;
  std::vector<double> meet_positions;  // where it runs into round faces and spheres
  std::uint64_t largest_triangle = 0;
  std::vector<std::vector<std::uint32_t>> edge_loops;
  std::vector<std::vector<std::uint64_t>> loop_neighbours;  // the face across each loop edge
  RoundFace face;
  // The whole-face loop pass: ends as (face across, loop), loops matched to slanted runs, and the
  // flat faces met on loops along other round faces.
  std::vector<std::pair<std::uint64_t, std::size_t>> end_list;
  std::vector<std::size_t> gable_loops;
  std::map<std::size_t, std::vector<std::size_t>> gable_run_edges;
  std::vector<std::uint64_t> crossing_flats;

  std::uint64_t F() const { return pass.flat_face_count; }
  std::uint64_t R() const { return pass.round_face_count; }
  double tolerance() const { return pass.options.tolerance; }
  bool is_flat(std::uint64_t face) const { return face < pass.flat_face_count; }
  const Region& plane(std::uint64_t f) const { return pass.flat_plane(f); }
  double axial(const Point3& p) const { return dot3(sub3(p, s.axis_point), s.axis); }
  bool refuse(std::string_view id, std::string_view text) {
    pass.give_up_round_face(id, text);
    return false;
  }
};

inline constexpr MessageTemplate kGable{
    "mesh_planes_gable.not_fitted",
    "A round face's end runs along several flat faces in a way this conversion does not fit yet - each must meet it "
    "once, and each two neighbours must meet at a corner on it"};
inline constexpr MessageTemplate kGableValley{
    "mesh_planes_gable.valley",
    "A round face's end runs along flat faces that meet in a valley, which this conversion does not fit yet"};

// Its neighbours sorted again on the aligned axis, the run and end counts, and the shape cases.
bool read_round_shape(RoundWork& w);
// The axial positions that can end it, the first two being its ends.
bool find_round_ends(RoundWork& w);
// Its triangles measured, its boundary loops read, its record started and its ends listed.
bool start_round_record(RoundWork& w);
// A face that goes all the way round its axis: its loops sorted into ends, its round neighbours
// checked and the curves where flat faces meet it recorded.
bool fit_whole_round_face(RoundWork& w);
// A slanted flat face f at one end: the curve where it cuts the round face, whole when the curve
// alone closes f's loop, and its end. False (given up) when it cuts no curve.
bool record_slanted_end(RoundWork& w, std::uint64_t f, bool whole);
// The ends that finish a round face's record, in the order the walk tries them:
// a flat face cutting it lengthwise from one end plane to the other, at a slant;
bool fit_through_cut(RoundWork& w);
// a cylinder closed by flat faces alone, meeting across it like the faces of a lens;
bool fit_lens(RoundWork& w);
// ends that step down from one flat level to another along straight risers;
bool fit_stepped_ends(RoundWork& w);
// and, after the loops of a face that goes all the way round, its ends along slanted runs: a groove
// between two square ends, or a ridge, a valley or a mixed end.
bool fit_gable_loops(RoundWork& w);
// Its ends turned into cap planes and notches, its crossings listed, and the record stored.
bool complete_round_record(RoundWork& w);
// An end along flat faces: each face's plane where it meets the axis, and the axial positions the
// end reaches.
RoundEnd end_along(const RoundWork& w, const std::vector<std::uint64_t>& faces, double from, double to, bool valley);

// The axial positions of the end planes of side loop `loop`, in its order; the one farthest from x
// (x when none is farther); their mean (0 when there is none); and whether flat face f belongs to a
// side loop.
std::vector<double> side_loop_end_positions(const RoundWork& w, std::size_t loop);
double farthest_end_position(const RoundWork& w, std::size_t loop, double x);
double mean_end_position(const RoundWork& w, std::size_t loop);
bool in_side_loops(const RoundWork& w, std::uint64_t f);

// Whether every face across a loop is a cross hole running into round face r.
bool loop_on_cross_holes(const ScanPass& pass, std::uint64_t r, const std::vector<std::uint64_t>& across);

}  // namespace kelvo::mesh::scan
