#pragma once
// Which faces of a body are whole cylinders (bores and bosses), with their size and axis. No Open
// CASCADE here.
#include <cstdint>
#include <vector>

#include "kernel/solid.hpp"
#include "kernel/types.hpp"

namespace kelvo::kernel {

// All zero unless `present` or `piece`.
struct CylindricalFace {
  bool present = false;  // a cylinder covering the full turn, read without error
  // A cylinder short of the full turn, read without error: a wall a later cut split, as a modelled
  // thread's groove leaves its crest in pieces, the end ones reaching where the wall ends.
  bool piece = false;
  bool bore = false;     // its outward normal points toward the axis: a hole
  double diameter = 0.0;
  Vec3 axis_start{};  // the axis point at the face's lower axial parameter
  Vec3 axis_end{};    // and at its upper one
};

// One entry per face in the body's face order; none without a shape. A face that cannot be read
// keeps a clear entry, and the rest are still read.
std::vector<CylindricalFace> find_cylindrical_faces(const Shape& body);

// How a wall ends at one end of its axis. Open: the faces it meets there lead out of the material
// past that end, as the far face of a plate does round a hole drilled through it, or a head's or a
// cross hole's void does. Closed: one of them closes the wall, as a floor or a drill point does.
// Unknown: no face met there tells either way, as at the ends of the crest a modelled thread leaves.
enum class WallEnd : std::uint8_t { unknown, open, closed };
struct WallEnds {
  WallEnd start = WallEnd::unknown;  // at the end `axis_start` names
  WallEnd end = WallEnd::unknown;    // at `axis_end`

  bool operator==(const WallEnds&) const = default;
};
// One entry per face asked (positions in the body's face order), in order; a face that is no
// cylinder or cannot be read ends unknown at both ends. One walk of the body serves every face.
std::vector<WallEnds> wall_ends(const Shape& body, const std::vector<std::uint64_t>& faces);

}  // namespace kelvo::kernel
