#pragma once
// A loft's geometry apart from its arguments: whether its sections lie where a loft can pass
// through them (neighbours on one plane, a ring's ends on one plane, a tip on its section's plane),
// and the loft itself, straight through the sections, along a centerline (with or without a guide
// rail) or as a sheet.
#include <cstdint>
#include <optional>
#include <vector>

#include "feature/curve_chain.hpp"
#include "kelvo/curve_geometry.hpp"
#include "kelvo/geometry.hpp"
#include "kernel/kernel_error.hpp"
#include "kernel/lineage.hpp"
#include "kernel/loft.hpp"
#include "kernel/solid.hpp"

namespace kelvo::feature {

// Where one section lies, in the order the loft passes through them.
struct LoftSectionPlace {
  PlaneFrame frame;
  bool has_holes = false;
};

enum class LoftPlaceFault : std::uint8_t {
  section_hole = 0,         // `first` has holes
  neighbours_coplanar = 1,  // `first` and `second` (the next) lie on one plane
  ring_ends_coplanar = 2,   // a closed loft's last and first lie on one plane
  first_tip_flat = 3,       // the start tip lies on the first section's plane
  last_tip_flat = 4,        // the end tip lies on the last section's plane
};

struct LoftPlacement {
  LoftPlaceFault fault = LoftPlaceFault::section_hole;
  std::size_t first = 0;
  std::size_t second = 0;
};

// The first fault, in the order listed, or nothing. `along_centerline`: neighbours may share a
// plane, since the centerline carries the loft between them.
std::optional<LoftPlacement> check_loft_placement(const std::vector<LoftSectionPlace>& sections, bool closed,
                                                  bool along_centerline, const kernel::LoftOptions& options);

// The path a loft follows, when it follows one: a chain of body edges, or of sketch curves given in
// travel order.
struct LoftPath {
  const CurveChain* centerline = nullptr;
  const CurveChain* guide = nullptr;
  const std::vector<CurveGeometry>* centerline_curves = nullptr;  // sketch chains only
  const std::vector<CurveGeometry>* guide_curves = nullptr;
};

// Empty, with `error` set, on refusal; a sheet keeps no history.
kernel::Solid build_loft(const std::vector<SketchRegion>& sections, const kernel::LoftOptions& options, bool surface,
                         const LoftPath& path, kernel::KernelError& error, kernel::NamingHistory& history);

}  // namespace kelvo::feature
