#pragma once
// A run of sketch curves or body edges named as one argument: the members as they were named and
// the order and direction in which the run travels them. The pointers refer into the open document
// and hold only while one command runs.
#include <cstdint>
#include <string>
#include <vector>

#include "kelvo/geometry.hpp"

namespace kelvo::sketch {
struct Sketch;
struct SketchCurve;
struct Bounds2;
}  // namespace kelvo::sketch

namespace kelvo::doc {
struct Body;
}

namespace kelvo::feature {

struct ChainMember {
  std::uint64_t id = 0;  // the curve number within its sketch, or the edge index within its body
  std::string text;      // the id text: canonical for a sketch curve, as named for a body edge
  const sketch::SketchCurve* curve = nullptr;  // none for a body edge
  // Sketch-plane coordinates (z 0) for a sketch curve, document axes for a body edge.
  Vec3 start;
  Vec3 end;
  bool closed = false;
  std::uint64_t start_node = 0;  // 0 until the members are ordered
  std::uint64_t end_node = 0;
  bool forward = true;  // travelled from start to end
};

struct CurveChain {
  std::vector<ChainMember> members;  // in the order they were named
  std::vector<std::size_t> order;    // indices into members, in travel order
  bool along_model = false;          // the members are body edges
  const sketch::Sketch* sketch = nullptr;
  const doc::Body* body = nullptr;
};

// The members' curve numbers or edge indices in travel order.
std::vector<std::uint64_t> chain_curve_refs(const CurveChain& chain);

// The extent along x of a box of sketch curves (curves_bounds); 0 for an empty box.
double box_width(const sketch::Bounds2& box);

}  // namespace kelvo::feature
