// The per-face reads and the build-fit plan in process, on bodies the registry's representation gate
// keeps from them over the bus: what the handlers themselves answer for a mesh or a freeform body.
#include <gtest/gtest.h>

#include <utility>

#include "document/document.hpp"
#include "geometry_family.hpp"

namespace kelvo::bus {

CommandDef query_draft();
CommandDef query_wall_thickness();
CommandDef query_build_fit();

namespace {

struct DesignReads : test::GeometryFamily {
  DesignReads() {
    doc::BodyDraft scan;
    scan.mesh = mesh::Triangles{{0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3}};
    document().create_body(std::move(scan));
    doc::BodyDraft cage;
    cage.cage = doc::Cage{{0, 0, 0, 400, 0, 0, 0, 400, 0}, {{0, 1, 2}}, {}, {}, std::nullopt};
    document().create_body(std::move(cage));
  }
};

TEST_F(DesignReads, BodiesWithoutExactFacesHaveNoRows) {
  for (const char* body : {"bd:1", "bd:2"}) {
    SCOPED_TRACE(body);
    const Outcome drafts = run_definition(query_draft(), {{"bodyId", body}, {"pull", {{"x", 0}, {"y", 0}, {"z", 1}}}});
    ASSERT_TRUE(drafts.ok) << drafts.error.message;
    EXPECT_EQ(drafts.result, json({{"bodyId", body}, {"faces", json::array()}}));
    const Outcome walls = run_definition(query_wall_thickness(), {{"bodyId", body}});
    ASSERT_TRUE(walls.ok) << walls.error.message;
    EXPECT_EQ(walls.result, json({{"bodyId", body}, {"faces", json::array()}}));
  }
}

TEST_F(DesignReads, AFreeformBodyHasNoBoxToPlanBy) {
  // The gate refuses a cage over the bus; the handler alone measures it as the zero box.
  const Outcome plan = run_definition(query_build_fit(), {{"bodyId", "bd:2"}, {"volume", {{"x", 100}, {"y", 100}, {"z", 100}}}});
  ASSERT_TRUE(plan.ok) << plan.error.message;
  EXPECT_EQ(plan.result["fits"], true);
  EXPECT_EQ(plan.result["cuts"], json::array());
  EXPECT_FALSE(run("query.build_fit", {{"bodyId", "bd:2"}, {"volume", {{"x", 100}, {"y", 100}, {"z", 100}}}}).ok);
  const Outcome scan = run("query.build_fit", {{"bodyId", "bd:1"}, {"volume", {{"x", 0.5}, {"y", 1}, {"z", 1}}}});
  ASSERT_TRUE(scan.ok) << scan.error.message;
  EXPECT_EQ(scan.result["pieces"], json({{"x", 2}, {"y", 1}, {"z", 1}, {"total", 2}}));
}

}  // namespace
}  // namespace kelvo::bus
