#pragma once
// A circuit board read as geometry for building a case around it: its two large opposite faces and
// thickness, a frame in which it fills a box from the origin, its plan size, its through holes, the
// parts on it with their gaps to the outline, the parts near an edge (ports) and the envelope of
// board and parts. Nothing here knows what a part is: a port is a part near an edge.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "analysis/mounting_features.hpp"
#include "kelvo/geometry.hpp"
#include "kernel/kernel_error.hpp"

namespace kelvo::kernel {
class Solid;
}

namespace kelvo::analysis {

// The top and bottom faces (positions in the board's face order) and the top's unit normal; or a
// failure word: "noFlatFace", "noOppositeFace" or "noThickness".
struct BoardFaces {
  std::uint64_t top = 0;
  std::uint64_t bottom = 0;
  Vec3 normal{};
  double thickness = 0.0;
  double top_offset = 0.0;     // normal . top centroid
  double bottom_offset = 0.0;  // normal . bottom centroid
  std::string_view failure;
};
BoardFaces find_board_faces(const std::vector<FlatFace>& flats, double tolerance);

// Origin 0, normal = n, x along the world axis n leans on least, y = normal x x.
PlaneFrame board_frame(const Vec3& n);
Vec3 point_to_frame(const Vec3& point, const PlaneFrame& frame);
Vec3 point_from_frame(const Vec3& point, const PlaneFrame& frame);

// A box in a frame's coordinates.
struct FrameBox {
  Vec3 min{};
  Vec3 max{};
};
// The shape's box in the frame: its world box's corners when the frame's axes are world axes,
// else the box of the shape carried so that the frame becomes the world's. False with `error` set
// when the kernel cannot move it.
bool shape_box_in_frame(const kernel::Solid& shape, const PlaneFrame& frame, FrameBox& box, kernel::KernelError& error);

enum class BoardSide : std::uint8_t { min_x = 0, max_x = 1, min_y = 2, max_y = 3 };
std::string_view board_side_word(BoardSide side);

struct BoardPart {
  std::size_t part = 0;
  bool top = true;
  double height = 0.0;
  FrameBox box;
  std::array<double, 4> gaps{};  // minX, maxX, minY, maxY: negative when the part overhangs
};

struct BoardPort {
  std::size_t part = 0;
  BoardSide side = BoardSide::min_x;
  double gap = 0.0;
  double along_from = 0.0;
  double along_to = 0.0;
  double z_from = 0.0;
  double z_to = 0.0;
};

struct PartsAndPorts {
  std::vector<BoardPart> parts;
  std::vector<BoardPort> ports;
  FrameBox envelope;
};
// `boxes` are the parts' boxes in the board's final frame, where the board fills 0..width by
// 0..depth by 0..thickness.
PartsAndPorts board_parts_and_ports(const std::vector<FrameBox>& boxes, double width, double depth, double thickness,
                                    double port_gap);

struct BoardHole {
  std::uint64_t face = 0;
  double diameter = 0.0;
  Vec3 at{};  // the end centre on the top face, world
};
// The through holes whose axis runs along `n`, largest first (detection order on equal diameters).
std::vector<BoardHole> board_through_holes(const MountingFaces& faces, const Vec3& n, double tolerance);

// The whole read of a board and the parts on it. `failure` is empty on success, else one of the
// face failure words or "notThin" (its thickness and the smaller of width and depth are set then).
// False with `error` set when the kernel fails to measure or move a shape.
struct BoardLayout {
  BoardFaces faces;
  PlaneFrame frame{};  // the final frame: the board fills 0..width by 0..depth by 0..thickness
  double width = 0.0;
  double depth = 0.0;
  std::vector<BoardHole> holes;
  PartsAndPorts parts;
  std::string_view failure;
};
bool read_board_layout(const kernel::Solid& board, const std::vector<const kernel::Solid*>& parts, double tolerance,
                       double port_gap, BoardLayout& layout, kernel::KernelError& error);

}  // namespace kelvo::analysis
