// The exact bodies of an IDF board: the board's prism cut by its cutouts and drilled holes, and one
// prism per placed component from its library outline, on the side it is placed on.
#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <utility>

#include "exchange/board_loops.hpp"
#include "kernel/extrusion.hpp"
#include "kernel/idf.hpp"
#include "shape/shape_validity.hpp"

namespace kelvo::kernel {
namespace idf_bodies_detail {

// Drilled holes with a smaller radius are left out of the board instead of being refused.
constexpr double kShortestRadius = 1e-6;
constexpr MessageTemplate board_face_invalid{
    "kernel.idf_board_face_invalid",
    "its loops cross one another or the board's edge, so they bound no single face"};
constexpr MessageTemplate board_too_intricate{
    "kernel.idf_board_too_intricate",
    "its holes and cutouts crowd so closely that telling whether they keep apart would hold Kelvo for minutes"};

PlaneFrame xy_plane() { return {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}; }

// Positive for a counter-clockwise loop. Straight chords add up by the shoelace formula, and each
// arc adds the signed sliver between itself and its chord: two half circles of radius 1 give pi /
// 2 each, together pi. A lone circle counts as positive whichever way it sweeps.
double signed_area(const std::vector<LoopSegment>& segments) {
  if (segments.size() == 1 && segments.front().kind == LoopSegmentKind::circle) {
    return std::numbers::pi * segments.front().radius * segments.front().radius;
  }
  double area = 0.0;
  for (const LoopSegment& segment : segments) {
    area += (segment.start.x * segment.end.y - segment.end.x * segment.start.y) / 2;
    if (segment.kind == LoopSegmentKind::arc) {
      area += (segment.sweep - std::sin(segment.sweep)) * segment.radius * segment.radius / 2;
    }
  }
  return area;
}

// The loop as counter-clockwise region curves, or nothing with `reason` set.
std::vector<CurveGeometry> loop_curves(const IdfLoop& loop, Reason& reason) {
  const std::vector<LoopSegment> segments = idf_loop_segments(loop, reason);
  if (segments.empty()) return {};
  return loop_region_curves(segments);
}

// The first package of each geometry name and part number, so that a board of many placements
// finds each in time that does not grow with the library.
using PackageIndex = std::map<std::pair<std::string_view, std::string_view>, const IdfPackage*>;

// Keys are views into the library's strings and values point at its packages, so the library must
// outlive the index and stay unchanged meanwhile. try_emplace keeps the first of several packages
// with the same key.
PackageIndex index_packages(const IdfLibrary& library) {
  PackageIndex index;
  for (const IdfPackage& package : library.packages) index.try_emplace({package.geometry, package.part_number}, &package);
  return index;
}

// Both names must match exactly, including upper and lower case; null means the library has no
// such package.
const IdfPackage* find_package(const PackageIndex& index, const IdfPlacement& placement) {
  const auto found = index.find({placement.package, placement.part_number});
  return found == index.end() ? nullptr : found->second;
}

}  // namespace idf_bodies_detail

std::string_view idf_skip_word(IdfSkip reason) {
  switch (reason) {
    case IdfSkip::unplaced: return "unplaced";
    case IdfSkip::no_library: return "noLibrary";
    case IdfSkip::no_library_entry: return "noLibraryEntry";
    case IdfSkip::no_height: return "noHeight";
    case IdfSkip::bad_outline: return "badOutline";
  }
  // Reached only by a value outside the enumeration, since each case above returns.
  return "badOutline";
}

// Converts the segments one for one, then makes the loop run counter-clockwise. Cutouts get the
// same direction as the outer loop.
std::vector<CurveGeometry> loop_region_curves(const std::vector<LoopSegment>& segments) {
  using namespace idf_bodies_detail;
  std::vector<CurveGeometry> curves;
  curves.reserve(segments.size());
  for (const LoopSegment& segment : segments) {
    switch (segment.kind) {
      case LoopSegmentKind::line: curves.push_back(line_geometry(segment.start, segment.end)); break;
      case LoopSegmentKind::circle: {
        CurveGeometry circle;
        circle.kind = CurveGeometryKind::circle;
        circle.center = segment.centre;
        circle.radius = segment.radius;
        curves.push_back(circle);
        break;
      }
      case LoopSegmentKind::arc:
        // An arc is handed over from its lower to its higher angle, with the last argument telling
        // its direction: a start angle of 0 and a sweep of -90 degrees becomes the range -90 to 0
        // run backwards.
        if (segment.sweep > 0) {
          curves.push_back(arc_geometry(segment.centre, segment.radius, segment.start_angle,
                                        segment.start_angle + segment.sweep, true));
        } else {
          curves.push_back(arc_geometry(segment.centre, segment.radius, segment.start_angle + segment.sweep,
                                        segment.start_angle, false));
        }
        break;
    }
  }
  if (signed_area(segments) < 0) {
    // Turning a loop round takes both steps: reversing the order alone would leave each curve
    // running against its neighbours.
    std::reverse(curves.begin(), curves.end());
    for (CurveGeometry& curve : curves) curve.forward = !curve.forward;
  }
  return curves;
}

// Mirrors the outline for the bottom side, then rotates and then shifts it. At 90 degrees and
// position (10, 0), the vertex (2, 1) lands on (9, 2) on top and on (9, -2) at the bottom.
IdfLoop place_package_loop(const IdfLoop& loop, const IdfPlacement& placement) {
  const double turn = placement.rotation * std::numbers::pi / 180.0;
  const double c = std::cos(turn);
  const double s = std::sin(turn);
  IdfLoop placed{loop.label, {}};
  placed.vertices.reserve(loop.vertices.size());
  for (const IdfVertex& vertex : loop.vertices) {
    const double x = placement.top ? vertex.x : -vertex.x;
    // Mirroring reverses the sense of a turn, so the arc angles change sign too; otherwise arcs
    // would bulge to the wrong side.
    const double angle = placement.top ? vertex.angle : -vertex.angle;
    placed.vertices.push_back({placement.x + x * c - vertex.y * s, placement.y + x * s + vertex.y * c, angle});
  }
  return placed;
}

IdfLoop drilled_hole_loop(const IdfHole& hole) {
  // Uses the file's own way of writing a circle, centre first and then a point on it with angle
  // 360. A hole of diameter 1 at (5, 5) has the vertices (5, 5) and (5.5, 5).
  return {1, {{hole.x, hole.y, 0.0}, {hole.x + hole.diameter / 2, hole.y, 360.0}}};
}

// Makes the board first and gives up if that fails, leaving its reason in outline_failure or
// board_failure. After that a bad component only adds an entry to skipped: each placement ends up
// either there or in placed, and placed[k] is the placement that parts[k] came from.
IdfBodies make_idf_bodies(const IdfBoard& board, const IdfLibrary* library) {
  using namespace idf_bodies_detail;
  IdfBodies made;
  // The outer loop first, then the cutouts and the drilled holes.
  std::vector<std::vector<LoopSegment>> loops(1);
  bool outer = false;
  for (const IdfLoop& loop : board.loops) {
    std::vector<LoopSegment> segments = idf_loop_segments(loop, made.outline_failure);
    if (segments.empty()) return made;
    // Only the first loop labelled 0 is the board's edge. A further one is treated as a cutout,
    // like the loops with other labels.
    if (loop.label == 0 && !outer) {
      loops.front() = std::move(segments);
      outer = true;
    } else {
      loops.push_back(std::move(segments));
    }
  }
  for (const IdfHole& hole : board.holes) {
    if (!(hole.diameter / 2 >= kShortestRadius)) continue;
    Reason unused;
    std::vector<LoopSegment> segments = idf_loop_segments(drilled_hole_loop(hole), unused);
    if (!segments.empty()) loops.push_back(std::move(segments));
  }
  // The prism takes crossing loops as they are, so they are refused before it is built; a board
  // whose loops keep apart makes a valid solid, which later checks need not take apart again.
  if (outer) {
    const BoardLoopsCheck checked = check_board_loops(loops);
    if (checked.fault != BoardLoopsFault::none) {
      made.board_failure.kind = KernelError::Kind::result_invalid;
      made.board_failure.set(checked.fault == BoardLoopsFault::too_intricate ? board_too_intricate : board_face_invalid);
      return made;
    }
  }
  Region region;
  region.frame = xy_plane();
  region.outer = loop_region_curves(loops.front());
  for (std::size_t k = 1; k < loops.size(); ++k) region.holes.push_back(loop_region_curves(loops[k]));
  made.board = make_prism(region, 0.0, board.thickness, made.board_failure);
  if (made.board.empty()) return made;
  keep_shape_valid(made.board.shape);

  const PackageIndex packages = library ? index_packages(*library) : PackageIndex{};
  for (std::size_t index = 0; index < board.placements.size(); ++index) {
    const IdfPlacement& placement = board.placements[index];
    const auto skip = [&](IdfSkip reason) { made.skipped.push_back({index, reason}); };
    if (placement.status == "UNPLACED") {
      skip(IdfSkip::unplaced);
      continue;
    }
    if (!library) {
      skip(IdfSkip::no_library);
      continue;
    }
    const IdfPackage* package = find_package(packages, placement);
    if (!package || package->loops.empty()) {
      skip(IdfSkip::no_library_entry);
      continue;
    }
    // The reader accepts a height of 0, but that would give a prism without volume.
    if (!(package->height > 0)) {
      skip(IdfSkip::no_height);
      continue;
    }
    Reason refused;
    Region outline;
    outline.frame = xy_plane();
    // Only the package's first loop shapes the part. The refusal text is dropped, as the skip list
    // holds just a reason code.
    outline.outer = loop_curves(place_package_loop(package->loops.front(), placement), refused);
    if (outline.outer.empty()) {
      skip(IdfSkip::bad_outline);
      continue;
    }
    // The board fills z from 0 to its thickness. On a 1.6 board a part of height 2 and offset 0.5
    // spans 2.1 to 4.1 on top and -2.5 to -0.5 at the bottom, so the offset moves it away from the
    // board on both sides.
    const double z0 = placement.top ? board.thickness + placement.offset : -placement.offset - package->height;
    KernelError error;
    Solid part = make_prism(outline, z0, z0 + package->height, error);
    if (part.empty()) {
      skip(IdfSkip::bad_outline);
      continue;
    }
    made.parts.push_back(std::move(part));
    made.placed.push_back(index);
  }
  return made;
}

}  // namespace kelvo::kernel
