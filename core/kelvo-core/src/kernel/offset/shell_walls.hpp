#pragma once
// The builders that shell one solid, which the shell of a body in pieces runs per piece: the
// request's checks, a wall to one side (of one thickness, or with per-face walls) and a wall that
// straddles the skin. Kernel-private. Each records one refusal and returns an empty Solid; Open
// CASCADE failures are caught inside.
#include <cstdint>
#include <vector>

#include "kernel/kernel_error.hpp"
#include "kernel/lineage.hpp"
#include "kernel/shell.hpp"
#include "kernel/solid.hpp"
#include "kelvo/message_template.hpp"

namespace kelvo::kernel {

// The kernel's refusal of a shell, whole or in pieces.
inline constexpr MessageTemplate kShellRefused{"kernel.refused_shell",
                                               "The geometry kernel refused that shell{because}"};

// False after recording the first problem of the request.
bool check_shell_arguments(const Shape& body, const std::vector<std::uint64_t>& open_faces,
                           double thickness, const std::vector<FaceWall>& walls,
                           KernelError& error);

// Checks the request, then builds the wall (with per-face walls through shell_with_face_walls).
Solid shell_one_side(const Shape& body, const std::vector<std::uint64_t>& open_faces,
                     double thickness, const std::vector<FaceWall>& walls, KernelError& error,
                     ElementHistory* history);
// Checks nothing of the request.
Solid shell_with_face_walls(const Shape& body, const std::vector<std::uint64_t>& open_faces,
                            double thickness, const std::vector<FaceWall>& walls,
                            KernelError& error, ElementHistory* history);
// Two half walls, inward and outward, fused; a failing half's record is passed on unchanged.
Solid shell_middle(const Shape& body, const std::vector<std::uint64_t>& open_faces,
                   double thickness, const std::vector<FaceWall>& walls, KernelError& error,
                   ElementHistory* history);

}  // namespace kelvo::kernel
