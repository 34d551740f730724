#pragma once
// The graph profile finding walks: the ends of the open curves merged into vertices, two directed
// half-edges per curve, the curves that dangle pruned away, the faces walked with the region on
// their left, and the pruned curves gathered into open chains. Private to the profile finder.
#include <cstddef>
#include <vector>

#include "sketch/profiles.hpp"

namespace kelvo::sketch {

// Open curve i owns end points 2i (its start) and 2i + 1 (its end), and half-edges 2i (walked
// forward, from its start vertex) and 2i + 1 (walked backwards).
struct ProfileGraph {
  std::vector<const SketchCurve*> curves;
  std::vector<Vec2> points;          // per end point
  std::vector<std::size_t> vertex;   // per end point
  std::size_t vertex_count = 0;
  std::vector<bool> removed;         // per curve: pruned, it takes part in no loop
  // Per vertex, the half-edges leaving it that were not pruned, in the order a walk turns
  // through them; and per half-edge, its place in that list.
  std::vector<std::vector<std::size_t>> leaving;
  std::vector<std::size_t> place;
};

// `curves` are the open curves in the order met; the graph keeps the pointers.
ProfileGraph build_profile_graph(std::vector<const SketchCurve*> curves);

// Every cycle of half-edges that turns as far left as it can at each vertex, from the lowest
// unvisited half-edge up: the counter-clockwise boundaries of the bounded faces and the
// clockwise outer boundary of every connected piece. Each walk is its half-edges in order.
std::vector<std::vector<std::size_t>> walk_faces(const ProfileGraph& graph);

// The pruned curves as chains, each following its curves through vertices that two of them meet
// at; steps name the curves by their sketch numbers.
std::vector<OpenChain> open_chains(const ProfileGraph& graph);

}  // namespace kelvo::sketch
