#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <BRepCheck_Analyzer.hxx>
#include <Standard_Failure.hxx>

#include "blends/blend_failure.hpp"
#include "kernel/fillet.hpp"
#include "kelvo/messages.hpp"
#include "shape/shape_checks.hpp"
#include "shape_probes.hpp"
#include "test_shapes.hpp"

namespace kelvo::kernel {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using test::edge_near;
using test::face_near;

using test::ten_mm_cube;

// The cube's edge along x at the bottom front.
std::uint64_t front_bottom_edge() { return edge_near(ten_mm_cube(), {5, 0, 0}); }

double removed_volume(const Solid& rounded) {
  return volume_of(occt_shape(ten_mm_cube().shape)) - volume_of(occt_shape(rounded.shape));
}

TEST(FilletEdges, RoundsWithAConstantRadiusOrALaw) {
  KernelError error;
  const Solid six = fillet_edges(ten_mm_cube(), {{front_bottom_edge(), 6.0, {}}}, error);
  ASSERT_FALSE(six.empty()) << error.message;
  EXPECT_TRUE(BRepCheck_Analyzer(occt_shape(six.shape)).IsValid());
  // A quarter-round of radius r removes r^2 (1 - pi/4) per unit length.
  const double per_square_radius = 10.0 * (1.0 - 3.14159265358979323846 / 4.0);
  EXPECT_NEAR(removed_volume(six), 36.0 * per_square_radius, 1e-3);

  // Between radius 1 at one end and 2 at the other, the law removes more than the smaller
  // constant round and less than the larger.
  const Solid law = fillet_edges(ten_mm_cube(), {{front_bottom_edge(), std::nullopt, {{0, 1}, {1, 2}}}}, error);
  ASSERT_FALSE(law.empty()) << error.message;
  EXPECT_TRUE(BRepCheck_Analyzer(occt_shape(law.shape)).IsValid());
  EXPECT_GT(removed_volume(law), 1.0 * per_square_radius + 1e-3);
  EXPECT_LT(removed_volume(law), 4.0 * per_square_radius - 1e-3);
  EXPECT_FALSE(error.reports_failure());
}

// A law's stops sit where they say: constant before the first and after the last. Rising over
// the last four tenths only, it removes far less than the law that rises over the whole edge. A
// law too steep for its faces builds no valid solid and is refused as a size the geometry cannot
// take.
TEST(FilletEdges, ALawVariesOnlyBetweenItsStops) {
  const double per_square_radius = 10.0 * (1.0 - 3.14159265358979323846 / 4.0);
  KernelError error;
  const Solid late = fillet_edges(ten_mm_cube(), {{front_bottom_edge(), std::nullopt, {{0.6, 1}, {1, 2}}}}, error);
  ASSERT_FALSE(late.empty()) << error.message;
  EXPECT_TRUE(BRepCheck_Analyzer(occt_shape(late.shape)).IsValid());
  // Six tenths at r 1, then a rise whose mean square radius is 7/3.
  EXPECT_NEAR(removed_volume(late), (0.6 + 0.4 * 7.0 / 3.0) * per_square_radius, 0.15 * per_square_radius);
  const Solid whole = fillet_edges(ten_mm_cube(), {{front_bottom_edge(), std::nullopt, {{0, 1}, {1, 2}}}}, error);
  ASSERT_FALSE(whole.empty()) << error.message;
  EXPECT_NEAR(removed_volume(whole), 7.0 / 3.0 * per_square_radius, 0.15 * per_square_radius);

  KernelError steep;
  EXPECT_TRUE(fillet_edges(ten_mm_cube(), {{front_bottom_edge(), std::nullopt, {{0.8, 1}, {0.9, 3}}}}, steep).empty());
  EXPECT_EQ(steep.kind, KernelError::Kind::result_invalid);
  EXPECT_EQ(steep.key, "kernel.radius_law_builds_no_valid_round");
}

TEST(FilletEdges, HistoryTracesTheRoundFaceToItsEdge) {
  BlendHistory history;
  KernelError error;
  const Solid rounded = fillet_edges(ten_mm_cube(), {{front_bottom_edge(), 2.0, {}}}, error, history);
  ASSERT_FALSE(rounded.empty()) << error.message;
  ASSERT_EQ(history.faces_from_edges.size(), rounded.shape.face_count());
  ASSERT_EQ(history.edges.size(), rounded.shape.edge_count());
  std::vector<std::uint64_t> round_faces;
  for (std::uint64_t face = 0; face < rounded.shape.face_count(); ++face) {
    if (!history.faces_from_edges[face].empty()) round_faces.push_back(face);
  }
  ASSERT_EQ(round_faces.size(), 1u);
  EXPECT_THAT(history.faces_from_edges[round_faces[0]], ElementsAre(front_bottom_edge()));
  EXPECT_THAT(history.faces[round_faces[0]], IsEmpty());
  // An edge the round did not touch keeps its own position.
  EXPECT_THAT(history.edges[edge_near(rounded, {5, 10, 10})], ElementsAre(edge_near(ten_mm_cube(), {5, 10, 10})));
  for (const IndexList& origins : history.edges) {
    EXPECT_THAT(origins, ::testing::Not(::testing::Contains(front_bottom_edge())));
  }
}

TEST(FilletEdges, RefusalsLeaveTheHistoryEmpty) {
  BlendHistory stale;
  stale.faces.resize(4);
  {
    KernelError error;
    EXPECT_TRUE(fillet_edges(ten_mm_cube(), {{3, 1.0, {}}, {3, 1.0, {{0, 1}}}}, error, stale).empty());
    EXPECT_EQ(error.key, "kernel.edge_named_twice_blend_once") << "the operand checks come before the law rules";
    EXPECT_EQ(stale, BlendHistory{});
  }
  {
    KernelError error;
    EXPECT_TRUE(fillet_edges(ten_mm_cube(), {{3, std::nullopt, {{0.5, 0}, {0.2, 1}}}}, error).empty());
    EXPECT_EQ(error.key, "kernel.must_be_at_least_minimum_feature") << "a stop radius is a size";
  }
  stale.faces.resize(4);
  KernelError too_large;
  EXPECT_TRUE(fillet_edges(ten_mm_cube(), {{front_bottom_edge(), 12.0, {}}}, too_large, stale).empty());
  EXPECT_EQ(too_large.kind, KernelError::Kind::result_invalid);
  EXPECT_EQ(too_large.key, "kernel.radius_too_large_around_edges_round");
  EXPECT_EQ(message_arguments_json(too_large.arguments), json::object());
  EXPECT_EQ(stale, BlendHistory{});
}

TEST(FilletEdges, ExplainsAnEdgeNoRoundCanRestOn) {
  // A cylinder's seam has the side face on both sides; a sheet's rim has one face.
  const Solid cylinder = test::wrapped(test::cylinder_shape(5, 10));
  const std::uint64_t seam = test::seam_edge(cylinder);
  KernelError one;
  EXPECT_TRUE(fillet_edges(cylinder, {{seam, 1.0, {}}}, one).empty());
  EXPECT_EQ(one.key, "kernel.edge_not_one_blend_rest_on");
  EXPECT_EQ(one.kind, KernelError::Kind::invalid_argument);
  EXPECT_EQ(one.edge, seam);

  // Of several the builder leaves out, the first named is the one blamed, as if named alone.
  const Solid sheet = test::wrapped(test::sheet_shape(10));
  KernelError two;
  EXPECT_TRUE(fillet_edges(sheet, {{1, 1.0, {}}, {0, 1.0, {}}}, two).empty());
  EXPECT_EQ(two.key, "kernel.edge_not_one_blend_rest_on");
  EXPECT_EQ(two.kind, KernelError::Kind::invalid_argument);
  EXPECT_EQ(two.edge, 1u);
}

TEST(ExplainBlendFailure, RecognisesOnlyTheUnsuitableEdgeFailure) {
  for (const char* text : {"There are no suitable edges for chamfer or fillet", "no suitable edges"}) {
    KernelError error;
    EXPECT_TRUE(explain_blend_failure(Standard_Failure(text), "round", 1, 7, error)) << text;
    EXPECT_EQ(error.kind, KernelError::Kind::invalid_argument);
  }
  for (const char* text : {"No suitable edges", "no suitable edge", ""}) {
    KernelError error;
    EXPECT_FALSE(explain_blend_failure(Standard_Failure(text), "round", 1, 7, error)) << text;
    EXPECT_FALSE(error.reports_failure());
    EXPECT_EQ(error.kind, KernelError::Kind::failed);
  }
  KernelError silent;
  EXPECT_FALSE(explain_blend_failure(Standard_Failure(), "round", 1, 7, silent));
}

TEST(ExplainBlendFailure, NamesTheEdgeOnlyWhenOneWasNamed) {
  const Standard_Failure unsuitable("There are no suitable edges for chamfer or fillet");
  KernelError one;
  explain_blend_failure(unsuitable, "round", 1, 7, one);
  EXPECT_EQ(one.key, "kernel.edge_not_one_blend_rest_on");
  EXPECT_EQ(one.edge, 7u);
  EXPECT_THAT(one.message, ::testing::StartsWith("edge 7 is not one a round can rest on — it does not sit between "
                                                 "two faces the round could be measured on"));

  KernelError three;
  explain_blend_failure(unsuitable, "chamfer", 3, 7, three);
  EXPECT_EQ(three.key, "kernel.one_edges_named_not_one_blend_rest_on");
  EXPECT_FALSE(three.edge.has_value());
  EXPECT_EQ(message_arguments_json(three.arguments), (json{{"named", 3}, {"verb", "chamfer"}}));
  EXPECT_THAT(three.message, ::testing::StartsWith("one of the 3 edges named is not one a chamfer can rest on"));
}

}  // namespace
}  // namespace kelvo::kernel
