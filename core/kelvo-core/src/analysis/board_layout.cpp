/*
 * Measures a board solid and the solids around it: the board's top and bottom faces, a frame set
 * on its lower corner, each part's box and edge gaps in that frame, and the through holes. The
 * order matters: the faces give the normal, the normal gives the frame's directions, the board's
 * box in that frame gives width, depth and the corner the origin moves to, and only then are parts
 * measured. A shape that does not pass as a board comes back as a failure word in the layout with
 * a true return.
 */
#include "analysis/board_layout.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "kernel/motion.hpp"
#include "kernel/solid.hpp"

namespace kelvo::analysis {
namespace board_layout_detail {

// Cosines between unit normals; 1e-9 short of 1 allows a tilt of about 4.5e-5 radians.
constexpr double kOpposite = -0.999999999;
constexpr double kParallel = 0.999999999;
constexpr double kTie = 1e-12;

// The index of the normal's dominant component: x, or y when it exceeds x by more than a tie, then
// z when it exceeds that one.
std::size_t dominant_axis(const Vec3& n) {
  std::size_t axis = std::abs(n.y) > std::abs(n.x) + kTie ? 1 : 0;
  if (std::abs(n.z) > std::abs(n[axis]) + kTie) axis = 2;
  return axis;
}

// The comparison is exact because the corner shortcut in shape_box_in_frame holds only when the
// frame's axes are world axes, in any order and sign.
bool world_axes(const PlaneFrame& frame) {
  for (const Vec3& axis : {frame.x_axis, frame.y_axis, frame.normal}) {
    int ones = 0;
    int zeros = 0;
    for (std::size_t k = 0; k < 3; ++k) {
      ones += std::abs(axis[k]) == 1.0 ? 1 : 0;
      zeros += axis[k] == 0.0 ? 1 : 0;
    }
    if (ones != 1 || zeros != 2) return false;
  }
  return true;
}

void widen(FrameBox& box, const FrameBox& by) {
  for (std::size_t k = 0; k < 3; ++k) {
    box.min[k] = std::min(box.min[k], by.min[k]);
    box.max[k] = std::max(box.max[k], by.max[k]);
  }
}

}  // namespace board_layout_detail

// Takes the largest flat face, then the largest one facing the opposite way; of equal areas the
// earlier in the list stays.
BoardFaces find_board_faces(const std::vector<FlatFace>& flats, double tolerance) {
  using namespace board_layout_detail;
  BoardFaces found;
  if (flats.empty()) {
    found.failure = "noFlatFace";
    return found;
  }
  std::size_t a = 0;
  for (std::size_t k = 1; k < flats.size(); ++k) {
    if (flats[k].area > flats[a].area) a = k;
  }
  std::optional<std::size_t> b;
  for (std::size_t k = 0; k < flats.size(); ++k) {
    if (k == a || dot3(flats[k].normal, flats[a].normal) > kOpposite) continue;
    if (!b || flats[k].area > flats[*b].area) b = k;
  }
  if (!b) {
    found.failure = "noOppositeFace";
    return found;
  }
  const FlatFace& first = flats[a];
  const FlatFace& second = flats[*b];
  bool first_on_top = true;
  // The face whose normal points further up z is the top. On a board standing upright the z parts
  // tie, so the sign of the dominant component decides: of (1,0,0) and (-1,0,0), the first is the
  // top whichever face is larger.
  if (std::abs(first.normal.z - second.normal.z) > kTie) {
    first_on_top = first.normal.z > second.normal.z;
  } else {
    first_on_top = first.normal[dominant_axis(first.normal)] >= 0;
  }
  const FlatFace& top = first_on_top ? first : second;
  const FlatFace& bottom = first_on_top ? second : first;
  found.top = top.face;
  found.bottom = bottom.face;
  found.normal = top.normal;
  // Both offsets are taken along the top's normal, so two faces that look at each other across a
  // gap give a negative thickness and fail below: a top at 0 and a bottom at 5 give -5.
  found.top_offset = dot3(top.normal, top.centroid);
  found.bottom_offset = dot3(top.normal, bottom.centroid);
  found.thickness = found.top_offset - found.bottom_offset;
  if (!(found.thickness > tolerance)) found.failure = "noThickness";
  return found;
}

// Projects the world axis least aligned with the normal onto the board's plane, so the projection
// never comes near zero length. Ties keep the earlier axis: a normal of (0,0,1) gives x (1,0,0)
// and y (0,1,0). The origin stays at the world's until read_board_layout moves it.
PlaneFrame board_frame(const Vec3& n) {
  using namespace board_layout_detail;
  std::size_t axis = std::abs(n.x) > std::abs(n.y) + kTie ? 1 : 0;
  if (std::abs(n[axis]) > std::abs(n.z) + kTie) axis = 2;
  Vec3 reference{};
  reference[axis] = 1.0;
  const Vec3 x = unit_vector_or_zero(sub3(reference, scale3(n, dot3(reference, n))));
  return {{0, 0, 0}, x, cross3(n, x), n};
}

Vec3 point_to_frame(const Vec3& point, const PlaneFrame& frame) {
  const Vec3 d = sub3(point, frame.origin);
  return {dot3(d, frame.x_axis), dot3(d, frame.y_axis), dot3(d, frame.normal)};
}

Vec3 point_from_frame(const Vec3& point, const PlaneFrame& frame) {
  return add3(frame.origin,
              add3(scale3(frame.x_axis, point.x), add3(scale3(frame.y_axis, point.y), scale3(frame.normal, point.z))));
}

bool shape_box_in_frame(const kernel::Solid& shape, const PlaneFrame& frame, FrameBox& box, kernel::KernelError& error) {
  using namespace board_layout_detail;
  if (world_axes(frame)) {
    const Box world = kernel::bounding_box_or_zero(shape.shape);
    bool first = true;
    for (int corner = 0; corner < 8; ++corner) {
      // The bits of the corner number pick min or max for x, y and z: corner 5 is max x, min y,
      // max z.
      const Vec3 at{corner & 1 ? world.max.x : world.min.x, corner & 2 ? world.max.y : world.min.y,
                    corner & 4 ? world.max.z : world.min.z};
      const Vec3 in = point_to_frame(at, frame);
      if (first) box = {in, in};
      widen(box, {in, in});
      first = false;
    }
    return true;
  }
  // Turning the corners of a world box would overstate a tilted shape, so the shape itself is
  // carried from the frame onto the world axes and boxed there.
  const PlaneFrame world{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  const kernel::Solid moved = kernel::place(shape, frame, world, error);
  if (error.reports_failure()) return false;
  const Box placed = kernel::bounding_box_or_zero(moved.shape);
  box = {placed.min, placed.max};
  return true;
}

std::string_view board_side_word(BoardSide side) {
  switch (side) {
    case BoardSide::min_x: return "minX";
    case BoardSide::max_x: return "maxX";
    case BoardSide::min_y: return "minY";
    case BoardSide::max_y: return "maxY";
  }
  return "minX";
}

PartsAndPorts board_parts_and_ports(const std::vector<FrameBox>& boxes, double width, double depth, double thickness,
                                    double port_gap) {
  using namespace board_layout_detail;
  PartsAndPorts found;
  found.envelope = {{0, 0, 0}, {width, depth, thickness}};
  for (std::size_t index = 0; index < boxes.size(); ++index) {
    const FrameBox& box = boxes[index];
    BoardPart part;
    part.part = index;
    part.box = box;
    // The underside is z = 0. With a thickness of 1.6, a box from 1.6 to 5 stands 3.4 above and 0
    // below; a part that protrudes on neither side counts as top with height 0.
    const double above = std::max(box.max.z - thickness, 0.0);
    const double below = std::max(-box.min.z, 0.0);
    part.top = below <= above;
    part.height = part.top ? above : below;
    // The order must follow the values of BoardSide, since the loop below casts the index to it. A
    // part that overhangs has a negative gap: a box reaching 52 on a width of 50 gives -2.
    part.gaps = {box.min.x, width - box.max.x, box.min.y, depth - box.max.y};
    widen(found.envelope, box);
    for (std::size_t side = 0; side < 4; ++side) {
      // A part near a corner gets a port for both sides.
      if (!(part.gaps[side] <= port_gap)) continue;
      BoardPort port;
      port.part = index;
      port.side = static_cast<BoardSide>(side);
      port.gap = part.gaps[side];
      port.along_from = side < 2 ? box.min.y : box.min.x;
      port.along_to = side < 2 ? box.max.y : box.max.x;
      port.z_from = box.min.z;
      port.z_to = box.max.z;
      found.ports.push_back(port);
    }
    found.parts.push_back(part);
  }
  return found;
}

std::vector<BoardHole> board_through_holes(const MountingFaces& faces, const Vec3& n, double tolerance) {
  using namespace board_layout_detail;
  std::vector<CylinderFace> bores;
  for (const CylinderFace& cylinder : faces.cylinders) {
    if (cylinder.hole) bores.push_back(cylinder);
  }
  const MountingFeatures found = detect_mounting_features(bores, faces.flats, tolerance);
  std::vector<BoardHole> holes;
  for (const RoundFeature& hole : found.holes) {
    if (!hole.through || std::abs(dot3(hole.direction, n)) < kParallel) continue;
    // The position reported is the hole's end on the top side, whichever way its axis runs.
    const Vec3 at = dot3(hole.start, n) > dot3(hole.end, n) ? hole.start : hole.end;
    holes.push_back({hole.face, hole.diameter, at});
  }
  std::stable_sort(holes.begin(), holes.end(),
                   [](const BoardHole& a, const BoardHole& b) { return a.diameter > b.diameter; });
  return holes;
}

bool read_board_layout(const kernel::Solid& board, const std::vector<const kernel::Solid*>& parts, double tolerance,
                       double port_gap, BoardLayout& layout, kernel::KernelError& error) {
  MountingFaces faces;
  if (!collect_mounting_faces(board, faces, error)) return false;
  layout.faces = find_board_faces(faces.flats, tolerance);
  if (!layout.faces.failure.empty()) {
    layout.failure = layout.faces.failure;
    return true;
  }
  const Vec3& n = layout.faces.normal;
  PlaneFrame frame = board_frame(n);
  FrameBox box;
  if (!shape_box_in_frame(board, frame, box, error)) return false;
  layout.width = box.max.x - box.min.x;
  layout.depth = box.max.y - box.min.y;
  if (!(std::min(layout.width, layout.depth) > layout.faces.thickness)) {
    layout.failure = "notThin";
    return true;
  }
  // The bottom offset serves as a z coordinate here because the frame's origin is still the
  // world's. Using it rather than the box's lowest z keeps z = 0 on the bottom face even when the
  // board's solid reaches below it.
  frame.origin = point_from_frame({box.min.x, box.min.y, layout.faces.bottom_offset}, frame);
  layout.frame = frame;
  std::vector<FrameBox> boxes(parts.size());
  for (std::size_t k = 0; k < parts.size(); ++k) {
    if (!shape_box_in_frame(*parts[k], frame, boxes[k], error)) return false;
  }
  layout.parts = board_parts_and_ports(boxes, layout.width, layout.depth, layout.faces.thickness, port_gap);
  layout.holes = board_through_holes(faces, n, tolerance);
  return true;
}

}  // namespace kelvo::analysis
