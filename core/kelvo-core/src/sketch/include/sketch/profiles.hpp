#pragma once
// The closed regions of a sketch, which the sketch-based features take: every closed loop of
// curves, with the loops directly inside it as its holes, and the runs of curves that close
// nothing, which tell a user where a boundary fails to close. Loops form only where curve ends
// meet (within 1e-7 mm); curves that cross without sharing an end are not split at the crossing.
//
// A profile number names a region, not a position in the list: it is remembered in the sketch
// against the profile's sorted curve numbers, so it survives edits elsewhere in the sketch and
// comes back when a loop that was broken closes again.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sketch/sketch.hpp"

namespace kelvo::sketch {

// One directed use of a curve in a loop or a chain.
struct BoundaryStep {
  std::uint64_t curve = 0;
  bool forward = true;  // walked from its start point to its end point

  bool operator==(const BoundaryStep&) const = default;
};

struct Profile {
  std::uint64_t number = 0;  // its id is pr:<sketch>.<number>
  // The curve numbers of its steps, ascending; a curve walked twice is listed twice. The key its
  // number is remembered by.
  std::vector<std::uint64_t> curve_ids;
  std::vector<BoundaryStep> boundary;  // counter-clockwise: the region lies on the left
  std::vector<std::uint64_t> holes;    // the profiles whose smallest enclosing loop this is, ascending
  std::optional<std::uint64_t> parent;  // the smallest loop enclosing this one
  std::int32_t depth = 0;               // how many loops enclose this one
  double area = 0.0;                    // mm^2, less the holes
  double gross_area = 0.0;              // mm^2 inside the loop alone
  Vec2 centroid;                        // of the area net of the holes

  bool operator==(const Profile&) const = default;
};

// A run of curves that belongs to no loop.
struct OpenChain {
  std::vector<BoundaryStep> steps;
  Vec2 start;  // where the walk began
  Vec2 end;    // the far end of the last curve walked

  bool operator==(const OpenChain&) const = default;
};

struct ProfileSet {
  // Ordered by their curve lists (ascending, a prefix first), which is not the order of numbers.
  std::vector<Profile> profiles;
  std::vector<OpenChain> open_chains;
  // Neither construction geometry, points, splines without data nor curves with a number that is
  // not finite.
  std::uint64_t curves_considered = 0;

  bool operator==(const ProfileSet&) const = default;
};

// Reads the sketch only. A loop the sketch has not seen shows the number it will get when it is
// remembered. Degenerate input is dropped without a word: loops enclosing at most 1e-12 mm^2.
ProfileSet sketch_profiles(const Sketch& sketch);

// Records the number of every profile sketch_profiles shows, so that those numbers become the
// sketch's own. The document calls it on every sketch edit it records.
void remember_profiles(Sketch& sketch);

// Circles and ellipses; arcs of a full turn (less 1e-12); splines whose ends meet within 1e-7 mm.
bool curve_is_closed(const SketchCurve& curve);

// "pr:<sketch>.<profile>". Throws invalid_argument past the largest entity index.
std::string profile_id_text(const Sketch& sketch, std::uint64_t profile);

}  // namespace kelvo::sketch
