/*
 * Checks the tapering of faces about a neutral plane, and the reading of draft angles back from a
 * finished body. The taper tests cover the geometry, the history that maps result elements to
 * their sources, and the refusals, which must give an empty solid and, where a history is passed,
 * leave it empty. The angle tests cover flat faces, curved faces that are sampled, and pulls that
 * give no direction. The two halves meet in the first test, where a wall tapered by 5 degrees must
 * measure as 5 degrees.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <BRepCheck_Analyzer.hxx>

#include <limits>

#include "kernel/draft.hpp"
#include "kernel/draft_angles.hpp"
#include "kernel/fillet.hpp"
#include "kelvo/messages.hpp"
#include "shape/shape_checks.hpp"
#include "shape_probes.hpp"
#include "test_shapes.hpp"

namespace kelvo::kernel {
namespace {

using ::testing::ElementsAre;
using test::face_near;
using test::kWorld;

using test::ten_mm_cube;

// Finds the wall at x = 0 by its centre, so the tests do not depend on the order in which the cube
// lists its faces.
std::uint64_t left_wall() { return face_near(ten_mm_cube(), {0, 5, 5}); }

TEST(Draft, TapersAWallAboutTheNeutralPlane) {
  DraftHistory history;
  // Stale entries put in on purpose: the call has to replace them, or the check for exactly one
  // tapered face below would fail.
  history.tapered = {4, 4};
  KernelError error;
  const Solid tapered = draft_with_history(ten_mm_cube(), {{left_wall(), 5.0}}, kWorld, error, history);
  ASSERT_FALSE(tapered.empty()) << error.message;
  EXPECT_TRUE(BRepCheck_Analyzer(occt_shape(tapered.shape)).IsValid());
  EXPECT_THAT(history.tapered, ElementsAre(left_wall()));
  ASSERT_EQ(history.faces.size(), tapered.shape.face_count());
  ASSERT_EQ(history.edges.size(), tapered.shape.edge_count());
  ASSERT_EQ(history.vertices.size(), tapered.shape.vertex_count());
  // Tapering this wall neither splits nor merges faces, so each result face has exactly one
  // source.
  for (const IndexList& origins : history.faces) EXPECT_EQ(origins.size(), 1u);

  // The wall stays on the neutral plane's line at z = 0 and leans 5 degrees over its height; the
  // draft analysis against the same pull reads back that angle.
  const double lean = 10.0 * std::tan(5.0 * 3.14159265358979323846 / 180.0);
  // The volume changes by a wedge: a triangle 10 high and lean wide, carried along the wall's 10
  // mm. With lean = 0.875 that is about 43.7 cubic mm. The absolute value accepts a wall leaning
  // either way.
  EXPECT_NEAR(std::abs(volume_of(occt_shape(tapered.shape)) - 1000.0), 10 * 10 * lean / 2, 1e-6);
  // The result may number its faces differently from the cube, so the wall is found through its
  // recorded origin. With no match the lambda returns the face count, which the assertion below
  // stops before it is used as an index.
  const std::uint64_t wall = [&] {
    for (std::uint64_t f = 0; f < tapered.shape.face_count(); ++f) {
      if (history.faces[f] == IndexList{left_wall()}) return f;
    }
    return tapered.shape.face_count();
  }();
  ASSERT_LT(wall, tapered.shape.face_count());
  const FaceDraft measured = face_draft_angles(tapered, {0, 0, 1})[wall];
  EXPECT_NEAR(measured.min_angle, 5.0, 1e-9);
  EXPECT_NEAR(measured.max_angle, 5.0, 1e-9);
}

struct DraftCase {
  const char* name;
  std::vector<DraftFace> faces;
  const char* key;
  // The values that go into the message, compared apart from the key so that a right key with a
  // wrong face or index still fails.
  json arguments;
};

TEST(Draft, ExaminesEntriesInOrder) {
  const double inf = std::numeric_limits<double>::infinity();
  // Entries are examined one after another, and the first fault wins: in {1, 0}, {9, 5} the zero
  // angle on face 1 is reported, although index 9 does not exist either. The limits of 90 and -90
  // are themselves refused, and infinity counts as not finite rather than as out of range.
  const std::vector<DraftCase> cases = {
      {"no faces", {}, "kernel.draft_needs_least_face_taper_none", json::object()},
      {"a face named twice", {{2, 5}, {2, 3}}, "kernel.face_named_twice_taper_face_once", {{"face", 2}}},
      {"index before angle", {{9, 5}}, "kernel.body_only_faces_no_face_index_2", {{"faces", 6}, {"index", 9}}},
      {"the earlier entry first", {{1, 0}, {9, 5}}, "kernel.draft_zero_degrees_leans_nothing_give", {{"face", 1}}},
      {"exactly 90", {{1, 90}}, "kernel.draft_must_strictly_between_90_90", json::object()},
      {"exactly -90", {{1, -90}}, "kernel.draft_must_strictly_between_90_90", json::object()},
      {"not a number", {{1, test::kNaN}}, "kernel.draft_angle_must_finite_number_degrees", json::object()},
      {"infinite", {{1, -inf}}, "kernel.draft_angle_must_finite_number_degrees", json::object()},
  };
  for (const DraftCase& c : cases) {
    SCOPED_TRACE(c.name);
    KernelError error;
    DraftHistory history;
    EXPECT_TRUE(draft_with_history(ten_mm_cube(), c.faces, kWorld, error, history).empty());
    EXPECT_EQ(error.key, c.key);
    EXPECT_EQ(message_arguments_json(error.arguments), c.arguments);
    EXPECT_EQ(error.kind, KernelError::Kind::failed);
    EXPECT_EQ(history, DraftHistory{});
  }
  KernelError empty_body;
  EXPECT_TRUE(draft_without_history(Solid{}, {{0, 5}}, kWorld, empty_body).empty());
  EXPECT_EQ(empty_body.key, "kernel.draft_needs_solid_taper_body_no");

  // 89.999 lies inside the open range, so the range check must let it through. Whether a taper
  // that steep can be built is left open; only the range key is ruled out.
  KernelError steep;
  draft_without_history(ten_mm_cube(), {{left_wall(), 89.999}}, kWorld, steep);
  EXPECT_NE(steep.key, "kernel.draft_must_strictly_between_90_90");
}

TEST(Draft, RefusesANeutralPlaneThatIsNotFinite) {
  // The planes fail in different ways: NaN in the first vector, NaN in the last, and a last vector
  // of zero length, which is finite but has no direction.
  for (const PlaneFrame& plane :
       {PlaneFrame{{0, 0, test::kNaN}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        PlaneFrame{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, test::kNaN, 1}},
        PlaneFrame{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}}}) {
    KernelError error;
    EXPECT_TRUE(draft_without_history(ten_mm_cube(), {{left_wall(), 5}}, plane, error).empty());
    EXPECT_EQ(error.key, "kernel.draft_neutral_plane_not_usable");
  }
}

TEST(Draft, ALeanThatConsumesTheBodyIsRefused) {
  // Both side walls leaning inward by 30 degrees from a neutral plane at the top cross before the
  // bottom.
  const PlaneFrame top{{0, 0, 10}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  KernelError error;
  DraftHistory history;
  // Over the height of 10 each wall moves in by 10 * tan(30) = 5.77, together 11.5 against a width
  // of 10. They meet about 8.7 below the top.
  EXPECT_TRUE(draft_with_history(ten_mm_cube(), {{left_wall(), 30}, {face_near(ten_mm_cube(), {10, 5, 5}), 30}}, top,
                                 error, history)
                  .empty());
  // The inputs pass the entry checks here and the fault shows only in the outcome, hence a kind
  // other than the plain failure of the table above.
  EXPECT_EQ(error.kind, KernelError::Kind::result_invalid);
  EXPECT_EQ(error.key, "kernel.draft_angle_too_large_around_faces");
  EXPECT_EQ(history, DraftHistory{});
}

TEST(Draft, NamesTheFaceTheTaperCannotReach) {
  // A face square to the pull cannot lean about it; reached along tangency from a rounded wall, the
  // same face is one the request did not name.
  const Solid& cube = ten_mm_cube();
  KernelError fillet_error;
  const Solid rounded = fillet_edges(cube, {{test::edge_near(cube, {5, 0, 10}), 2.0, {}}}, fillet_error);
  ASSERT_FALSE(rounded.empty()) << fillet_error.message;
  // The fillet leaves one cylindrical face, the round itself. Its index is looked up because the
  // fillet may renumber the faces.
  const std::uint64_t round_face = [&] {
    for (std::uint64_t f = 0; f < rounded.shape.face_count(); ++f) {
      KernelError error;
      if (face_at(rounded.shape, f, error).surface == "cylinder") return f;
    }
    return rounded.shape.face_count();
  }();
  // named tells whether the request listed the face at fault. It is false when the taper reached
  // that face from another one, and the sentence changes with it.
  struct {
    const Solid* body;
    std::uint64_t face;
    std::uint64_t at_fault;
    bool named;
    const char* sentence;
  } const cases[] = {
      {&cube, face_near(cube, {5, 5, 10}), face_near(cube, {5, 5, 10}), true, "cannot be tapered."},
      {&rounded, face_near(rounded, {5, 0, 4}), round_face, false,
       "cannot be tapered — the taper ran into it along tangency."},
  };
  // In the second case the request names the wall at y = 0, which the 2 mm round has shortened to
  // z = 0 to 8, so its centre is at z = 4. The error must point at the round instead.
  for (const auto& c : cases) {
    KernelError error;
    EXPECT_TRUE(draft_without_history(*c.body, {{c.face, 5}}, kWorld, error).empty());
    EXPECT_EQ(error.kind, KernelError::Kind::face_not_tapered);
    EXPECT_EQ(error.key, "kernel.face_not_tapered");
    ASSERT_TRUE(error.face.has_value());
    EXPECT_EQ(error.face->index, c.at_fault);
    EXPECT_EQ(error.face->named, c.named);
    EXPECT_EQ(error.message, "face " + std::to_string(c.at_fault) + " " + c.sentence);
  }
}

TEST(FaceDraftAngles, ReadsPlanesExactly) {
  // The two pulls differ only in length, so equal results show that only the direction counts.
  for (const Vec3& pull : {Vec3{0, 0, 1}, Vec3{0, 0, 5}}) {
    const std::vector<FaceDraft> drafts = face_draft_angles(ten_mm_cube(), pull);
    ASSERT_EQ(drafts.size(), 6u);
    for (std::uint64_t f = 0; f < 6; ++f) {
      KernelError error;
      const double nz = face_at(ten_mm_cube().shape, f, error).normal.z;
      // A face looking along the pull reads -90, one looking against it 90, and a wall parallel to
      // it 0. The comparison is exact because planes are computed, not sampled.
      const double expected = nz > 0.5 ? -90.0 : nz < -0.5 ? 90.0 : 0.0;
      EXPECT_EQ(drafts[f].min_angle, expected) << f;
      EXPECT_EQ(drafts[f].max_angle, expected) << f;
      EXPECT_TRUE(drafts[f].defined);
      EXPECT_FALSE(drafts[f].sampled);
      EXPECT_FALSE(drafts[f].undercut);
    }
  }
}

TEST(FaceDraftAngles, AnUnusablePullLeavesEveryFaceUndefined) {
  // A zero vector, one too short to give a direction, and one with NaN. The list still has an
  // entry for each face, so indices stay valid. The angle of 0 is also what an upright wall reads,
  // which is why defined has to be looked at first.
  for (const Vec3& pull : {Vec3{0, 0, 0}, Vec3{0, 0, 1e-8}, Vec3{test::kNaN, 0, 1}}) {
    const std::vector<FaceDraft> drafts = face_draft_angles(ten_mm_cube(), pull);
    ASSERT_EQ(drafts.size(), 6u);
    for (const FaceDraft& face : drafts) {
      EXPECT_FALSE(face.defined);
      EXPECT_EQ(face.min_angle, 0.0);
    }
  }
  EXPECT_TRUE(face_draft_angles(Solid{}, {0, 0, 1}).empty());
}

TEST(FaceDraftAngles, SamplesCurvedFaces) {
  const Solid cylinder = test::wrapped(test::cylinder_shape(5, 10));
  // The centre of a full round wall lies on the axis, not on the surface, hence x = 0 and y = 0.
  const std::uint64_t side = face_near(cylinder, {0, 0, 5});
  const FaceDraft wall = face_draft_angles(cylinder, {0, 0, 1})[side];
  EXPECT_TRUE(wall.defined);
  EXPECT_TRUE(wall.sampled);
  EXPECT_NEAR(wall.min_angle, 0.0, 1e-9);
  EXPECT_NEAR(wall.max_angle, 0.0, 1e-9);
  EXPECT_FALSE(wall.undercut);

  // A sphere faces every way: from looking along the pull to looking against it.
  const FaceDraft ball = face_draft_angles(test::wrapped(test::sphere_shape(5)), {0, 0, 1})[0];
  EXPECT_TRUE(ball.sampled);
  EXPECT_NEAR(ball.min_angle, -90.0, 1e-6);
  EXPECT_NEAR(ball.max_angle, 90.0, 1e-6);
  // The cube's flat faces at -90 and at 90 are not undercut; the ball is, because its single face
  // spans both signs.
  EXPECT_TRUE(ball.undercut);
}

}  // namespace
}  // namespace kelvo::kernel
