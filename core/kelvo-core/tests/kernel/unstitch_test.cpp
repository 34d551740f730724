/*
 * Takes solids apart with unstitch and checks what comes back: one-face sheets, their order, and
 * the record tying their faces, edges and vertices to the body's own indices. Sheets and origins
 * are parallel lists, so index i means the same piece in both. Faces are looked up by a point near
 * their centre, so the expectations do not depend on how the body numbers them. The last test
 * covers the history in which each element stands for itself.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kernel/unstitch.hpp"
#include "shape_probes.hpp"
#include "test_shapes.hpp"

namespace kelvo::kernel {
namespace {

using ::testing::ElementsAre;
using test::wrapped;

TEST(Unstitch, TakesABoxApartLargestFaceFirst) {
  const Solid box = wrapped(test::box_shape(10, 20, 30));
  KernelError error;
  // Two entries stand here before the call, so ending with six shows that the list is replaced;
  // appending would give eight.
  std::vector<LumpOrigins> origins(2);
  const std::vector<Solid> sheets = unstitch(box.shape, error, origins);
  ASSERT_FALSE(error.reports_failure()) << error.message;
  ASSERT_EQ(sheets.size(), 6u);
  ASSERT_EQ(origins.size(), 6u);
  // Equal areas by the lower corner of their boxes: the face at x 0 before the one at x 10.
  const Vec3 centres[] = {{0, 10, 15}, {10, 10, 15}, {5, 0, 15}, {5, 20, 15}, {5, 10, 0}, {5, 10, 30}};
  // A 10 x 20 x 30 box has two faces each of 20 x 30 = 600, 10 x 30 = 300 and 10 x 20 = 200.
  const double areas[] = {600, 600, 300, 300, 200, 200};
  const Shape::Impl& body = *box.shape.impl();
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    SCOPED_TRACE(i);
    const Shape::Impl& sheet = *sheets[i].shape.impl();
    ASSERT_TRUE(sheets[i].shape.is_sheet());
    EXPECT_NEAR(area_of(sheet.shape), areas[i], 1e-9);
    ASSERT_EQ(sheet.faces.size(), 1u);
    EXPECT_THAT(origins[i].faces, ElementsAre(test::face_near(box, centres[i])));
    // Each element points at the body's element in the same place, and is a copy sharing nothing.
    ASSERT_EQ(origins[i].edges.size(), sheet.edges.size());
    for (std::size_t e = 0; e < sheet.edges.size(); ++e) {
      KernelError measure;
      test::expect_near_point(measure_edge(sheets[i].shape, e, measure).centroid,
                              measure_edge(box.shape, origins[i].edges[e], measure).centroid, 1e-9);
      // IsSame compares the underlying shape and its location but not the orientation, so an edge
      // that was shared and merely reversed would still be caught.
      EXPECT_FALSE(sheet.edges[e].IsSame(body.edges[origins[i].edges[e]]));
    }
    ASSERT_EQ(origins[i].vertices.size(), sheet.vertices.size());
    for (std::size_t v = 0; v < sheet.vertices.size(); ++v) {
      EXPECT_TRUE(test::near_point(to_vec3(BRep_Tool::Pnt(sheet.vertices[v])),
                                   to_vec3(BRep_Tool::Pnt(body.vertices[origins[i].vertices[v]]))));
      EXPECT_FALSE(sheet.vertices[v].IsSame(body.vertices[origins[i].vertices[v]]));
    }
  }
  // Neighbouring sheets share no edge.
  EXPECT_FALSE(sheets[0].shape.impl()->edges[0].IsSame(sheets[2].shape.impl()->edges[0]));
}

TEST(Unstitch, KeepsTheBodysOrderAmongFacesItCannotTellApart) {
  // A cube's faces at x 0, y 0 and z 0 share their area and their box's lower corner.
  const Solid& cube = test::ten_mm_cube();
  KernelError error;
  std::vector<LumpOrigins> origins;
  ASSERT_EQ(unstitch(cube.shape, error, origins).size(), 6u);
  std::vector<std::uint64_t> corner_faces{test::face_near(cube, {0, 5, 5}), test::face_near(cube, {5, 0, 5}),
                                          test::face_near(cube, {5, 5, 0})};
  // With area and corner tied, the body's own face index decides, so the sorted indices are the
  // expected order.
  std::sort(corner_faces.begin(), corner_faces.end());
  std::vector<std::uint64_t> order;
  for (const LumpOrigins& o : origins) order.insert(order.end(), o.faces.begin(), o.faces.end());
  // The other three tie on area 100 but not on lower corner: (0, 0, 10), (0, 10, 0), (10, 0, 0),
  // in order of x, then y, then z.
  EXPECT_THAT(order, ElementsAre(corner_faces[0], corner_faces[1], corner_faces[2], test::face_near(cube, {5, 5, 10}),
                                 test::face_near(cube, {5, 10, 5}), test::face_near(cube, {10, 5, 5})));
}

TEST(Unstitch, RefusesABodyWithNothingToTakeApart) {
  const struct {
    const char* name;
    Shape body;
    std::string_view key;
  } cases[] = {
      {"no body", Shape{}, "kernel.unstitch_needs_body_faces_take_apart"},
      {"a wire", wrapped(test::closed_polygon({gp_Pnt(0, 0, 0), gp_Pnt(1, 0, 0), gp_Pnt(0, 1, 0)})).shape,
       "kernel.unstitch_needs_body_faces_take_apart"},
      {"one face", wrapped(test::sheet_shape(4)).shape, "kernel.unstitch_takes_body_apart_faces_body"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KernelError error;
    // Three leftover entries show that a refusal empties the list too, so no origins remain
    // without sheets.
    std::vector<LumpOrigins> origins(3);
    EXPECT_TRUE(unstitch(c.body, error, origins).empty());
    EXPECT_EQ(error.key, c.key);
    EXPECT_TRUE(origins.empty());
  }
}

TEST(IdentityElementHistory, NamesEveryElementAfterItself) {
  const ElementHistory history = identity_element_history(test::ten_mm_cube().shape);
  EXPECT_EQ(history.faces, (IndexLists{{0}, {1}, {2}, {3}, {4}, {5}}));
  // Six empty lists, not an empty list: each face keeps its entry even though nothing was
  // generated from it.
  EXPECT_EQ(history.faces_generated, IndexLists(6));
  ASSERT_EQ(history.edges.size(), 12u);
  EXPECT_EQ(history.edges[11], IndexList{11});
  EXPECT_EQ(history.edges_generated, IndexLists(12));
  ASSERT_EQ(history.vertices.size(), 8u);
  EXPECT_EQ(history.vertices[7], IndexList{7});
  EXPECT_EQ(history.vertices_generated, IndexLists(8));
  EXPECT_EQ(identity_element_history(Shape{}), ElementHistory{});
}

}  // namespace
}  // namespace kelvo::kernel
