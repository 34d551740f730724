#pragma once
// Extruding cage faces: the named faces move out as patches and walls of new quads grow round them.
#include <cstdint>
#include <string>
#include <vector>

#include "kelvo/geometry.hpp"
#include "kelvo/reason.hpp"
#include "mesh/subdivision.hpp"

namespace kelvo::mesh {

// Faces that share an edge move together, along the area-weighted mean of their normals.
struct ExtrudeRegion {
  std::vector<std::uint64_t> faces;  // positions, ascending
  Vec3 direction;                    // unit
};

struct CageExtrusion {
  WorkingCage cage;
  std::vector<std::uint64_t> walls;  // positions of the new faces, in the order they were made
  std::vector<ExtrudeRegion> regions;
  Reason reason;  // set: refused, and nothing else is of use
};

// `faces`: positions in the working cage, ascending, each once. The extruded faces keep their
// positions; rim points are copied and the copies move, inner points move in place.
CageExtrusion extrude_cage_faces(const WorkingCage& cage, const std::vector<std::uint64_t>& faces, double distance);

// The public numbers of the first six positions, joined by ", ".
std::string face_numbers_text(const WorkingCage& cage, const std::vector<std::uint64_t>& positions);

}  // namespace kelvo::mesh
