// What is known of a mesh passing through itself, in process where the records and the count of
// checks show: worked out where a solid becomes a mesh, left unknown by an import (which may only
// be viewed, measured or exported), carried to the mesh bodies made from either, read by the
// booleans, and kept by them when they had to work it out.
#include <gtest/gtest.h>

#include "base/base64.hpp"
#include "document/document.hpp"
#include "geometry_family.hpp"
#include "kernel/mesh_exchange.hpp"
#include "kernel/primitives.hpp"
#include "mesh/solid.hpp"

namespace kelvo::bus::test {
namespace {

using enum mesh::SelfIntersection;

struct MeshSelfIntersection : GeometryFamily {
  static std::uint64_t checks() { return mesh::self_intersection_checks(); }

  // Boxes given as {corner, width, depth, height} written as one STL file, imported and copied
  // into a mesh body: the body's id.
  std::string imported(const std::vector<std::pair<Vec3, Vec3>>& boxes) {
    kernel::KernelError error;
    std::vector<kernel::Shape> shapes;
    for (const auto& [corner, size] : boxes) shapes.push_back(kernel::make_box(corner, size.x, size.y, size.z, error).shape);
    const std::string bytes = kernel::write_stl(shapes, 0.1, kernel::StlEncoding::binary, error).bytes;
    EXPECT_FALSE(error.reports_failure()) << error.message;
    const json reference = made("import.stl", {{"content", base64url_encode(bytes)}});
    return made("body.from_reference_mesh", {{"mesh", reference["meshId"]}})["bodyId"];
  }
  std::string meshed_box(const Vec3& corner, const Vec3& size) {
    const json box = made("body.box", {{"width", size.x}, {"depth", size.y}, {"height", size.z},
                                       {"origin", {{"x", corner.x}, {"y", corner.y}, {"z", corner.z}}}});
    return made("body.to_mesh", {{"body", box["bodyId"]}})["bodyId"];
  }
  mesh::SelfIntersection answer_of(const std::string& body) {
    return document().find(doc::parse_number<doc::BodyNumber>(body))->mesh_self_intersection;
  }
  // A copy of the body's mesh made by something that does not say what it knows.
  std::string unsaid_copy(const std::string& body) {
    doc::BodyDraft unsaid;
    unsaid.mesh = document().find(doc::parse_number<doc::BodyNumber>(body))->mesh;
    unsaid.command = "test.unsaid";
    unsaid.client_id = client.client_id();
    return document().create_body(std::move(unsaid)).id;
  }
};

TEST_F(MeshSelfIntersection, TwoBoxesCrossingInOneFileAreFlaggedByTheFirstBooleanAndRefusedWithoutAnotherCheck) {
  std::uint64_t before = checks();
  const std::string crossing = imported({{{0, 0, 0}, {10, 10, 10}}, {{5, 5, 5}, {10, 10, 10}}});
  EXPECT_EQ(checks(), before);
  EXPECT_EQ(document().reference_meshes().back().self_intersection, unknown);
  EXPECT_EQ(answer_of(crossing), unknown);
  const std::string block = meshed_box({-5, -5, -5}, {30, 30, 4});
  EXPECT_EQ(answer_of(block), clean);

  struct Case {
    const char* name;
    const char* command;
    json args;
    const char* message_id;
  };
  const std::vector<Case> cases = {
      {"a tool", "feature.combine", {{"target", block}, {"tools", {crossing}}, {"operation", "cut"}},
       "feature.combine.mesh_unreadable"},
      {"the target", "feature.combine", {{"target", crossing}, {"tools", {block}}, {"operation", "join"}},
       "feature.combine.mesh_unreadable"},
      {"split", "feature.split", {{"body", crossing}, {"plane", "XY"}}, "feature.split.mesh_unreadable"},
  };
  before = checks();
  const std::uint64_t revision = document().revision();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome refused = run(c.command, c.args);
    ASSERT_FALSE(refused.ok);
    ASSERT_TRUE(refused.error.messageMark);
    EXPECT_EQ(refused.error.messageMark->id, c.message_id);
    EXPECT_EQ(refused.error.entities, std::vector<std::string>{crossing});
    EXPECT_NE(refused.error.message.find("passes through itself"), std::string::npos) << refused.error.message;
    EXPECT_EQ(answer_of(crossing), passes_through);
  }
  EXPECT_EQ(checks() - before, 1u);
  EXPECT_EQ(document().revision(), revision);
}

TEST_F(MeshSelfIntersection, ACleanImportCutTwiceIsCheckedOnceAndItsPiecesNever) {
  std::uint64_t before = checks();
  const std::string bar = imported({{{0, 0, 0}, {40, 10, 10}}});
  const std::string near_slab = meshed_box({9, -5, -5}, {2, 20, 20});
  const std::string far_slab = meshed_box({29, -5, -5}, {2, 20, 20});
  EXPECT_EQ(checks() - before, 2u);
  EXPECT_EQ(answer_of(bar), unknown);

  before = checks();
  const json first = made("feature.combine", {{"target", bar}, {"tools", {near_slab}}, {"operation", "cut"}});
  EXPECT_EQ(checks() - before, 1u);
  before = checks();
  const json second = made("feature.combine", {{"target", bar}, {"tools", {far_slab}}, {"operation", "cut"}});
  EXPECT_EQ(checks(), before);
  for (const json& cut : {first, second}) {
    for (const json& piece : cut["bodyIds"]) EXPECT_EQ(answer_of(piece), clean) << piece;
  }
  const json middle = made("construct.plane", {{"type", "offset"}, {"plane", "XY"}, {"distance", 5}});
  made("feature.split", {{"body", bar}, {"constructionPlane", middle["planeId"]}});
  EXPECT_EQ(checks(), before);
}

TEST_F(MeshSelfIntersection, AnUnknownAnswerIsWorkedOutByTheFirstBooleanAndKept) {
  const std::string bar = meshed_box({0, 0, 0}, {40, 10, 10});
  const std::string slab = meshed_box({9, -5, -5}, {2, 20, 20});
  const std::string tool = unsaid_copy(slab);
  EXPECT_EQ(answer_of(tool), unknown);

  std::uint64_t before = checks();
  const json args = {{"target", bar}, {"tools", {tool}}, {"operation", "cut"}, {"keepTools", true}};
  made("feature.combine", args);
  EXPECT_EQ(checks() - before, 1u);
  EXPECT_EQ(answer_of(tool), clean);
  before = checks();
  made("feature.combine", {{"target", bar}, {"tools", {tool}}, {"operation", "join"}, {"keepTools", true}});
  EXPECT_EQ(checks(), before);

  // Undoing the booleans, which never changed the tool, leaves it what was found; undoing and
  // redoing its own step brings back the record that step made, of which nothing was known.
  ASSERT_TRUE(run("doc.undo").ok);
  ASSERT_TRUE(run("doc.undo").ok);
  EXPECT_EQ(answer_of(tool), clean);
  ASSERT_TRUE(run("doc.undo").ok);
  ASSERT_TRUE(run("doc.redo").ok);
  EXPECT_EQ(answer_of(tool), unknown);
}

// Both booleans of a dowelled piece, the measuring intersection and the cut, read one answer: a
// piece of which nothing was known is checked once, and keeps the answer even when its sockets are
// refused; the socketed pieces are known to pass through nothing.
TEST_F(MeshSelfIntersection, DowelledPiecesAreCheckedOnceForBothBooleansAndKeepTheAnswer) {
  const std::string top = unsaid_copy(meshed_box({0, 0, 10}, {20, 40, 10}));
  const std::string bottom = meshed_box({0, 0, 0}, {20, 40, 10});
  ASSERT_EQ(answer_of(top), unknown);

  std::uint64_t before = checks();
  const std::uint64_t revision = document().revision();
  const Outcome too_deep = run("feature.dowel", {{"bodyIds", {top, bottom}}, {"depth", 12}});
  ASSERT_FALSE(too_deep.ok);
  EXPECT_EQ(too_deep.error.messageMark->id, "dowel_join.socket_runs_out");
  EXPECT_EQ(checks() - before, 1u);
  EXPECT_EQ(answer_of(top), clean);
  EXPECT_EQ(document().revision(), revision);

  const std::string other = unsaid_copy(bottom);
  before = checks();
  made("feature.dowel", {{"bodyIds", {top, other}}});
  EXPECT_EQ(checks() - before, 1u);  // the other piece alone, for both its booleans
  EXPECT_EQ(answer_of(top), clean);
  EXPECT_EQ(answer_of(other), clean);
}

}  // namespace
}  // namespace kelvo::bus::test
