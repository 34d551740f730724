#pragma once
// Round faces that do not go all the way round their axis, and cones cut along their length. A
// flat face running along a cylinder or cone (a side plane) either touches it along a straight
// line or cuts into it. On a cylinder, and on a cone through its point, the cut is a straight line
// too: the face is bounded by two ends and two straight sides. On a cone a flat face parallel to
// the axis cuts a hyperbola instead: it either notches one end only (the cone still goes all the
// way round at the other), or runs the whole length between the two ends.
//
// The steps, in the order the walk runs them for a cylinder or cone with side planes:
//   read_lengthwise_cuts        a cone's ends for the cut shapes it builds, and which cuts notch
//                               one end only; every other lengthwise cut refused
//   fit_straight_sided_round    one of the three branches below, then the common record step
//     gable ends                the boundary polygon, its ends matched with the slanted runs and
//                               the side angles; then the corners of both ends, the span and each
//                               end's curves and reach
//     cut across one end        the loops, the corners of the cuts, the span, the end and the cut
//                               curves and the caps of a cone every cut notches at one end only
//     four sides                the loop read as end, side, end, side; then for a cone between two
//                               ends its corners, span, notches, curves and caps, or for every
//                               other face its corners on the straight lines, span and end curves
#include <array>
#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "scan/round_work.hpp"

namespace kelvo::mesh::scan {

// One end of a cone cut along its length: its axial position and the face there, a flat face
// number, or the round face number of a coaxial round neighbour.
struct CutEnd {
  double position = 0.0;
  std::uint64_t face = 0;
};

// What reading a cone's lengthwise cuts leaves for the straight-side steps. For a cylinder, and a
// cone without lengthwise cuts, everything stays empty and clear.
struct LengthwiseCuts {
  std::vector<CutEnd> cut_ends;
  std::vector<std::uint64_t> wide_end_cuts;  // side planes that cut the cone across its wider end only
  bool end_from_slanted_plane = false;       // the second end is the single slanted plane
  bool end_from_gable_run = false;           // the second end is the slanted run
  bool cuts_across_one_end = false;          // every side plane cuts across one end only
  bool run_is_valley = false;                // the faces of the slanted run meet in a valley
  bool slanted_end_is_run = false;           // the cone had a slanted end, and a slanted run
  bool narrow_slanted = false;               // its slanted end is narrower than its plain end
};

// A flat face against the axis of `s`: the unit direction square to the axis towards which it lies
// (its normal made square to the axis) and its distance along it from the axis point; for a face
// along the axis, its distance from the axis. Not `ok` when the face is square to the axis.
struct AxisOffset {
  bool ok = false;
  Vec3 dir;
  double dist = 0.0;

  // The direction from the axis towards the plane, and how far it lies.
  Vec3 towards() const { return dist >= 0.0 ? dir : scale3(dir, -1.0); }
  double reach() const { return dist >= 0.0 ? dist : -dist; }
};
AxisOffset plane_offset_from_axis(const RoundSurfaceFit& s, const Region& plane);

// A cone's ends for the lengthwise cut shapes it builds and the cuts across one end only; refuses
// every other lengthwise cut. Changes nothing for a cylinder or a cone without lengthwise cuts.
bool read_lengthwise_cuts(RoundWork& w, LengthwiseCuts& cuts);
// A cylinder or cone with side planes worked out into its record and stored.
bool fit_straight_sided_round(RoundWork& w, const LengthwiseCuts& cuts);

// The angle about the axis of the straight line along which side plane f meets the round face; of
// the two lines a plane cutting it meets it along, the one the loop positions first .. last
// (cyclic, both included) run beside. False when the plane does not reach the round face.
bool side_angle(const RoundWork& w, std::uint64_t f, const std::vector<std::uint32_t>& loop, std::size_t first,
                std::size_t last, double& angle);
// The hyperbola along which a flat face parallel to the axis of cone `s` cuts it: centred where
// the face comes nearest the axis, level with the cone's point; its real semi-axis runs along the
// axis the way the radius grows, its imaginary one is the face's distance from the axis.
EdgeCurve side_hyperbola(const RoundSurfaceFit& s, const AxisOffset& offset);
// How a loop's vertices lie against the faces of a slanted run at one end: more than ten
// tolerances beyond a face of the run other than the one they run along (towards the end when
// `upper`, else away from it), as where the faces meet in a valley, or short of one, as under a
// ridge. Only the loop positions `read` passes are looked at.
struct RunShape {
  bool valley = false;
  bool ridge = false;
};
RunShape slanted_run_shape(const RoundWork& w, const std::vector<std::uint64_t>& run,
                           const std::vector<std::uint32_t>& loop, const std::vector<std::uint64_t>& across, bool upper,
                           const std::function<bool(std::size_t)>& read);

// The boundary read as end, straight side, end, straight side.
struct FourSides {
  const std::vector<std::uint32_t>* loop = nullptr;    // L
  const std::vector<std::uint64_t>* across = nullptr;  // N: the face across the edge from p to p + 1
  std::array<std::size_t, 4> side_corners{};           // positions in L, in loop order
  std::array<std::uint64_t, 4> face{};                 // side s runs from corner s to corner s + 1
  std::array<bool, 4> side_is_end{};
  std::array<double, 4> value{};  // an end's axial position, a straight side's angle
  // Where the loop enters or leaves a notch of the wide end, with the face beside it.
  std::vector<std::pair<std::uint32_t, std::uint64_t>> cut_corners;
  // Where two faces of the slanted end meet, with the two faces.
  std::vector<std::pair<std::uint32_t, std::pair<std::uint64_t, std::uint64_t>>> gable_joints;
};

// The boundary of a round face with straight sides and slanted ends read as a polygon of faces,
// started at the first straight side: the corners' loop positions, the face along each stretch,
// the second straight side's place in it, the two ends between the sides, each with the slanted
// run it matches, and the angle about the axis of each straight side.
struct GableSides {
  struct EndRun {
    std::size_t first = 0;  // polygon positions first .. last - 1
    std::size_t last = 0;
    std::int64_t run = -1;  // the matched slanted run, or -1 for an end of one flat face
  };
  std::vector<std::size_t> start, end;
  std::vector<std::uint64_t> face;
  std::size_t second = 0;  // the second straight side; the first is at 0
  std::array<EndRun, 2> ends;
  double first_angle = 0.0;
  double second_angle = 0.0;
};
bool read_gable_sides(RoundWork& w, GableSides& sides);
// Its corners at both ends, its span from one side through its facets to the other, and the curves
// and reach of each end.
bool fit_gable_sides(RoundWork& w, const GableSides& sides);

// The face number of an end of a cone cut along its length, a coaxial round neighbour's included.
std::uint64_t cut_end_face_number(const RoundWork& w, const LengthwiseCuts& cuts, std::size_t end);

// The branches of a round face with side planes and no slanted run of its own.
bool fit_cone_cut_across_one_end(RoundWork& w, const LengthwiseCuts& cuts);
bool read_four_sides(RoundWork& w, const LengthwiseCuts& cuts, FourSides& sides);
bool fit_straight_sided_cone(RoundWork& w, const LengthwiseCuts& cuts, const FourSides& sides);
bool fit_round_between_generators(RoundWork& w, const FourSides& sides);

inline constexpr MessageTemplate kConeCutAlong{
    "mesh_planes.cone_cut_along_length",
    "A cone is cut along its length by a flat face, which this conversion does not fit yet"};
inline constexpr MessageTemplate kTwoSidesOneLine{"mesh_planes.round_two_straight_sides",
                                                  "A round face's two straight sides are the same line"};
inline constexpr MessageTemplate kNotEndsAndSides{"mesh_planes.round_edge_not_ends_and_sides",
                                                  "A round face's edge is not two ends and two straight sides"};
inline constexpr MessageTemplate kFlatBesideRound{"mesh_planes.flat_beside_round_reach",
                                                  "A flat face beside a round one does not reach it"};

}  // namespace kelvo::mesh::scan
