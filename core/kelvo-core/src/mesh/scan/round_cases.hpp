#pragma once
// The round faces the walk works out apart from the general case: spheres ground flat on several
// sides or cut off their axis by round faces, and the cylinders and cones that end on a sphere, are
// pieces of a shaft between cross holes, are themselves cross holes, or run through a sphere. Each
// answers false when it ended the pass (status and reason set).
#include <cstdint>
#include <map>
#include <vector>

#include "scan/scan_pass.hpp"

namespace kelvo::mesh::scan {

// A sphere ground flat on several sides, worked out loop by loop and corner by corner.
bool fit_ground_sphere(ScanPass& pass, std::uint64_t k);
// A whole sphere that round faces cut off its axis; the kernel trims it with them.
bool fit_sphere_met_by_rounds(ScanPass& pass, std::uint64_t k);
// A cylinder or cone whose one flat end runs into a sphere lying off its axis.
bool fit_round_ending_on_sphere(ScanPass& pass, std::uint64_t k);
// A piece of a shaft's surface that cross holes split off, built on the shaft's own surface.
bool fit_shaft_piece(ScanPass& pass, std::uint64_t k);
// A hole running into the side of a shaft, reaching past the shaft unless a flat face closes it.
bool fit_cross_hole(ScanPass& pass, std::uint64_t k);
// A cylinder or cone whose only neighbour is a sphere off its axis: a bore through a ball, a peg.
bool fit_round_through_sphere(ScanPass& pass, std::uint64_t k);

// What the cases share: a triangle's centroid as the fitter takes it, the give-up of a crossing it
// does not fit (always false), and a finished cylinder or cone appended to the result.
Point3 triangle_centroid(const ScanPass& pass, std::size_t t);
bool give_up_crossing(ScanPass& pass);
void append_round_record(ScanPass& pass, std::uint64_t k, RoundFace&& face, double deviation);

// The working record of one ground sphere, filled by its steps in the order they run.
struct GroundSphere {
  GroundSphere(ScanPass& pass, std::uint64_t k) : pass(pass), k(k), s(pass.aligned_rounds[k]) {}

  ScanPass& pass;
  std::uint64_t k;
  const RoundSurfaceFit& s;  // centre `axis_point`, `radius`
  // Where each face that cuts the sphere does so, by face number: its flat faces, the spheres
  // paired with it and the round faces on its axis.
  std::map<std::uint64_t, CutCircle> cut_circles;
  std::vector<std::uint64_t> cutter_loop_flats;  // flat faces met on loops beside crossing round faces
  bool meets_coaxial_round = false;
  std::vector<std::vector<std::uint32_t>> loops;  // the sphere's boundary, vertex by vertex
  std::vector<std::vector<std::uint64_t>> across;  // the face across each loop edge
  std::vector<bool> beside_cutter;                 // per loop: it touches a crossing round face
  std::map<std::uint64_t, bool> whole_loop_flats;  // face -> it closes a loop alone
  // Which side of each cut the sphere's facets lie on, summed by area (negative: below the plane).
  std::map<std::uint64_t, double> cut_sides;
  double orientation = 0.0;  // negative when the facets face the centre
  std::uint64_t triangle_count = 0;
  std::size_t largest_triangle = 0;
  // The planes of a notch ground into the sphere, each with the side that forms it.
  std::vector<std::uint64_t> notch_planes;
  std::vector<CutCircle> notch_cuts;  // a separating plane added last has only its normal and offset
  std::vector<double> notch_signs;
  Sphere sphere;

  Point3 centre() const { return s.axis_point; }
  double radius() const { return s.radius; }
  double tolerance() const { return pass.options.tolerance; }
  std::uint64_t face() const { return pass.flat_face_count + k; }
  bool refuse(std::string_view id, std::string_view text) {
    pass.give_up_round_face(id, text);
    return false;
  }
};

// The circles of its cuts, its boundary loops read, and the corners on loops beside crossing round
// faces placed where two cutting planes meet on the sphere.
bool cut_ground_sphere(GroundSphere& g);
// Every other loop as whole circles or arcs between exact corners, appended to the record.
bool read_ground_sphere_loops(GroundSphere& g);
// The side of each cut the sphere keeps, and the notch its facets show on both sides of some cuts.
bool find_sphere_notch(GroundSphere& g);
// The pole, the point on the face and the rest of the record, appended to the result.
bool finish_ground_sphere(GroundSphere& g);

}  // namespace kelvo::mesh::scan
