#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <BRepPrimAPI_MakeCylinder.hxx>
#include <TopoDS_Shell.hxx>

#include "kelvo/messages.hpp"
#include "kernel/thicken.hpp"
#include "shape_probes.hpp"
#include "test_shapes.hpp"

namespace kelvo::kernel {
namespace {

using test::wrapped;

// A flat 10 x 20 sheet in the plane z = `height`, its normal along +Z.
TopoDS_Shape flat_sheet(double height = 0.0, double x = 0.0) {
  return BRepBuilderAPI_MakeFace(gp_Pln(gp_Pnt(0, 0, height), gp_Dir(0, 0, 1)), x, x + 10, 0, 20).Shape();
}

// The closed skin of a 10 mm cube as a sheet: its one shell, no solid.
TopoDS_Shape cube_skin() {
  return TopExp_Explorer(test::box_shape(10, 10, 10), TopAbs_SHELL).Current();
}

// The faces as one shell: a sheet whose faces meet along their shared edges.
TopoDS_Shape as_shell(std::initializer_list<TopoDS_Shape> faces) {
  BRep_Builder builder;
  TopoDS_Shell shell;
  builder.MakeShell(shell);
  for (const TopoDS_Shape& face : faces) builder.Add(shell, face);
  return shell;
}

// The side wall of a cylinder of radius 1 and height 5 as a shell, its normals outward.
TopoDS_Shape tube_wall() {
  const Solid cylinder = wrapped(test::cylinder_shape(1, 5));
  for (const TopoDS_Face& face : cylinder.shape.impl()->faces) {
    if (BRepAdaptor_Surface(face).GetType() == GeomAbs_Cylinder) return as_shell({face});
  }
  return {};
}

TEST(Thicken, GivesTheSheetAWallOnTheSideItIsAsked) {
  const struct {
    const char* name;
    TopoDS_Shape sheet;
    bool middle;
    double thickness;
    double volume;
    Box box;
  } cases[] = {
      {"front", flat_sheet(), false, 2, 400, {{0, 0, 0}, {10, 20, 2}}},
      {"back", flat_sheet(), false, -2, 400, {{0, 0, -2}, {10, 20, 0}}},
      {"middle", flat_sheet(), true, 2, 400, {{0, 0, -1}, {10, 20, 1}}},
      // One closed shell is walled by the offset builder's thickening.
      {"closed skin, outward", cube_skin(), false, 1, 12 * 12 * 12 - 1000, {{-1, -1, -1}, {11, 11, 11}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Solid sheet = wrapped(c.sheet);
    KernelError error;
    const Solid slab = c.middle ? thicken_middle(sheet.shape, c.thickness, error) : thicken(sheet.shape, c.thickness, error);
    ASSERT_TRUE(test::valid_solid(slab)) << error.message;
    EXPECT_NEAR(volume_of(occt_shape(slab.shape)), c.volume, 1e-6 * c.volume);
    test::expect_near_box(slab.bounds(), c.box);
  }
}

TEST(Thicken, NamesTheSlabsFacesAfterTheSheetAndForgetsAnEarlierHistory) {
  // One open skin, in a shell or a lone face: the offset builder's own history names the slab's faces.
  for (const TopoDS_Shape& skin : {as_shell({flat_sheet()}), flat_sheet()}) {
    SCOPED_TRACE(skin.ShapeType() == TopAbs_SHELL ? "shell" : "lone face");
    const Solid sheet = wrapped(skin);
    KernelError error;
    ElementHistory history;
    history.faces.assign(30, {7});
    const Solid slab = thicken_with_history(sheet.shape, 2, error, history);
    ASSERT_TRUE(test::valid_solid(slab)) << error.message;
    ASSERT_EQ(history.faces.size(), slab.shape.face_count());
    ASSERT_EQ(history.edges.size(), slab.shape.edge_count());
    ASSERT_EQ(history.vertices.size(), slab.shape.vertex_count());
    // The sheet's face is kept, its offset copy generated from it.
    EXPECT_THAT(history.faces[test::face_near(slab, {5, 10, 0})], ::testing::ElementsAre(0u));
    EXPECT_THAT(history.faces_generated[test::face_near(slab, {5, 10, 2})], ::testing::ElementsAre(0u));
  }
}

TEST(Thicken, WallsEachShellOfASheetOnItsOwn) {
  const Solid sheet = wrapped(test::compound_of({as_shell({flat_sheet(0, 0)}), as_shell({flat_sheet(0, 20)})}));
  KernelError error;
  ElementHistory history;
  const Solid slabs = thicken_with_history(sheet.shape, 2, error, history);
  ASSERT_TRUE(test::valid_solid(slabs)) << error.message;
  EXPECT_EQ(count_solids(occt_shape(slabs.shape)), 2u);
  EXPECT_NEAR(volume_of(occt_shape(slabs.shape)), 800, 1e-6);
  // Shell by shell, the wall records no origins: one empty entry per element.
  const auto empty_entries = [](std::size_t count) { return IndexLists(count); };
  const std::size_t faces = slabs.shape.face_count(), edges = slabs.shape.edge_count(),
                    vertices = slabs.shape.vertex_count();
  EXPECT_EQ(history, (ElementHistory{empty_entries(faces), empty_entries(faces), empty_entries(edges),
                                     empty_entries(edges), empty_entries(vertices), empty_entries(vertices)}));
}

TEST(Thicken, RefusesWhatCannotTakeAWall) {
  constexpr auto failed = KernelError::Kind::failed;
  const Solid sheet = wrapped(flat_sheet());
  const struct {
    const char* name;
    Shape body;
    bool middle;
    double thickness;
    std::string_view key;
    KernelError::Kind kind;
    json arguments;
  } cases[] = {
      {"no body", Shape{}, false, 2, "kernel.thicken_needs_sheet_body_give_thickness", failed, json()},
      // The body is refused before the thickness is looked at.
      {"a solid", test::ten_mm_cube().shape, false, test::kNaN, "kernel.thicken_starts_sheet_body_faces_no", failed,
       json()},
      {"no thickness", sheet.shape, false, 0, "kernel.must_be_at_least_minimum_feature", failed,
       {{"what", "thicken_thickness"}, {"minimum", "1e-06"}}},
      {"below the tolerance", sheet.shape, false, 5e-7, "kernel.must_be_at_least_minimum_feature", failed,
       {{"what", "thicken_thickness"}, {"minimum", "1e-06"}}},
      // The middle wall starts with the offset, whose own refusal stands.
      {"middle of a solid", test::ten_mm_cube().shape, true, 2, "kernel.whole_body_offset_starts_sheet_body", failed,
       json()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KernelError error;
    const Solid slab = c.middle ? thicken_middle(c.body, c.thickness, error) : thicken(c.body, c.thickness, error);
    EXPECT_TRUE(slab.empty());
    EXPECT_EQ(error.key, c.key);
    EXPECT_EQ(error.kind, c.kind);
    EXPECT_EQ(message_record_json(error.to_message())["messageArgs"], c.arguments);
  }
}

TEST(Thicken, NamesTheShellThatCouldNotTakeTheWall) {
  // The tube cannot take a wall thicker than its radius on its inside; flat sheets can.
  KernelError tube_alone;
  ASSERT_TRUE(thicken(wrapped(tube_wall()).shape, -1.5, tube_alone).empty());
  ASSERT_TRUE(tube_alone.reports_failure());
  const Solid sheet = wrapped(test::compound_of({as_shell({flat_sheet(10)}), tube_wall(), as_shell({flat_sheet(20)})}));
  KernelError error;
  ElementHistory history;
  EXPECT_TRUE(thicken_with_history(sheet.shape, -1.5, error, history).empty());
  EXPECT_EQ(error.key, "kernel.shell_could_not_take_wall");
  EXPECT_EQ(error.kind, tube_alone.kind);
  EXPECT_EQ(message_record_json(error.to_message())["messageArgs"],
            (json{{"shells", 3}, {"shell", 2}, {"reason", message_record_json(tube_alone.to_message())}}));
  EXPECT_EQ(history, ElementHistory{});
}

}  // namespace
}  // namespace kelvo::kernel
