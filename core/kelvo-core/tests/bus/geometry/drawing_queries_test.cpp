// The drawing queries in process: how their arguments are read, the display-mesh cache they draw
// through, and a connection that cannot carry binary frames.
#include <gtest/gtest.h>

#include "bus/tessellation_reply.hpp"
#include "document/document.hpp"
#include "geometry_family.hpp"
#include "timeline_commands.hpp"

namespace kelvo::bus {
namespace {

using test::GeometryFamily;

TEST(TessellationArguments, BinaryOnlyWhenAskedExactlyAndKnownMeshesByteForByte) {
  for (const auto& [args, binary] : std::vector<std::pair<json, bool>>{{{{"encoding", "binary"}}, true},
                                                                       {{{"encoding", "Binary"}}, false},
                                                                       {{{"encoding", "binary "}}, false},
                                                                       {{{"encoding", "json"}}, false},
                                                                       {{{"encoding", 1}}, false},
                                                                       {json::object(), false},
                                                                       {json::array({"binary"}), false}}) {
    EXPECT_EQ(wants_binary_mesh(args), binary) << args;
  }
  const json known = {{"knownMeshes", {1, nullptr, "abc-1-1-64", json::array({"k"})}}};
  EXPECT_TRUE(known_meshes_contain(known, "abc-1-1-64"));
  EXPECT_FALSE(known_meshes_contain(known, "abc-1-1-6"));
  EXPECT_FALSE(known_meshes_contain(known, "k")) << "a nested list is passed over";
  EXPECT_FALSE(known_meshes_contain({{"knownMeshes", nullptr}}, "k"));
  EXPECT_THROW(known_meshes_contain(json::object(), "k"), json::out_of_range);
  EXPECT_EQ(mesh_encodings(), json({"json", "binary"}));
}

// Drawn once per body, revision and density; an edit of the body draws it afresh.
TEST_F(GeometryFamily, ABodyIsMeshedOncePerRevisionAndDensity) {
  kelvo::test::register_timeline_test_commands(registry);
  made("body.test_box", {{"size", 10}});
  const doc::DisplayMeshCache& cache = document().mesh_cache();
  const json first = made("query.tessellate", {{"bodyId", "bd:1"}});
  EXPECT_EQ(made("query.tessellate", {{"bodyId", "bd:1"}}), first);
  made("query.tessellate", {{"bodyId", "bd:1"}, {"segments", 8}});
  EXPECT_EQ(cache.misses, 2u);
  EXPECT_EQ(cache.hits, 1u);

  made("feature.test_grow", {{"body", "bd:1"}, {"by", 5}});
  const json grown = made("query.tessellate", {{"bodyId", "bd:1"}});
  EXPECT_EQ(cache.misses, 3u);
  EXPECT_NE(grown["positions"], first["positions"]);

  // A connection that carries no binary frames (as the journal's replay) numbers them 0.
  const json framed = made("query.tessellate", {{"bodyId", "bd:1"}, {"encoding", "binary"}});
  EXPECT_EQ(framed["binary"]["sequence"], 0);
  EXPECT_EQ(framed["vertexCount"], grown["positions"].size() / 3);
}

}  // namespace
}  // namespace kelvo::bus
