#pragma once
// A chain argument turned into what the generated-body commands follow: its resolved members,
// whether it closes, its exact length and a polyline of points evenly spaced by arc length.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "bus/command/outcome.hpp"
#include "document/document.hpp"
#include "feature/curve_chain.hpp"
#include "kelvo/curve_geometry.hpp"
#include "kelvo/geometry.hpp"
#include "kernel/kernel_error.hpp"
#include "modelling/curve_chains.hpp"

namespace kelvo::bus {

struct PathSpine {
  feature::CurveChain chain;
  PlaneFrame plane;                   // the sketch's, for a path of sketch curves
  std::vector<CurveGeometry> curves;  // a sketch path's curves in travel order and direction
  Vec3 start;                         // in document axes
  bool closed = false;
  double length = 0.0;
  std::vector<Vec3> samples;  // empty when `pitch` is longer than the path
};

// Resolves, checks, measures and samples the path: about 48 samples a pitch, 16 to 40000 steps. A path
// shorter than `pitch` is measured but not sampled, for the caller to refuse. `follower` words the
// hard-corner refusal: "chain", "rim", or anything else for a flexi spine.
std::optional<Outcome> sample_path_spine(const doc::Document& document, const json& ids, const ChainRole& role,
                                         std::string_view follower, double pitch, PathSpine& spine);

// The steps a path of `length` is sampled in at `pitch`: 48 a pitch, held to 16 .. 40000.
std::uint64_t path_spine_steps(double length, double pitch);

// The path's points at the stations, arc lengths in mm from its start, in one kernel call.
std::vector<PlaneFrame> path_stations(const PathSpine& spine, const std::vector<double>& stations,
                                      kernel::KernelError& error);
Outcome refuse_path_failure(std::string_view follower, const PathSpine& spine, const kernel::KernelError& error);

}  // namespace kelvo::bus
