#pragma once
// A freeform cage fitted to a closed triangle mesh (a scan): laid out in quads, refined once, its
// points moved in rounds of least squares until the smooth limit surface lies on the scan, then the
// surface measured against the scan.
#include <cstdint>
#include <stop_token>
#include <vector>

#include "kelvo/reason.hpp"
#include "mesh/subdivision.hpp"

namespace kelvo::mesh {

struct SubdivFitOptions {
  std::int64_t faces = 384;   // cage faces asked for
  std::uint64_t levels = 2;   // of the limit rows the rounds fit; measuring refines one more
  std::uint64_t rounds = 8;   // at most
  double smoothing = 0.02;
  // Once asked, no further round is solved, and the fit fails (stopping.hpp).
  std::stop_token stop;
};

struct SubdivFitResult {
  Reason reason;      // set: the fit failed, and the rest is partly filled at most
  WorkingCage cage;   // points and faces only
  std::uint64_t layout_quads = 0;
  std::uint64_t layout_triangles = 0;
  std::uint64_t rounds = 0;
  double deviation_max = 0.0;   // mm, surface to scan or scan to surface, whichever is farther
  double deviation_mean = 0.0;  // mm, over the measured scan points
  std::uint64_t measured_points = 0;
  std::uint64_t folded = 0;  // drawn triangles of the surface facing against the scan
};

// `positions` three per point, `triangles` three indices each, in the scan's own winding. Never
// throws for geometry: every failure is the result's reason.
SubdivFitResult& fit_subdiv_cage(SubdivFitResult& result, const std::vector<double>& positions,
                                 const std::vector<std::uint32_t>& triangles, const SubdivFitOptions& options);

}  // namespace kelvo::mesh
