#pragma once
// The tool solid of an emboss or a deboss: the volume a sketch region (the picture) fills when it
// is laid on one face of a body and raised off it or sunk into it. On a flat face the picture is
// projected straight onto the face's plane; on a cylindrical face it is wrapped round the cylinder,
// lengths across the axis kept as arc lengths at the face's radius. The caller joins or cuts the
// tool. No Open CASCADE here.
#include <cstdint>

#include "kernel/kernel_error.hpp"
#include "kernel/lineage.hpp"
#include "kernel/solid.hpp"
#include "kernel/region.hpp"

namespace kelvo::kernel {

// Why a picture could not be laid, for the caller's wording; all clear at entry.
struct EmbossDiagnosis {
  bool not_parallel = false;  // the sketch plane is not parallel to the face or to its axis
  bool past_half_turn = false;  // the wrapped picture reaches round more than half a turn
  bool off_face = false;  // part of the wrapped picture lands off the face
  bool through_axis = false;  // a wrapped wall would pass through the cylinder's axis

  bool operator==(const EmbossDiagnosis&) const = default;
};

// The picture from `start` to `end` (mm, `end` above `start`) along the face's outward normal, or
// outward radially on a cylinder. `naming` is cleared, then filled with the tool's history: the
// picture's boundary curves for the walls, the start and end flags for the two caps.
Solid emboss(const Shape& body, std::uint64_t face, const Region& picture, double start,
             double end, KernelError& error, EmbossDiagnosis& diagnosis, NamingHistory& naming);
Solid emboss_impl(const Shape& body, std::uint64_t face, const Region& picture, double start,
                  double end, KernelError& error, EmbossDiagnosis& diagnosis,
                  NamingHistory& naming);

}  // namespace kelvo::kernel
