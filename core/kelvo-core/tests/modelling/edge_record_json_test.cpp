// The objects the edge query sends each edge as.
#include <gtest/gtest.h>

#include "modelling/tessellation_reply.hpp"

namespace kelvo::bus {
namespace {

using kernel::EdgeRecord;

// Writes one EdgeRecord to JSON twice: the bisector key is there as null until has_bisector is
// set, then holds an origin and a direction. Points go out as one flat list, so the six numbers
// are the ends (0, 0, 0) and (1, 0, 0).
TEST(EdgeRecordJson, NamesTheEdgeAndWritesANullOrFullBisector) {
  EdgeRecord record;
  record.curve = "line";
  record.points = {0, 0, 0, 1, 0, 0};
  record.length = 1;
  EXPECT_EQ(edge_record_json("eg:1.0", record),
            (json{{"id", "eg:1.0"}, {"curve", "line"}, {"closed", false}, {"length", 1.0},
                  {"points", {0.0, 0.0, 0.0, 1.0, 0.0, 0.0}}, {"bisector", nullptr}}));
  record.has_bisector = true;
  record.bisector_origin = {0.5, 0, 0};
  record.bisector_direction = {0, -1, 0};
  EXPECT_EQ(edge_record_json("eg:1.0", record)["bisector"],
            (json{{"origin", {{"x", 0.5}, {"y", 0.0}, {"z", 0.0}}}, {"direction", {{"x", 0.0}, {"y", -1.0}, {"z", 0.0}}}}));
}

}  // namespace
}  // namespace kelvo::bus
