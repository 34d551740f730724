// A body's shape is shared with the states its document keeps for undo and rebuild, so an
// operation given it must not widen a tolerance of it or add curves to it: a kept state would then
// differ from the same body built again, the document from its own recipe, and a refused command
// would leave the document changed. Whether the operation answers or refuses makes no difference.
#include <gtest/gtest.h>

#include <BRepPrimAPI_MakePrism.hxx>

#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "kernel/combine.hpp"
#include "kernel/geometry_digest.hpp"
#include "kernel/motion.hpp"
#include "kernel/plane_sections.hpp"
#include "kernel/press_pull.hpp"
#include "kernel/projection.hpp"
#include "kernel/sheet_extension.hpp"
#include "kernel/shell.hpp"
#include "kernel/split.hpp"
#include "kernel/sweep.hpp"
#include "kernel/thicken.hpp"
#include "shape_probes.hpp"
#include "test_regions.hpp"
#include "test_shapes.hpp"

namespace kelvo::kernel {
namespace {

std::string digest_of(const Shape& shape) {
  KernelError error;
  std::string digest = brep_digest({shape}, error);
  EXPECT_FALSE(error.reports_failure()) << error.message;
  return digest;
}

TEST(Operations, LeaveTheShapesTheyAreGivenAsTheyWere) {
  // A cylinder of radius 1 along Z from the origin: its seam and the vertices of its rims lie at
  // (1, 0, z), where the section and the sweep below meet it.
  const auto cylinder = [] { return test::wrapped(test::cylinder_shape(1, 4)); };
  const PlaneFrame through_seam{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}};
  const PlaneFrame at_seam{{1, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}};
  const PlaneFrame above{{0, 0, 5}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  // Side faces of one cylinder that a union leaves side by side are merged into one, on a surface
  // of its own, whose curves the merge writes onto the edges around it.
  const auto cylinder_on_top = [] {
    return test::wrapped(BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(0, 0, 4), gp::DZ()), 1, 4).Shape());
  };
  // A quarter of a cylinder's side, radius 10 about Z from z 0 to 10, as a sheet.
  const auto curved_sheet = [] {
    const TopoDS_Edge arc = BRepBuilderAPI_MakeEdge(new Geom_Circle(gp_Ax2(), 10), 0, std::numbers::pi / 2).Edge();
    return test::wrapped(BRepPrimAPI_MakePrism(arc, gp_Vec(0, 0, 10)).Shape());
  };
  const auto halved_cylinder = [&] {
    KernelError error;
    CombineHistory history;
    return split_faces_with_plane(cylinder().shape, {0}, {0, 0, 0}, {0, 1, 0}, error, history);
  };
  // A washer 7 across with a 3.2 bore, 0.5 thick, whose top a press 2 deep would sweep away whole.
  const auto washer = [] {
    const TopoDS_Shape bore = BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(0, 0, -1), gp::DZ()), 1.6, 2.5).Shape();
    return test::wrapped(BRepAlgoAPI_Cut(BRepPrimAPI_MakeCylinder(3.5, 0.5).Shape(), bore).Shape());
  };
  const auto press_top = [](double distance) {
    return [distance](const Solid& body, KernelError& error) {
      CombineHistory history;
      const double top = body.bounds().max.z;
      return !press_pull(body, {test::face_near(body, {0, 0, top})}, distance, error, history).empty();
    };
  };
  struct Case {
    const char* name;
    Solid operand;
    std::function<bool(const Solid&, KernelError&)> run;  // whether it answered
    bool answers = true;
  };
  const std::vector<Case> cases{
      {"a section whose plane holds the seam", cylinder(),
       [&](const Solid& body, KernelError& error) { return !section_of(body, through_seam, error).empty(); }},
      {"a sweep along a rim, its profile on the rim's vertex", cylinder(),
       [&](const Solid& body, KernelError& error) {
         const Region profile = test::region_on(at_seam, test::rectangle_loop(-0.2, -0.2, 0.4, 0.4));
         const std::uint64_t rim = test::edge_near(body, {0, 0, 0});
         return !sweep_along_edges(profile, body.shape, {rim}, {}, {}, error, nullptr).empty();
       }},
      {"an imprint from corner to corner", test::wrapped(test::sheet_shape(20)),
       [&](const Solid& sheet, KernelError& error) {
         CombineHistory history;
         return !imprint_projection(sheet, above, {test::line_curve(0, 0, 20, 20)}, error, history).empty();
       }},
      // The thick-solid builder widens every tolerance of what it is given, whatever its shape.
      {"a shell opening one face", test::wrapped(test::box_shape(10, 20, 30)),
       [](const Solid& body, KernelError& error) {
         ElementHistory history;
         return !shell_faces(body.shape, {0}, -1.0, {}, error, history).empty();
       }},
      {"a shell with a wall of its own", test::wrapped(test::box_shape(10, 20, 30)),
       [](const Solid& body, KernelError& error) {
         ElementHistory history;
         return !shell_faces(body.shape, {0}, -1.0, {FaceWall{1, -2.0}}, error, history).empty();
       }},
      {"a thickened sheet", test::wrapped(test::sheet_shape(20)),
       [](const Solid& sheet, KernelError& error) { return !thicken(sheet.shape, 1.0, error).empty(); }},
      {"a union with a like cylinder it stands on", cylinder_on_top(),
       [&](const Solid& body, KernelError& error) {
         return !combine(cylinder(), body, combine_fuse, error, nullptr).empty();
       }},
      {"a union of a halved cylinder with itself moved across its cut", halved_cylinder(),
       [](const Solid& body, KernelError& error) {
         const Solid moved = translate_body(body, {0, 0.5, 0}, error);
         return !moved.empty() && !combine(body, moved, combine_fuse, error, nullptr).empty();
       }},
      // The strip is swept from the rim itself, and the merge of it into the face it continues
      // writes onto the edges around them.
      {"an extension of a curved sheet past its rim", curved_sheet(),
       [](const Solid& sheet, KernelError& error) {
         CombineHistory history;
         const Vec3 rim{20 / std::numbers::pi, 20 / std::numbers::pi, 0};  // the bottom arc's centre of mass
         return !extend_sheet(sheet.shape, {test::edge_near(sheet, rim)}, 5, error, history).empty();
       }},
      {"a press-pull of a washer's top", washer(), press_top(-0.25)},
      {"a press-pull of a washer's top through the washer", washer(), press_top(-2), false},
      {"a press-pull of a washer's top upward", washer(), press_top(2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string before = digest_of(c.operand.shape);
    KernelError error;
    EXPECT_EQ(c.run(c.operand, error), c.answers) << error.message;
    EXPECT_EQ(digest_of(c.operand.shape), before);
  }
}

}  // namespace
}  // namespace kelvo::kernel
