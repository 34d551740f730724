#pragma once
// What the web viewer's page draws a body's edges with.
#include <vector>

#include "kernel/tessellation.hpp"

namespace kelvo::bus {

// The edges as straight segments, six numbers each (start, end): an edge of n points gives n - 1
// segments, or n when closed, the last back to its first point; fewer than two points give none,
// and so does a point where a surface closes on itself, which query.edges leaves out too.
std::vector<double> edge_segments(const std::vector<kernel::EdgePolyline>& edges);

}  // namespace kelvo::bus
