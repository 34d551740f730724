// The edges the web viewer's page draws, as straight segments.
#include <gtest/gtest.h>

#include <vector>

#include "viewer_replies.hpp"

namespace kelvo::bus {
namespace {

TEST(ViewerReplies, EdgesAreDrawnAsTheirSegments) {
  const std::vector<double> square = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
  const auto edge = [](std::vector<double> points, bool closed, double length) {
    kernel::EdgePolyline polyline;
    polyline.points = std::move(points);
    polyline.closed = closed;
    polyline.length = length;
    return polyline;
  };
  const std::vector<double> segments = edge_segments({edge(square, true, 4), edge(square, false, 3),
                                                      edge({5, 5, 5}, true, 1), edge({}, true, 1),
                                                      edge(square, false, 0)});
  // Closed: 4 segments, the last back to the first point; open: 3; one point or none, or a point
  // where a surface closes on itself: nothing.
  ASSERT_EQ(segments.size(), 24u + 18u);
  EXPECT_EQ(std::vector<double>(segments.begin() + 18, segments.begin() + 24),
            (std::vector<double>{0, 1, 0, 0, 0, 0}));
  EXPECT_EQ(std::vector<double>(segments.begin() + 24, segments.begin() + 30),
            (std::vector<double>{0, 0, 0, 1, 0, 0}));
  EXPECT_TRUE(edge_segments({}).empty());
}

}  // namespace
}  // namespace kelvo::bus
