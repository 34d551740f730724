#pragma once
// A sliding dovetail's numbers and where its key runs across the face two pieces share: the sizes
// that follow from the tail's width, depth, angle and clearance, the key's cross-section (and the
// socket's, grown by the clearance), and the line along the slide that keeps the most wall on its
// narrower side. Pure functions of their inputs; every tie goes to the same candidate on every run.
#include <cstdint>

#include "feature/joint_faces.hpp"
#include "kelvo/curve_geometry.hpp"
#include "kelvo/geometry.hpp"

namespace kelvo::feature {

// Millimetres, the angle in degrees.
struct DovetailSizes {
  double width = 10.0;      // the tail at its root, on the shared face: its narrowest
  double depth = 5.0;       // how far the tail reaches into the second piece
  double angle = 15.0;      // how far each side leans out from square
  double clearance = 0.2;   // between tail and socket, every side
  double tan = 0.0;         // of the angle
  double side_offset = 0.0; // clearance / cos(angle): a side moved `clearance` square to itself
  double wall = 0.0;        // the larger of depth / 2 and 1.2, kept beside and above the socket
  double socket_half = 0.0; // half the socket at its widest
  double needed = 0.0;      // wall + socket_half: the least room each side of the key's line
  double top_width = 0.0;   // the tail at its widest
};
DovetailSizes dovetail_sizes(double width, double depth, double angle, double clearance);

// The key's cross-section in `section` (x across the key, y from the shared plane into the second
// piece, normal along the slide), grown by `grow`: from half a millimetre below the plane to
// depth + grow above it, its sides leaning out by the angle and, when grown, each moved `grow`
// square to itself. No holes.
SketchRegion dovetail_profile(const DovetailSizes& sizes, const PlaneFrame& section, double grow);

enum class KeyStatus : std::uint8_t { placed = 0, no_overlap = 1, too_narrow = 2 };

struct KeyPlacement {
  KeyStatus status = KeyStatus::no_overlap;
  Vec2 base;          // the key line's point nearest the frame's origin
  double from = 0.0;  // where the line enters the overlap, along the slide from `base`
  double to = 0.0;    // where it leaves it
  double room = 0.0;  // placed: the line's room; too narrow: the best any line had (0 when none was
                      // measured)
};

// The key's line along the unit slide direction `d`: of 128 lines across the two regions' common
// width, visited middle first, those crossing the overlap in one stretch are measured over the part
// lying `end_margin` inside that stretch's ends, and the one whose nearest side edge is farthest
// wins (the earliest of equal ones). Too narrow when that room is below `least_room`.
KeyPlacement place_dovetail_key(const FaceRegion2d& first, const FaceRegion2d& second, const Vec2& d,
                                double least_room, double end_margin);

}  // namespace kelvo::feature
