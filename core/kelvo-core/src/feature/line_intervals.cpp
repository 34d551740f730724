#include "feature/line_intervals.hpp"

#include <algorithm>
#include <cmath>

namespace kelvo::feature {

namespace {
constexpr double kIntervalMeetTolerance = 1e-6;
}

std::vector<LineInterval> merge_line_intervals(std::vector<LineInterval> intervals) {
  // A range with an end that is not a number has no place in the order (and would break the sort).
  std::erase_if(intervals, [](const LineInterval& i) { return !std::isfinite(i.start) || !std::isfinite(i.end); });
  // Stable, so that equal starts fold in the order they were gathered.
  std::stable_sort(intervals.begin(), intervals.end(),
                   [](const LineInterval& a, const LineInterval& b) { return a.start < b.start; });
  std::vector<LineInterval> merged;
  for (const LineInterval& next : intervals) {
    if (merged.empty() || next.start > merged.back().end + kIntervalMeetTolerance) {
      merged.push_back(next);
      continue;
    }
    LineInterval& last = merged.back();
    if (std::fabs(next.start - last.start) <= kIntervalMeetTolerance) last.start_flag = last.start_flag && next.start_flag;
    if (next.end > last.end + kIntervalMeetTolerance) {
      last.end = next.end;
      last.end_flag = next.end_flag;
    } else if (std::fabs(next.end - last.end) <= kIntervalMeetTolerance) {
      last.end_flag = last.end_flag && next.end_flag;
    }
  }
  return merged;
}

}  // namespace kelvo::feature
