#pragma once
// A sheet-metal body developed into the flat blank it is cut from, read from the finished part
// every time it is asked for: nothing is unfolded in the model and nothing is stored. Also the two
// reads the flange, hem and corner commands make of a part: where an edge seats a flange, and
// whether a face closes a flange's section. No Open CASCADE here.
#include <cstdint>
#include <vector>

#include "kernel/kernel_error.hpp"
#include "kernel/solid.hpp"
#include "kernel/types.hpp"

namespace kelvo::kernel {

// One bend on the blank: the line down the middle of the band of flat it eats.
struct FlatBendLine {
  std::uint64_t inner_face = 0;
  std::uint64_t outer_face = 0;
  Vec2 start;  // mm, blank coordinates
  Vec2 end;
  double angle = 0.0;  // radians
  double radius = 0.0;  // inside, mm
  double allowance = 0.0;  // width of the band, mm
  bool up = false;  // the metal folds towards the side the blank is seen from

  bool operator==(const FlatBendLine&) const = default;
};

// Blank coordinates: millimetres in the plane the viewing face is seen in, its box starting at
// (0, 0). Every field is zero or empty after a refusal.
struct FlatPattern {
  std::uint64_t viewing_face = 0;  // the face whose side of the metal the blank shows
  std::vector<Curve2d> boundary;  // the outer loop, in connection order
  std::vector<std::vector<Curve2d>> holes;
  std::vector<FlatBendLine> bend_lines;  // in bend order
  double width = 0.0;  // along x
  double height = 0.0;  // along y
  std::uint64_t unreached_walls = 0;  // walls no bend reached
  std::uint64_t unplaced_bends = 0;  // bends with no placed wall
  std::uint64_t pieces = 0;  // faces of the joined blank: 1 when the part hangs together
  std::vector<std::uint64_t> joined_edges;  // where two walls meet with no bend between them

  bool operator==(const FlatPattern&) const = default;
};

// The K-factor places the neutral layer inside each bend; `thickness` is the stock's, which pairs
// the faces of walls away from any bend.
FlatPattern flat_pattern(const Solid& body, double k_factor, double thickness, KernelError& error);

// Where a flange can be folded up from an edge: the straight line where a flat wall meets the
// square-cut rim of the stock.
struct FlangeSeat {
  enum class Status : std::uint8_t {
    seated = 0,
    not_straight = 1,  // also after any reported failure
    not_two_faces = 2,
    not_flat = 3,
    not_square = 4,
  };

  Status status = Status::not_straight;
  Vec3 origin;  // the edge's start, mm
  Vec3 direction;  // unit, towards its end
  double length = 0.0;
  Vec3 rim_normal;  // outward, of the smaller face
  Vec3 wall_normal;  // outward, of the other
  double width = 0.0;  // the rim's width from the edge's middle into the wall's material

  bool operator==(const FlangeSeat&) const = default;
};

// The edge index is a position in the body's edge list. Statuses other than `seated` are outcomes,
// not failures; the fields a status does not reach stay zero.
FlangeSeat flange_seat(const Solid& body, std::uint64_t edge, KernelError& error);

// The flat face closing a flange's section at its end: rim, two bend arcs, two flats, free edge.
struct FlangeEnd {
  enum class Status : std::uint8_t {
    found = 0,
    not_flat = 1,  // also after any reported failure
    not_section = 2,
  };

  Status status = Status::not_flat;
  Vec3 normal;  // outward
  Vec3 inner_bend;  // the flat beside the smaller arc: where it leaves the bend
  Vec3 inner_free;  // and where it reaches the free edge
  Vec3 outer_bend;
  Vec3 outer_free;

  bool operator==(const FlangeEnd&) const = default;
};

FlangeEnd flange_end(const Solid& body, std::uint64_t face, KernelError& error);

}  // namespace kelvo::kernel
