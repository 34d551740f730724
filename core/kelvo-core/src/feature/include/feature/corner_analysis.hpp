#pragma once
// The corner between two flanges that the corner features work on, read from the body's geometry
// alone: the two flange ends that face each other across it, where the flanges and their fold lines
// lie in the corner's own frame, and the solids that close or relieve it are laid out in that frame.
#include <array>
#include <cstdint>
#include <utility>

#include "kelvo/geometry.hpp"
#include "kernel/flat_pattern.hpp"
#include "kernel/kernel_error.hpp"
#include "kernel/solid.hpp"

namespace kelvo::feature {

// Seen in the corner's frame (origin on the first end's plane at its inside flat, x along the first
// end's normal, y along the second's, normal the way both flanges rise), the first flange is the
// strip 0 ≤ y ≤ tA ending at x = 0 and the second the strip pB ≤ x ≤ pBo ending at y = qB; their
// fold lines cross at (0, qB).
struct CornerAnalysis {
  enum class Status : std::uint8_t {
    corner = 0,
    not_flat = 1,
    not_section = 2,
    not_square_ends = 3,
    not_standing_square = 4,
    not_rising_together = 5,
    not_stock = 6,
    not_open = 7,
  };

  kernel::FlangeEnd first_end;
  kernel::FlangeEnd second_end;
  PlaneFrame frame;
  double t_a = 0.0;
  double q_b = 0.0;
  double p_b = 0.0;
  double p_bo = 0.0;
  Status status = Status::corner;
  int end = 0;  // which end statuses 1, 2 and 6 are about
  double measured = 0.0;  // the thickness status 6 found
};

// `thickness` is the body's stock; a failure of the kernel stops the reading, left in `error`, with
// the end it was reading as not flat.
CornerAnalysis corner_analysis(const kernel::Solid& body, std::uint64_t first, std::uint64_t second, double thickness,
                               kernel::KernelError& error);

enum class CornerClosing : std::uint8_t { overlap, underlap, butt };

// The two extensions that close a corner, each an outline in the corner's frame swept along the
// rise over the span of its own end's inside flat. `first_left` and `second_left` are how long each
// extension's inside edge is once the gap is taken: what is left of the room the corner had
// (`first_room` and `second_room`) to grow into.
struct CornerExtensions {
  std::array<Vec2, 4> first;
  std::array<Vec2, 4> second;
  std::pair<double, double> first_span;
  std::pair<double, double> second_span;
  double first_room = 0.0;
  double second_room = 0.0;
  double first_left = 0.0;
  double second_left = 0.0;
};
CornerExtensions corner_extensions(const CornerAnalysis& corner, CornerClosing closing, double gap);

// How far along the rise the box's corners reach, low and high, measured from the corner's origin.
std::pair<double, double> rise_reach(const CornerAnalysis& corner, const Box& box);

}  // namespace kelvo::feature
