#pragma once
// A solid (or a sheet) through an ordered list of closed sketch regions, optionally starting or
// ending at a point, closing into a ring, or following a centerline a guide rail may steer. The
// sections are taken in the order given: nothing sorts them. No Open CASCADE here.
#include <cstdint>
#include <optional>
#include <vector>

#include "kernel/kernel_error.hpp"
#include "kernel/lineage.hpp"
#include "kernel/solid.hpp"
#include "kernel/types.hpp"

namespace kelvo::kernel {

enum class LoftTransition : std::uint8_t { smooth = 0, ruled = 1 };

struct LoftOptions {
  LoftTransition transition = LoftTransition::smooth;
  bool closed = false;  // the last section joins back to the first
  std::optional<Vec3> start_point;  // mm, before the first section
  std::optional<Vec3> end_point;    // mm, after the last section
};

// A solid through the sections; the naming history's origins are outer-loop curve indices counted
// across all sections in order.
Solid make_loft(const std::vector<kelvo::SketchRegion>& sections, const LoftOptions& options,
                KernelError& error, NamingHistory* history);
// A sheet through the sections, without naming history.
Solid make_loft_surface(const std::vector<kelvo::SketchRegion>& sections,
                        const LoftOptions& options, KernelError& error);
// Along a centerline drawn in a sketch; an empty rail means none.
Solid make_loft_along_curves(const std::vector<kelvo::SketchRegion>& sections,
                             const LoftOptions& options, const PlaneFrame& centerline_frame,
                             const std::vector<Curve2d>& centerline, const CurveChain& rail,
                             KernelError& error, NamingHistory* history);
// Along a centerline of one body's edges (indices into its edge order); no rail indices means none.
Solid make_loft_along_edges(const std::vector<kelvo::SketchRegion>& sections,
                            const LoftOptions& options, const Shape& body,
                            const std::vector<std::uint64_t>& centerline,
                            const std::vector<std::uint64_t>& rail, KernelError& error,
                            NamingHistory* history);

}  // namespace kelvo::kernel
