#pragma once
// Whether the walls of a thick solid could run into each other across the body: the input on
// which the thick-solid builders can fault.
#include <cstdint>
#include <vector>

#include "kernel/shell.hpp"
#include "kernel/solid.hpp"

namespace kelvo::kernel {

// True when two faces that stay closed, share no edge and face each other on the side the walls
// grow to lie nearer than their two walls together (or touch): each face's wall is `thickness`
// unless `walls` gives it one of its own, and grows outward for a positive thickness, inward
// for a negative one. Open CASCADE failures pass to the caller.
bool facing_walls_may_meet(const Shape& body, const std::vector<std::uint64_t>& open_faces,
                           double thickness, const std::vector<FaceWall>& walls);

}  // namespace kelvo::kernel
