#pragma once
// The working state of one cage fit, apart so that a benchmark can build a round's system exactly
// as the fit does. Its grids point into its own lists: it stays where it was made.
#include <cstdint>
#include <vector>

#include "mesh/limit_stencils.hpp"
#include "mesh/remesh.hpp"
#include "mesh/subdiv_fit.hpp"

namespace kelvo::mesh {

struct SubdivFitWork {
  std::vector<Vec3> scan_points;
  std::vector<SurfaceGrid::Corners> scan_triangles;
  double area = 0.0;
  double orientation = 1.0;  // -1 when the scan is wound inward
  double edge_length = 0.0;  // of the layout
  SurfaceGrid scan_grid;
  SubdivMesh cage;  // the layout refined once, checked
  CageTopology cage_topology;
  LimitStencils stencils;
  std::vector<CornerTriple> limit_triangles;
  std::vector<Vec3> samples;  // scan triangle centroids, about one per limit row
  double limit_cell = 0.0;
  double smoothing_weight = 0.0;
  std::vector<Vec3> X;  // the cage points being fitted
  std::vector<Vec3> limit_points;
  SurfaceGrid limit_grid;

  SubdivFitWork() = default;
  SubdivFitWork(const SubdivFitWork&) = delete;
  SubdivFitWork& operator=(const SubdivFitWork&) = delete;
};

// Checks the scan, lays it out, refines and checks the cage and builds everything the rounds read:
// false with the result's reason set when one of those fails.
bool prepare_subdiv_fit(SubdivFitWork& work, SubdivFitResult& result, const std::vector<double>& positions,
                        const std::vector<std::uint32_t>& triangles, const SubdivFitOptions& options);

// One round's least-squares system at the current points: the data rows, the sample rows and the
// smoothing rows, one right-hand side each.
void assemble_fit_round(SubdivFitWork& work, RowAccumulator& gather, SparseRows& rows, std::vector<Vec3>& rhs);

}  // namespace kelvo::mesh
