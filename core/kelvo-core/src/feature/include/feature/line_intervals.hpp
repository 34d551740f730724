#pragma once
// Where a line runs inside material, gathered over several bodies and merged into one list.
#include <vector>

namespace kelvo::feature {

// A parameter range along a line; each end carries a flag of its own (which the caller sets, for
// example whether that end lies on a flat face).
struct LineInterval {
  double start = 0.0;
  double end = 0.0;
  bool start_flag = false;
  bool end_flag = false;

  bool operator==(const LineInterval&) const = default;
};

// Sorted by start, with intervals that overlap or meet within 1e-6 folded into one. Where two ends
// coincide within 1e-6 the merged end keeps its flag only when both had it. Ranges with an end
// that is not finite are dropped.
std::vector<LineInterval> merge_line_intervals(std::vector<LineInterval> intervals);

}  // namespace kelvo::feature
