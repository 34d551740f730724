// What the web viewer's page reads out of the tessellation and edge replies.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "viewer_replies.hpp"

namespace kelvo::bus {
namespace {

TEST(ViewerReplies, ReadsTheQueriesRepliesAsThePageCarriesThem) {
  const json square = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
  const json reply = {{"edges",
                       {{{"points", square}, {"closed", true}},
                        {{"points", square}, {"closed", false}},
                        {{"points", square}},
                        {{"points", {5, 5, 5}}, {"closed", true}},
                        {{"closed", true}}}}};
  const std::vector<double> segments = read_edge_segments(reply);
  // Closed: 4 segments, the last back to the first point; open: 3; one point or none: nothing.
  ASSERT_EQ(segments.size(), 24u + 18u + 18u);
  EXPECT_EQ(std::vector<double>(segments.begin() + 18, segments.begin() + 24),
            (std::vector<double>{0, 1, 0, 0, 0, 0}));
  EXPECT_EQ(std::vector<double>(segments.begin() + 24, segments.begin() + 30),
            (std::vector<double>{0, 0, 0, 1, 0, 0}));
  EXPECT_TRUE(read_edge_segments(json::object()).empty());
  EXPECT_TRUE(read_edge_segments(json{{"edges", "none"}}).empty());

  EXPECT_EQ(read_number_list(json{{"positions", {1.5, "x", -2}}}, "positions"), (std::vector<double>{1.5, 0, -2}));
  EXPECT_TRUE(read_number_list(json{{"positions", 3}}, "positions").empty());
  EXPECT_TRUE(read_number_list(json::array(), "positions").empty());
  EXPECT_EQ(read_index_list(json{{"indices", {0, 4294967295ll, -1, 4294967296ll, 2.5}}}),
            (std::vector<std::uint32_t>{0, 4294967295u, 0, 0, 0}));
}

}  // namespace
}  // namespace kelvo::bus
