#pragma once
// Shelling a body: the faces named as open are removed and the rest of the skin becomes a wall of
// a given thickness, some faces optionally with walls of their own. A body of several separate
// solids is shelled piece by piece; pieces with no open face stay solid.
#include <cstdint>
#include <vector>

#include "kernel/kernel_error.hpp"
#include "kernel/lineage.hpp"
#include "kernel/solid.hpp"

namespace kelvo::kernel {

// One face's own wall thickness, in mm.
struct FaceWall {
  std::uint64_t face = 0;
  double thickness = 0.0;

  bool operator==(const FaceWall&) const = default;
};

// A negative thickness cuts the wall into the material (the outside stays), a positive one builds
// it outward (the body grows); every FaceWall takes the shell's sign. Faces are indices into the
// body's face list, handed on in the order given. `history` is emptied first and filled only on
// success; an empty Solid after a refusal.
Solid shell_faces(const Shape& body, const std::vector<std::uint64_t>& open_faces,
                  double thickness, const std::vector<FaceWall>& walls, KernelError& error,
                  ElementHistory& history);
// A wall straddling the skin: the thickness and every FaceWall's are positive sizes, half to each
// side.
Solid shell_faces_middle(const Shape& body, const std::vector<std::uint64_t>& open_faces,
                         double thickness, const std::vector<FaceWall>& walls,
                         KernelError& error, ElementHistory& history);

// How many separate solids of the body have none of the open faces, and so stay solid; 0 for a
// body of one solid.
std::uint64_t shell_pieces_left_solid(const Shape& body,
                                      const std::vector<std::uint64_t>& open_faces);

}  // namespace kelvo::kernel
