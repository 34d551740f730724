/*
 * Checks that the faces, edges and vertices of prisms and revolutions can be traced back to the
 * numbered profile edges they grew from. A sweep test builds a region face with profile_of, sweeps
 * it with an OCCT maker and hands that maker to a capture function, which fills an OriginHistory
 * with shapes and their origins. Where positions in the finished solid matter,
 * apply_tracked_shapes moves the history onto the wrapped solid, and elements are looked up by a
 * nearby point. The last two tests need no sweep: they feed hand-written origin records to the
 * helpers that append entries and pass face origins on to edges.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <BRepGProp.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <BRepPrimAPI_MakeRevol.hxx>
#include <GProp_GProps.hxx>
#include <TopExp.hxx>
#include <TopoDS.hxx>
#include <gp_Ax1.hxx>

#include <algorithm>

#include "naming/origin_capture.hpp"
#include "region/region_face.hpp"
#include "test_regions.hpp"
#include "test_shapes.hpp"

namespace kelvo::kernel {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using test::box_shape;
using test::circle_curve;
using test::edge_near;
using test::face_near;
using test::rectangle_region;
using test::region_on;
using test::wrapped;

// A profile's face on the world XY plane and its boundary edges as numbered profile edges.
struct Profile {
  TopoDS_Face face;
  // Holds the shapes the maker is later asked about through Generated, so they must be the very
  // edges of face, not rebuilt copies.
  std::vector<ProfileEdge> edges;
};

// Uses EXPECT rather than ASSERT because a gtest ASSERT can't return from a function that yields a
// value. A null face is therefore reported, but the caller still goes on with it.
Profile profile_of(const Region& region) {
  KernelError error;
  gp_Pnt point;
  gp_Dir normal;
  std::vector<TopoDS_Shape> edges;
  Profile profile{make_region_face(region, 0.0, point, normal, error, &edges), {}};
  EXPECT_FALSE(profile.face.IsNull()) << error.message;
  // The edge list is filled while profile is being initialised, so the origins can be seeded only
  // after that statement.
  profile.edges = seed_shape_origins(edges);
  return profile;
}

// The mass here is length, so a straight edge gives its midpoint: from (0, 0, 0) to (0, 0, 2) it
// is (0, 0, 1). For a curved edge the result can lie off the curve.
gp_Pnt centre_of_edge(const TopoDS_Shape& edge) {
  GProp_GProps properties;
  BRepGProp::LinearProperties(edge, properties);
  return properties.CentreOfMass();
}

// IsSame ignores orientation, so a shape is found even if the maker hands it back reversed. The
// pointer reaches into list and is good only while that vector isn't changed; no match gives
// nullptr.
const TrackedShape* entry_for(const std::vector<TrackedShape>& list, const TopoDS_Shape& shape) {
  const auto found = std::find_if(list.begin(), list.end(),
                                  [&](const TrackedShape& entry) { return entry.shape.IsSame(shape); });
  return found == list.end() ? nullptr : &*found;
}

constexpr CapFlags kStartOnly{true, false};
constexpr CapFlags kEndOnly{false, true};

// The sides of the 4 x 3 rectangle are numbered round the loop: 0 at y = 0, 1 at x = 4, 2 at y = 3
// and 3 at x = 0. The expected origins below follow from that.
TEST(OriginCapture, RectanglePrismNamesEveryElementAfterItsProfileEdges) {
  const Profile profile = profile_of(rectangle_region(4, 3));
  BRepPrimAPI_MakePrism prism(profile.face, gp_Vec(0, 0, 2));
  OriginHistory history;
  capture_prism_history(prism, profile.edges, kStartOnly, kEndOnly, history);

  // The lateral edge at the corner where edges 3 and 0 meet lists edge 0 first: met first.
  const auto lateral = std::find_if(history.edges.begin(), history.edges.end(), [](const TrackedShape& e) {
    // The edge from z = 0 to z = 2 above the origin has its midpoint at (0, 0, 1), which no other
    // edge of the prism shares.
    return centre_of_edge(e.shape).Distance(gp_Pnt(0, 0, 1)) < 1e-9;
  });
  ASSERT_NE(lateral, history.edges.end());
  EXPECT_THAT(lateral->origins, ElementsAre(0, 3));

  const Solid solid = wrapped(prism.Shape());
  NamingHistory naming;
  apply_tracked_shapes(history, solid, naming);
  // A cap comes from the whole profile and not from one edge of it, so its flag alone identifies
  // it and its origins stay empty.
  const ElementOrigins bottom = naming.faces[face_near(solid, {2, 1.5, 0})];
  EXPECT_TRUE(bottom.at_start);
  EXPECT_FALSE(bottom.at_end);
  EXPECT_THAT(bottom.origins, IsEmpty());
  const ElementOrigins top = naming.faces[face_near(solid, {2, 1.5, 2})];
  EXPECT_TRUE(top.at_end);
  EXPECT_THAT(top.origins, IsEmpty());
  EXPECT_EQ(naming.faces[face_near(solid, {2, 0, 1})], (ElementOrigins{{0}, false, false}));
  EXPECT_EQ(naming.faces[face_near(solid, {4, 1.5, 1})], (ElementOrigins{{1}, false, false}));
  // An edge between a side and a cap combines both: the side's profile edge and the cap's flag.
  // The vertical edge at (4, 3) touches no cap along its length, so it has two origins and no
  // flag.
  EXPECT_EQ(naming.edges[edge_near(solid, {2, 3, 0})], (ElementOrigins{{2}, true, false}));
  EXPECT_EQ(naming.edges[edge_near(solid, {0, 1.5, 2})], (ElementOrigins{{3}, false, true}));
  EXPECT_EQ(naming.edges[edge_near(solid, {4, 3, 1})], (ElementOrigins{{1, 2}, false, false}));
  // Vertex order is by z, y, x: the first is the bottom corner at the origin.
  EXPECT_EQ(naming.vertices[0], (ElementOrigins{{0, 3}, true, false}));
}

// With neither flag set, a cap has no origins and no flags to record, so it is left out of the
// history. The end cap, which has a flag, is still listed.
TEST(OriginCapture, StartCapWithoutFlagsGetsNoEntryOfItsOwn) {
  const Profile profile = profile_of(rectangle_region(4, 3));
  BRepPrimAPI_MakePrism prism(profile.face, gp_Vec(0, 0, 2));
  OriginHistory history;
  capture_prism_history(prism, profile.edges, {}, kEndOnly, history);
  EXPECT_EQ(entry_for(history.faces, prism.FirstShape()), nullptr);
  const TrackedShape* top = entry_for(history.faces, prism.LastShape());
  ASSERT_NE(top, nullptr);
  EXPECT_TRUE(top->at_end);
}

// A circle starts and ends at the same vertex, so the seam swept from it meets profile edge 0 once
// for each end. The raw history keeps both, {0, 0}; applying it to the solid reduces them to {0}.
TEST(OriginCapture, ClosedProfileEdgeCountsItsOneVertexTwice) {
  const Profile profile = profile_of(region_on(test::kWorld, {circle_curve(0, 0, 5)}));
  BRepPrimAPI_MakePrism prism(profile.face, gp_Vec(0, 0, 2));
  OriginHistory history;
  capture_prism_history(prism, profile.edges, kStartOnly, kEndOnly, history);
  // Generated on a profile vertex gives the lateral edge swept by it, here the seam at x = 5.
  const TopoDS_Vertex vertex = TopExp::FirstVertex(TopoDS::Edge(profile.edges[0].shape));
  const TrackedShape* seam = entry_for(history.edges, prism.Generated(vertex).First());
  ASSERT_NE(seam, nullptr);
  EXPECT_THAT(seam->origins, ElementsAre(0, 0));

  const Solid solid = wrapped(prism.Shape());
  NamingHistory naming;
  apply_tracked_shapes(history, solid, naming);
  EXPECT_EQ(naming.edges[edge_near(solid, {5, 0, 1})], (ElementOrigins{{0}, false, false}));
}

TEST(OriginCapture, RevolutionCapturesLikeThePrism) {
  const Profile profile = profile_of(test::region_on(test::kWorld, test::rectangle_loop(2, 0, 1, 1)));
  // The angle is 1 radian, short of a full turn, so the solid has separate start and end faces for
  // the flags to name.
  BRepPrimAPI_MakeRevol revolve(profile.face, gp_Ax1(gp_Pnt(), gp_Dir(0, 1, 0)), 1.0);
  OriginHistory history;
  capture_revolve_history(revolve, profile.edges, kStartOnly, kEndOnly, history);
  ASSERT_NE(entry_for(history.faces, revolve.FirstShape()), nullptr);
  EXPECT_TRUE(entry_for(history.faces, revolve.FirstShape())->at_start);
  for (const ProfileEdge& edge : profile.edges) {
    // Generated on a profile edge gives the side face swept by it, which should carry that edge's
    // origins unchanged.
    const TrackedShape* side = entry_for(history.faces, revolve.Generated(edge.shape).First());
    ASSERT_NE(side, nullptr);
    EXPECT_EQ(side->origins, edge.origins);
  }
}

TEST(OriginCapture, PrismBetweenTwoDistancesFlagsOnlyExactEnds) {
  const Profile profile = profile_of(rectangle_region(4, 3));
  BRepPrimAPI_MakePrism prism(profile.face, gp_Vec(0, 0, 5));
  OriginHistory history;
  // The piece from -5 to 0 of a feature from -5 to 20.
  capture_prism_history_between(prism, profile.edges, -5.0, 0.0, -5.0, 20.0, history);
  // The piece starts at -5, exactly where the feature starts, so its first face is a true start
  // cap.
  EXPECT_TRUE(entry_for(history.faces, prism.FirstShape())->at_start);
  // The piece ends at 0 but the feature at 20, so this face is an inner cut: it gets no flag and
  // hence no entry.
  EXPECT_EQ(entry_for(history.faces, prism.LastShape()), nullptr);
}

// The box offers six faces but only two records are given, so pairing stops after two entries. The
// first record goes to face 0 and the second to face 1.
TEST(OriginCapture, AppendedEntriesPairShapesWithRecordsWhileBothLast) {
  const Solid box = wrapped(box_shape(1, 1, 1));
  std::vector<OriginEntry> list;
  append_origin_entries(faces_of(box.shape), {{{3}, true, false}, {{1, 2}, false, true}}, list);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_TRUE(list[0].shape.IsSame(box.shape.impl()->faces[0]));
  EXPECT_THAT(list[1].origins, ElementsAre(1, 2));
  EXPECT_TRUE(list[1].at_end);
}

TEST(OriginCapture, EdgesInheritTheOriginsOfTheFacesAroundThem) {
  const Solid box = wrapped(box_shape(10, 10, 10));
  const std::uint64_t bottom = face_near(box, {5, 5, 0});
  const std::uint64_t front = face_near(box, {5, 0, 5});
  // Indexed by face position, in step with faces_of; the faces not set below keep empty origins.
  std::vector<ElementOrigins> face_origins(box.shape.face_count());
  face_origins[bottom] = {{2}, true, false};
  face_origins[front] = {{0, 2}, false, true};
  const std::uint64_t shared = edge_near(box, {5, 0, 0});
  const TopoDS_Shape outsider = box_shape(1, 1, 1, gp_Pnt(50, 50, 50));
  const std::vector<TopoDS_Shape> elements{box.shape.impl()->edges[shared], outsider};
  // Runs parallel to elements. The second entry starts with a value so that the test can tell
  // whether it is left alone.
  std::vector<ElementOrigins> inherited{{}, {{7}, false, false}};
  inherit_face_origins(faces_of(box.shape), face_origins, occt_shape(box.shape), TopAbs_EDGE,
                       elements, inherited);
  // The union of both neighbours: {2} with the start flag and {0, 2} with the end flag give {0,
  // 2}, the repeated 2 kept once, with both flags set.
  EXPECT_EQ(inherited[0], (ElementOrigins{{0, 2}, true, true}));
  // The outsider belongs to another box and has no faces around it here, so its preset record
  // survives.
  EXPECT_EQ(inherited[1], (ElementOrigins{{7}, false, false}));
}

}  // namespace
}  // namespace kelvo::kernel
