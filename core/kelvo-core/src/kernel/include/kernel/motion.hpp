#pragma once
// Moving whole bodies: sliding, turning, resizing uniformly, reflecting in a plane and carrying from
// one frame to another, with the record of which result element each source element became. No
// Open CASCADE here.
#include <cstdint>
#include <vector>

#include "kernel/kernel_error.hpp"
#include "kernel/solid.hpp"
#include "kernel/types.hpp"

namespace kelvo::kernel {

// One entry per face, edge and vertex of the moved body, in its canonical order: the position of
// the source element that became it, or the source's count of that kind when none did.
struct MotionHistory {
  std::vector<std::uint64_t> faces;
  std::vector<std::uint64_t> edges;
  std::vector<std::uint64_t> vertices;

  bool operator==(const MotionHistory&) const = default;
};

// The body slid by `displacement` (millimetres). The pointer form fills a given history without
// emptying it first; the named form empties it.
Solid translate_body(const Solid& body, const Vec3& displacement, KernelError& error);
Solid translate_body(const Solid& body, const Vec3& displacement, KernelError& error, MotionHistory* history);
Solid translate_body_with_history(const Solid& body, const Vec3& displacement, KernelError& error,
                                  MotionHistory& history);

// The body turned by `angle` radians (right-hand rule) about the line through `point` along
// `direction`, which may have any length from 1e-7 on. `history` is emptied first.
Solid rotate_body(const Solid& body, const Vec3& point, const Vec3& direction, double angle, KernelError& error,
                  MotionHistory& history);

// The body resized by `factor` (greater than zero) about `centre`, which stays where it is.
// `history` is emptied first.
Solid scale_body(const Solid& body, const Vec3& centre, double factor, KernelError& error, MotionHistory& history);

// The body reflected in the plane through `point` facing `normal` (any length, either sense).
Solid mirror_body(const Solid& body, const Vec3& point, const Vec3& normal, KernelError& error);
// The same, with `history` emptied first and filled on success.
Solid mirror_body_with_history(const Solid& body, const Vec3& point, const Vec3& normal,
                               KernelError& error, MotionHistory& history);

// The body carried so that what sat on the starting frame sits the same way on the target frame.
// Frames must be right-handed and orthonormal in direction; their axes may have any length.
Solid place(const Solid& body, const PlaneFrame& starting, const PlaneFrame& target,
            KernelError& error);
Solid place_with_history(const Solid& body, const PlaneFrame& starting, const PlaneFrame& target,
                         KernelError& error, MotionHistory& history);

}  // namespace kelvo::kernel
