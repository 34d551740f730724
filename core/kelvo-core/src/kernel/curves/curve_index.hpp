#pragma once
// Indexes over a growing list of plane curves that answer the two repeat questions a view's
// cleaning asks of every curve, exactly as a walk over the whole list answers them, without that
// walk: a view of thousands of faces asked them of every curve against every other.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "curves/point_grid.hpp"
#include "kernel/types.hpp"

namespace kelvo::kernel {

// Whether `same_curve(kept, candidate)` holds for some curve of `curves`. The index follows the
// list, which may only grow: curves appended since the last question are filed before the next.
class CurveIndex {
 public:
  explicit CurveIndex(const std::vector<Curve2d>& curves);
  bool repeats(const Curve2d& candidate);

 private:
  void file_new_curves();
  bool repeats_unfiled(const Curve2d& candidate) const;

  const std::vector<Curve2d>& curves_;
  std::size_t filed_ = 0;
  PointGrid grid_;
  // Curves with no finite point to file them under: asked of every candidate.
  std::vector<std::uint32_t> unplaced_;
};

// Whether `line_on_line(line, kept)` holds for some curve of `curves`; the list may only grow, as
// above. Each segment is filed under the cells its box covers, in cells the size of the list's
// mean segment when the index is made; a segment much longer than that is asked of every line.
class SegmentIndex {
 public:
  explicit SegmentIndex(const std::vector<Curve2d>& curves);
  bool holds(const Curve2d& line);

 private:
  void file_new_curves();

  const std::vector<Curve2d>& curves_;
  std::size_t filed_ = 0;
  PointGrid grid_;
  std::vector<std::uint32_t> unplaced_;
};

}  // namespace kelvo::kernel
