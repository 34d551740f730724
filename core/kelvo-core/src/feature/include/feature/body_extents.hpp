#pragma once
// How far the exact solids of a document reach along a sketch plane's normal, and the sizes of an
// optional 2-D box.
#include <optional>
#include <vector>

#include "kelvo/geometry.hpp"

namespace kelvo::doc {
struct Body;
struct Bounds2;
}  // namespace kelvo::doc

namespace kelvo::feature {

// The signed position along the frame's normal (from its origin) of the farthest point, in the
// direction (+1 or -1), of the bounding boxes of the bodies that are exact solids; nothing when no
// body is one. Null bodies are skipped.
std::optional<double> farthest_solid_extent(const std::vector<const doc::Body*>& bodies, const PlaneFrame& frame,
                                            double direction);

// How far past the farthest material a sweep that must clear it runs on: 0.1 % of that distance
// (`reach`, signed or not), never less than 0.01 mm. One figure, so a through-all end and the search
// for a first stop clear the same material.
double reach_margin(double reach);

// How far a "through_all" end travels from the plane (mm, always positive): past the farthest solid
// material ahead of the plane by 0.1 % of that distance, and by at least 0.01.
double through_all_distance(const std::vector<const doc::Body*>& bodies, const PlaneFrame& frame, double direction);

// max y - min y of a 2-D box, or 0 when it is empty.
double optional_extent_height(const doc::Bounds2& extent);

}  // namespace kelvo::feature
