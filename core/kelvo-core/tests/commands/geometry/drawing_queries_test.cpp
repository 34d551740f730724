// The drawing queries in process: how their arguments are read, the display-mesh cache they draw
// through, and a connection that cannot carry binary frames.
#include <gtest/gtest.h>

#include <tuple>

#include "document/document.hpp"
#include "geometry_family.hpp"
#include "modelling/tessellation_reply.hpp"
#include "timeline_test_commands.hpp"

namespace kelvo::bus {
namespace {

using test::GeometryFamily;

// The encoding is matched as it stands, with no folding of case or trimming of spaces. A value
// that is not text, or arguments that are not even an object, mean no binary and must not throw.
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
  // The list comes from the client, so entries of other types stand around the one that is text
  // and have to be passed over.
  const json known = {{"knownMeshes", {1, nullptr, "abc-1-1-64", json::array({"k"})}}};
  EXPECT_TRUE(known_meshes_contain(known, "abc-1-1-64"));
  // A key that is merely the start of a listed one is a different mesh: here the density would be
  // another.
  EXPECT_FALSE(known_meshes_contain(known, "abc-1-1-6"));
  EXPECT_FALSE(known_meshes_contain(known, "k")) << "a nested list is passed over";
  EXPECT_FALSE(known_meshes_contain({{"knownMeshes", nullptr}}, "k"));
  EXPECT_FALSE(known_meshes_contain(json::object(), "k")) << "arguments without the list know no mesh";
  EXPECT_EQ(mesh_encodings(), json({"json", "binary"}));
}

// Drawn once per body, revision and density; an edit of the body draws it afresh.
TEST_F(GeometryFamily, ABodyIsMeshedOncePerRevisionAndDensity) {
  // Has to come before the first `made`, as the test commands below are run through this registry.
  kelvo::test::register_timeline_test_commands(registry);
  made("body.test_box", {{"size", 10}});
  // A reference and not a copy, so the counters read below move with each query.
  const doc::DisplayMeshCache& cache = document().mesh_cache();
  const json first = made("query.tessellate", {{"bodyId", "bd:1"}});
  EXPECT_EQ(made("query.tessellate", {{"bodyId", "bd:1"}}), first);
  // The same body and revision at another density is a separate entry, and the second miss.
  made("query.tessellate", {{"bodyId", "bd:1"}, {"segments", 8}});
  // Three queries so far: the first and the one with 8 segments missed, and the repeat was the
  // hit.
  EXPECT_EQ(cache.misses, 2u);
  EXPECT_EQ(cache.hits, 1u);

  made("feature.test_grow", {{"body", "bd:1"}, {"by", 5}});
  const json grown = made("query.tessellate", {{"bodyId", "bd:1"}});
  // The edit gave the body a new revision, so the entry drawn before it no longer answers.
  EXPECT_EQ(cache.misses, 3u);
  EXPECT_NE(grown["positions"], first["positions"]);

  // A connection that carries no binary frames (as the journal's replay) numbers them 0.
  const json framed = made("query.tessellate", {{"bodyId", "bd:1"}, {"encoding", "binary"}});
  EXPECT_EQ(framed["binary"]["sequence"], 0);
  // Positions are a flat list of three numbers a vertex, so the binary reply describes the same
  // mesh as the JSON one.
  EXPECT_EQ(framed["vertexCount"], grown["positions"].size() / 3);
}

// Cages and fields are drawn once per revision and density like exact bodies; one that cannot be
// drawn is refused in the words of its drawing failure, naming the body, and nothing is cached.
TEST_F(GeometryFamily, CagesAndFieldsAreDrawnOnceOrRefusedAsUndrawn) {
  // Bodies are numbered in the order they are created, so the four drafts become bd:1 to bd:4,
  // which the queries below name.
  doc::BodyDraft cage;
  cage.cage = doc::Cage{{0, 0, 0, 1, 0, 0, 0, 1, 0}, {{0, 1, 2}}, {}, {}, std::nullopt};
  document().create_body(std::move(cage));
  doc::BodyDraft field;
  // The numbers of a stored sphere are its center and then its radius.
  field.field_nodes = std::vector<doc::FieldNodeRecord>{{"sphere", {0, 0, 0, 1}, {}}};
  document().create_body(std::move(field));
  doc::BodyDraft stray;
  // The cage has points 0 to 2, so a face that names point 3 cannot be drawn.
  stray.cage = doc::Cage{{0, 0, 0, 1, 0, 0, 0, 1, 0}, {{0, 1, 3}}, {}, {}, std::nullopt};
  document().create_body(std::move(stray));
  doc::BodyDraft empty;
  // Two spheres of radius 1 with centers 10 apart share no point, so their intersection, the last
  // node and thus the body, is empty. The nodes themselves are well formed; it is the drawing that
  // finds nothing.
  empty.field_nodes = std::vector<doc::FieldNodeRecord>{
      {"sphere", {-5, 0, 0, 1}, {}}, {"sphere", {5, 0, 0, 1}, {}}, {"intersect", {0}, {0, 1}}};
  document().create_body(std::move(empty));

  const doc::DisplayMeshCache& cache = document().mesh_cache();
  for (const auto& [body, representation] :
       std::vector<std::pair<std::string, std::string>>{{"bd:1", "subdiv"}, {"bd:2", "field"}}) {
    // The first query of each body draws it and the second must return the same reply from the
    // cache, which makes the two hits counted after the loop.
    const json first = made("query.tessellate", {{"bodyId", body}, {"segments", 8}});
    EXPECT_EQ(first["representation"], representation);
    EXPECT_GT(first["triangleCount"], 0);
    EXPECT_EQ(made("query.tessellate", {{"bodyId", body}, {"segments", 8}}), first);
  }
  EXPECT_EQ(cache.hits, 2u);
  for (const auto& [body, message_id, message] : std::vector<std::tuple<std::string, std::string, std::string>>{
           {"bd:3", "query.tessellate.cage_undrawn",
            "The cage of bd:3 cannot be drawn: face 0 names point 3, and the cage has 3 points."},
           {"bd:4", "query.tessellate.field_undrawn", "The field of bd:4 cannot be drawn: it holds no material."}}) {
    // No density is given here, unlike above: the refusal must come at the default one too.
    const Outcome refused = run("query.tessellate", {{"bodyId", body}});
    ASSERT_FALSE(refused.ok) << body;
    EXPECT_EQ(wire_code(refused.error.code), "KERNEL_OP_FAILED");
    EXPECT_EQ(refused.error.messageMark->id, message_id);
    // The body is named both in the sentence and as an entity, so a client need not read it out of
    // the text.
    EXPECT_EQ(refused.error.entities, std::vector<std::string>{body});
    EXPECT_EQ(refused.error.message, message);
  }
  // Neither refusal was answered from the cache, so the count stands where the drawn bodies left
  // it.
  EXPECT_EQ(cache.hits, 2u);
}

}  // namespace
}  // namespace kelvo::bus
