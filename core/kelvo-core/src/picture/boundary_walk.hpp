#pragma once
// A region's boundary as it was walked along the pixel edges: the heading of each step, and the
// corner every 64th step starts from; its points are the steps' midpoints. A boundary may hold
// millions of points, so each costs a byte, and a point is found again from the nearest kept corner.
#include <cstdint>
#include <vector>

#include "picture/picture_tracing.hpp"

namespace kelvo::picture {

class BoundaryWalk {
public:
  // Headings 0 .. 3: right, down, left and up on the screen.
  static constexpr int step_x[4] = {1, 0, -1, 0};
  static constexpr int step_y[4] = {0, 1, 0, -1};

  // The next step, from corner (x, y).
  void step(std::int64_t x, std::int64_t y, int heading) {
    if (headings_.size() % kKept == 0) corners_.push_back({x, y});
    headings_.push_back(static_cast<std::uint8_t>(heading));
  }

  std::size_t size() const { return headings_.size(); }

  // Reads the points in order from point k (at most size()), going on from the first after the last.
  class Reader {
  public:
    Reader(const BoundaryWalk& walk, std::size_t k) : walk_(&walk), k_(k) {
      if (k == walk.size()) return;
      const Corner& kept = walk.corners_[k / kKept];
      x_ = kept.x;
      y_ = kept.y;
      for (std::size_t j = k - k % kKept; j < k; ++j) {
        x_ += step_x[walk.headings_[j]];
        y_ += step_y[walk.headings_[j]];
      }
    }

    PixelPoint next() {
      if (k_ == walk_->headings_.size()) {
        k_ = 0;
        x_ = walk_->corners_.front().x;
        y_ = walk_->corners_.front().y;
      }
      const int h = walk_->headings_[k_++];
      const PixelPoint point{static_cast<double>(x_) + step_x[h] * 0.5, static_cast<double>(y_) + step_y[h] * 0.5};
      x_ += step_x[h];
      y_ += step_y[h];
      return point;
    }

  private:
    const BoundaryWalk* walk_;
    std::size_t k_;
    std::int64_t x_ = 0;
    std::int64_t y_ = 0;
  };

  PixelPoint operator[](std::size_t k) const { return Reader(*this, k).next(); }

private:
  static constexpr std::size_t kKept = 64;

  struct Corner {
    std::int64_t x = 0;
    std::int64_t y = 0;
  };

  std::vector<std::uint8_t> headings_;
  std::vector<Corner> corners_;
};

}  // namespace kelvo::picture
