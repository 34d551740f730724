#pragma once
// The solid builders of a loft: in runs of ThruSections split where the sections turn back (or
// where the caller says), and along a centerline with Open CASCADE's pipe shell. Kernel-private.
// Refusals go into the KernelError; Open CASCADE failures reach the loft's guard.
#include <TopoDS_Shape.hxx>
#include <TopoDS_Wire.hxx>

#include <cstdint>
#include <optional>
#include <vector>

#include "kernel/kernel_error.hpp"
#include "kernel/loft.hpp"
#include "kernel/region.hpp"
#include "loft/loft_sections.hpp"
#include "loft/loft_support.hpp"
#include "naming/face_keys.hpp"
#include "naming/naming_history.hpp"

namespace kelvo::kernel {

// One section made ready: its outer wire and its edges with the curve index each came from
// (`first_origins`; `second_origins` holds the following section's indices for a corner section).
struct PreparedSection {
  PlaneFrame frame;
  TopoDS_Wire wire;
  LoftSection edges;
};

struct LoftBuild {
  TopoDS_Shape shape;
  CapFaces caps;
  TrackedShapes tracked;
};

// Indices of the sections (never the first or last) where the centroid steps do not both run the
// same way along the section's own normal (beyond 1e-6), in increasing order.
std::vector<std::size_t> find_turning_sections(const std::vector<PlaneFrame>& frames,
                                               const std::vector<Vec3>& centroids);

// Whether sections [first, last] all have the same number of edges.
bool sections_match_edge_for_edge(const std::vector<PreparedSection>& sections, std::size_t first,
                                  std::size_t last);

// One ThruSections solid through sections [first, last].
bool loft_run(const std::vector<PreparedSection>& sections, std::size_t first, std::size_t last,
              bool ruled, bool closed, const std::optional<Vec3>& start_point,
              const std::optional<Vec3>& end_point, LoftBuild& run, KernelError& error);

// The loft as runs fused one after the other; a closed loft is one run.
bool loft_in_runs(const std::vector<PreparedSection>& sections, const LoftOptions& options,
                  const std::vector<std::size_t>& extra_splits, LoftBuild& build,
                  KernelError& error);

// All sections in one pipe shell along the centerline (steered by the rail when not null).
bool loft_along_pipe(const std::vector<PreparedSection>& sections, const TopoDS_Wire& centerline,
                     const TopoDS_Wire& rail, bool has_corners, LoftBuild& build,
                     KernelError& error);

}  // namespace kelvo::kernel

namespace kelvo::kernel {

// Sections placed along a straight-edged centerline with corners: a section is blended on the
// mitre plane of every corner between two named sections, and the straight stretches are lofted
// in runs split there.
bool loft_along_polyline(const std::vector<PreparedSection>& sections,
                         const TopoDS_Wire& centerline, LoftBuild& build, KernelError& error);

// The section at `t` (0 the section before, 1 the one after) of the blend between two sections
// carried onto one corner plane, with each edge's curve index traced to both.
bool make_corner_section(const CarriedSection& before, const LoftSection& before_edges,
                         const CarriedSection& after, const LoftSection& after_edges, double t,
                         TopoDS_Wire& wire, LoftSection& edges);

}  // namespace kelvo::kernel
