// A modelled thread takes its whole groove out of every wall it is given: the removed volume is the
// basic form's groove over the wall, worked out here from the form and the wall's length, whether
// the hole runs through, stops blind or runs out in a slope, and one call cutting many walls takes
// what cutting them one by one takes.
#include <gtest/gtest.h>

#include <BRepAlgoAPI_Common.hxx>
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepClass3d_SolidClassifier.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepPrimAPI_MakeCone.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <BRepPrimAPI_MakeRevol.hxx>

#include <cmath>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "kernel/face_kinds.hpp"
#include "kernel/kernel.hpp"
#include "kernel/thread.hpp"
#include "shape_probes.hpp"
#include "test_shapes.hpp"
#include "thread/thread_groove.hpp"

namespace kelvo::kernel {
namespace {

using test::wrapped;

struct Size {
  const char* name;
  double drill, pitch;
};

// The ISO basic internal thread's groove, its crest on the drilled wall: over each pitch along the
// wall it takes a trapezoid 5H/8 deep, three quarters of a pitch wide at the wall and an eighth at
// the root, turned round the axis.
double basic_groove_per_mm(const Size& size) {
  const double depth = 5.0 / 8.0 * std::sqrt(3.0) / 2.0 * size.pitch, crest = size.drill / 2;
  return 2 * M_PI * (7.0 / 16.0 * crest * depth + depth * depth / 6.0);
}

// A drill down the axis from `top`, `depth` deep and beyond, turned as a hole feature turns it.
TopoDS_Shape drill_down(const gp_Pnt& top, double radius, double depth) {
  const gp_Pnt bottom = top.Translated(gp_Vec(0, 0, -depth));
  BRepBuilderAPI_MakePolygon section(top, top.Translated(gp_Vec(0, -radius, 0)), bottom.Translated(gp_Vec(0, -radius, 0)),
                                     bottom, true);
  return BRepPrimAPI_MakeRevol(BRepBuilderAPI_MakeFace(section.Wire()).Face(), gp_Ax1(top, gp_Dir(0, 0, -1)), 2 * M_PI)
      .Shape();
}

std::vector<std::uint64_t> walls_of(const Solid& body, double radius) {
  std::vector<std::uint64_t> walls;
  for (std::uint64_t f = 0; f < body.shape.face_count(); ++f) {
    KernelError error;
    const Face face = face_at(body.shape, f, error);
    if (face.surface == "cylinder" && std::abs(face.radius - radius) < 1e-9) walls.push_back(f);
  }
  return walls;
}

// The tools cut from `shape` in one boolean, as the thread's cut makes it, built.
void cut_all(BRepAlgoAPI_Cut& cut, const TopoDS_Shape& shape, const std::vector<TopoDS_Shape>& tools) {
  TopTools_ListOfShape arguments, cutters;
  arguments.Append(shape);
  for (const TopoDS_Shape& tool : tools) cutters.Append(tool);
  cut.SetArguments(arguments);
  cut.SetTools(cutters);
  cut.SetNonDestructive(Standard_True);
  cut.SetFuzzyValue(1e-5);
  cut.Build();
}

class WholeGroove : public ::testing::TestWithParam<Size> {
protected:
  // What threading the walls takes out of the body, or a failure naming the refusal.
  static double removed(const Solid& body, const std::vector<std::uint64_t>& walls, double pitch) {
    KernelError error;
    const Solid threaded = thread(body.shape, walls, {pitch, true, 0}, error);
    EXPECT_TRUE(test::valid_solid(threaded)) << error.message;
    if (threaded.empty()) return 0;
    return volume_of(occt_shape(body.shape)) - volume_of(occt_shape(threaded.shape));
  }
};

TEST_P(WholeGroove, EveryWallLosesTheBasicGrooveOverItsLength) {
  const Size& size = GetParam();
  const double radius = size.drill / 2, per_mm = basic_groove_per_mm(size);
  // The form's own groove within a few per cent: its helix is swept at the groove's section, and it
  // stops an eighth of a pitch short of a wall's end in material.
  constexpr double kShare = 0.03;

  // Through a plate 8 pitches thick.
  const double thick = 8 * size.pitch;
  {
    SCOPED_TRACE("through a flat plate");
    const Solid plate = wrapped(BRepAlgoAPI_Cut(test::box_shape(20, 20, thick, gp_Pnt(-10, -10, 0)),
                                                drill_down(gp_Pnt(0, 0, thick + 1), radius, thick + 2))
                                    .Shape());
    EXPECT_NEAR(removed(plate, walls_of(plate, radius), size.pitch), per_mm * thick, kShare * per_mm * thick);
  }
  {
    SCOPED_TRACE("blind, ending in a drill point");
    const double deep = 8 * size.pitch, top = deep + 10;
    const double point = radius / std::tan(59 * M_PI / 180);
    const TopoDS_Shape hole = BRepAlgoAPI_Fuse(drill_down(gp_Pnt(0, 0, top + 1), radius, deep + 1),
                                               BRepPrimAPI_MakeCone(gp_Ax2(gp_Pnt(0, 0, top - deep - point), gp_Dir(0, 0, 1)),
                                                                    0, radius, point)
                                                   .Shape())
                                  .Shape();
    const Solid block = wrapped(BRepAlgoAPI_Cut(test::box_shape(20, 20, top, gp_Pnt(-10, -10, 0)), hole).Shape());
    EXPECT_NEAR(removed(block, walls_of(block, radius), size.pitch), per_mm * deep, kShare * per_mm * deep);
  }
  {
    // An 80 x 50 x 30 block with a 12 mm chamfer along its top edge at x = 80, drilled down
    // through the slope at x = 74, where the wall's mean length is 24.
    const TopoDS_Shape chamfer =
        BRepPrimAPI_MakePrism(BRepBuilderAPI_MakeFace(BRepBuilderAPI_MakePolygon(gp_Pnt(67, -1, 31), gp_Pnt(81, -1, 31),
                                                                                 gp_Pnt(81, -1, 17), true)
                                                          .Wire())
                                  .Face(),
                              gp_Vec(0, 52, 0))
            .Shape();
    const TopoDS_Shape block = BRepAlgoAPI_Cut(test::box_shape(80, 50, 30), chamfer).Shape();
    for (const double y : {5.0, 19.0, 42.0}) {
      SCOPED_TRACE(::testing::Message() << "through a 45-degree chamfer at y " << y);
      const Solid holed = wrapped(BRepAlgoAPI_Cut(block, drill_down(gp_Pnt(74, y, 31), radius, 32)).Shape());
      EXPECT_NEAR(removed(holed, walls_of(holed, radius), size.pitch), per_mm * 24, kShare * per_mm * 24);
    }
  }
  {
    // Ten holes through a plate 6 pitches thick: one call on the first 1, 3, 5 and 10 of them
    // takes what each cut on its own takes, added up.
    const double thin = 6 * size.pitch, spacing = 3 * size.drill;
    TopoDS_Shape plate = test::box_shape(10 * spacing, spacing, thin);
    for (int k = 0; k < 10; ++k) {
      plate = BRepAlgoAPI_Cut(plate, drill_down(gp_Pnt((k + 0.5) * spacing, spacing / 2, thin + 1), radius, thin + 2))
                  .Shape();
    }
    const Solid body = wrapped(plate);
    const std::vector<std::uint64_t> walls = walls_of(body, radius);
    ASSERT_EQ(walls.size(), 10u);
    std::vector<double> alone;
    for (const std::uint64_t wall : walls) {
      alone.push_back(removed(body, {wall}, size.pitch));
      EXPECT_NEAR(alone.back(), per_mm * thin, kShare * per_mm * thin) << "face " << wall << " alone";
    }
    for (const std::size_t count : {1u, 3u, 5u, 10u}) {
      SCOPED_TRACE(::testing::Message() << count << " walls in one call");
      double one_by_one = 0;
      for (std::size_t k = 0; k < count; ++k) one_by_one += alone[k];
      const std::vector<std::uint64_t> first(walls.begin(), walls.begin() + count);
      EXPECT_NEAR(removed(body, first, size.pitch), one_by_one, 5e-3 * one_by_one);
    }
  }
}

// A cut that dropped a wall's groove, or kept a stub of it, is told from one that took them all,
// and the walls it fell short on are the ones named.
TEST(WholeGroove, ACutShortOfAGrooveNamesItsWall) {
  const double pitch = 1.25, radius = 3.4, thick = 4 * pitch;
  TopoDS_Shape plate = test::box_shape(100, 20, thick);
  for (int k = 0; k < 5; ++k) plate = BRepAlgoAPI_Cut(plate, drill_down(gp_Pnt(10 + 20 * k, 10, thick + 1), radius, thick + 2)).Shape();
  const Solid body = wrapped(plate);
  const std::vector<std::uint64_t> faces = walls_of(body, radius);
  ASSERT_EQ(faces.size(), 5u);
  const TopoDS_Shape& shape = occt_shape(body.shape);
  MaterialProbe material(shape);
  std::vector<TopoDS_Shape> tools;
  std::vector<GrooveWall> walls;
  std::vector<ThreadElement> groove_faces, groove_edges;
  for (const std::uint64_t face : faces) {
    KernelError error;
    ASSERT_TRUE(build_thread_groove(body.shape.impl()->faces[face], face, {pitch, true, 0}, 0, material, tools, walls,
                                    groove_faces, groove_edges, error))
        << error.message;
  }
  // The third wall's groove cut down to its lowest third.
  const TopoDS_Shape stub =
      BRepAlgoAPI_Common(tools[2], BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(50, 10, -1), gp_Dir(0, 0, 1)), 2 * radius, 1 + thick / 3)
                                       .Shape())
          .Shape();
  const struct {
    const char* name;
    std::vector<std::size_t> cut;  // whose grooves the tools are
    bool stubbed;
    std::vector<std::uint64_t> named;
  } cases[] = {
      {"every groove", {0, 1, 2, 3, 4}, false, {}},
      {"the third dropped", {0, 1, 3, 4}, false, {faces[2]}},
      {"the second and fifth dropped", {0, 2, 3}, false, {faces[1], faces[4]}},
      {"a stub of the third", {0, 1, 2, 3, 4}, true, {faces[2]}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<TopoDS_Shape> cutting;
    for (const std::size_t wall : c.cut) cutting.push_back(wall == 2 && c.stubbed ? stub : tools[wall]);
    BRepAlgoAPI_Cut cut;
    cut_all(cut, shape, cutting);
    ASSERT_TRUE(cut.IsDone());
    const double removed = volume_of(shape) - volume_of(cut.Shape());
    EXPECT_EQ(walls_cut_short(cut, shape, removed, cutting, c.cut, walls, faces), c.named);
  }
}

// Six holes tapped through a 15 mm block in one call, which one boolean of all six grooves drops a
// groove of: each wall is cut in its turn, and the thread's history still names every groove's
// faces by their part of the thread, round each hole.
TEST(WholeGroove, ManyWallsCutInTurnKeepEveryGroovesNames) {
  TopoDS_Shape plate = test::box_shape(80, 40, 15);
  std::vector<gp_Pnt> centres;
  for (int k = 0; k < 6; ++k) {
    centres.emplace_back(10 + 30 * (k % 3), 10 + 20 * (k / 3), 15);
    plate = BRepAlgoAPI_Cut(plate, drill_down(centres.back(), 2.5, 20)).Shape();
  }
  const Solid body = wrapped(plate);
  const std::vector<std::uint64_t> walls = walls_of(body, 2.5);
  ASSERT_EQ(walls.size(), 6u);
  KernelError error;
  CombineHistory history;
  const Solid threaded = thread_with_history(body.shape, walls, {1, true, 0}, error, history);
  ASSERT_TRUE(test::valid_solid(threaded)) << error.message;
  const Size m6{"M6", 5, 1};
  const double groove = basic_groove_per_mm(m6) * 15;
  EXPECT_NEAR(volume_of(occt_shape(body.shape)) - volume_of(occt_shape(threaded.shape)), 6 * groove, 0.03 * 6 * groove);
  ASSERT_EQ(history.faces.size(), threaded.shape.face_count());
  // Round each hole, faces tagged as flanks and as a root.
  for (const gp_Pnt& centre : centres) {
    SCOPED_TRACE(::testing::Message() << "the hole at " << centre.X() << ", " << centre.Y());
    std::set<std::uint64_t> roles;
    for (std::uint64_t f = 0; f < history.faces.size(); ++f) {
      KernelError measuring;
      const Face face = face_at(threaded.shape, f, measuring);
      if (std::hypot(face.centroid[0] - centre.X(), face.centroid[1] - centre.Y()) > 2 * 2.5) continue;
      roles.insert(history.faces[f].second.begin(), history.faces[f].second.end());
    }
    EXPECT_TRUE(roles.contains(thread_flank) && roles.contains(thread_root));
  }
}

// Nine M6 holes tapped through a 15 mm block, three to a row, on which one boolean of several
// grooves drops one of them and some walls cut alone need a second construction: one call on the
// first 1, 3 and 9 of them takes what the calls on each wall alone take, added up.
TEST(WholeGroove, ManyWallsInOneCallTakeWhatEachWallTakesAlone) {
  TopoDS_Shape block = test::box_shape(80, 60, 15);
  for (int k = 0; k < 9; ++k) block = BRepAlgoAPI_Cut(block, drill_down(gp_Pnt(10 + 30 * (k % 3), 10 + 20 * (k / 3), 15), 2.5, 20)).Shape();
  const Solid body = wrapped(block);
  const std::vector<std::uint64_t> walls = walls_of(body, 2.5);
  ASSERT_EQ(walls.size(), 9u);
  const double before = volume_of(occt_shape(body.shape));
  const auto removed = [&](const std::vector<std::uint64_t>& faces) {
    KernelError error;
    const Solid threaded = thread(body.shape, faces, {1, true, 0}, error);
    EXPECT_TRUE(test::valid_solid(threaded)) << error.message;
    return threaded.empty() ? 0.0 : before - volume_of(occt_shape(threaded.shape));
  };
  const double groove = basic_groove_per_mm(Size{"M6", 5, 1}) * 15;
  std::vector<double> alone;
  for (const std::uint64_t wall : walls) {
    alone.push_back(removed({wall}));
    EXPECT_NEAR(alone.back(), groove, 0.03 * groove) << "face " << wall << " alone";
  }
  for (const std::size_t count : {1u, 3u, 9u}) {
    SCOPED_TRACE(::testing::Message() << count << " walls in one call");
    double one_by_one = 0;
    for (std::size_t k = 0; k < count; ++k) one_by_one += alone[k];
    EXPECT_NEAR(removed({walls.begin(), walls.begin() + count}), one_by_one, 5e-3 * one_by_one);
  }
}

// A 40 x 20 x 10 block drilled with 5 mm holes down from `at`, its front face leaning `lean`
// radians about the x axis through its mid-height.
Solid drilled_block(const std::vector<gp_Pnt>& at, double lean = 0) {
  TopoDS_Shape block = test::box_shape(40, 20, 10);
  if (lean != 0) {
    const double t = std::tan(lean);
    block = BRepAlgoAPI_Cut(block, BRepPrimAPI_MakePrism(
                                       BRepBuilderAPI_MakeFace(BRepBuilderAPI_MakePolygon(gp_Pnt(-1, -5, -1), gp_Pnt(-1, -6 * t, -1),
                                                                                          gp_Pnt(-1, 6 * t, 11), gp_Pnt(-1, -5, 11), true)
                                                                   .Wire())
                                           .Face(),
                                       gp_Vec(42, 0, 0))
                                       .Shape())
                .Shape();
  }
  for (const gp_Pnt& top : at) block = BRepAlgoAPI_Cut(block, drill_down(top, 2.5, 12)).Shape();
  return wrapped(block);
}

// A groove breaking out of the block's side, where the body lacks the material the form takes, is
// refused naming its wall, alone or beside walls that cut. Where the side runs along the wall, the
// plain cylinders about the wall tell it before any groove is built; where it leans, the phase may
// decide what the groove meets, and the refusal waits for a groove of another phase to come back as
// short (the first two constructions of a wall a whole number of pitches long are one). A little
// further in, where the body holds nearly all of it, it is cut at its first.
TEST(WholeGroove, AGrooveTheBodyLacksMaterialForIsRefusedBeforeItsCutOrOnceTwoPhasesAgree) {
  const struct {
    const char* name;
    Solid body;
    bool cut;
    int constructions;
    KernelError::Kind kind;
  } cases[] = {
      {"0.4 mm of wall beside it", drilled_block({gp_Pnt(10, 2.9, 11)}), false, 0, KernelError::Kind::groove_outside_body},
      {"0.5 mm of wall beside it", drilled_block({gp_Pnt(10, 3.0, 11)}), true, 1, {}},
      {"0.4 mm of wall, beside a hole well inside", drilled_block({gp_Pnt(30, 10, 11), gp_Pnt(10, 2.9, 11)}), false, 0,
       KernelError::Kind::groove_outside_body},
      {"0.4 mm of wall at mid-height, the side leaning 3 degrees", drilled_block({gp_Pnt(10, 2.9, 11)}, 0.05), false, 2,
       KernelError::Kind::groove_short},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint64_t> walls = walls_of(c.body, 2.5);
    KernelError error;
    int constructions = 0;
    const Solid threaded = thread_counting(c.body.shape, walls, {1, true, 0}, error, nullptr, constructions);
    EXPECT_EQ(threaded.empty(), !c.cut) << error.message;
    EXPECT_EQ(constructions, c.constructions);
    if (c.cut) continue;
    EXPECT_EQ(error.kind, c.kind);
    std::vector<std::uint64_t> near_the_side;
    for (const std::uint64_t wall : walls) {
      KernelError measuring;
      if (face_at(c.body.shape, wall, measuring).centroid[1] < 5) near_the_side.push_back(wall);
    }
    EXPECT_EQ(error.faces, near_the_side);
  }
}

// What the body holds of a groove, told from plain cylinders, is what the whole-groove check
// measures of a cut averaged over the groove's phases. A cylinder of radius r about the wall's axis
// lies in the body but for the share of its round worked out here (beside a flat at distance d from
// the axis, acos(d / r) / pi); the groove takes of each shell the share its width is of a pitch (the
// clearance's ring all of it), and the check measures of a shell the flux of rho / 2 through its
// cylinders.
TEST(WholeGroove, PlainCylindersTellWhatEveryPhaseOfTheCutTakes) {
  const double length = 10;
  using Missing = std::function<double(double)>;
  const auto beside_flat = [](double d) -> Missing { return [d](double r) { return r > d ? std::acos(d / r) / M_PI : 0.0; }; };
  // A bore of radius b whose axis lies e off the wall's.
  const auto beside_bore = [](double b, double e) -> Missing {
    return [b, e](double r) {
      if (r + e <= b) return 1.0;
      if (std::abs(r - e) >= b) return 0.0;
      return std::acos((r * r + e * e - b * b) / (2 * r * e)) / M_PI;
    };
  };
  const auto worked_out = [&](double wall, double pitch, double clearance, bool external, const Missing& missing) {
    const double depth = 5.0 / 8.0 * std::sqrt(3.0) / 2.0 * pitch, crest = external ? wall - clearance : wall + clearance;
    const double root = external ? crest - depth : crest + depth;
    const double crest_width = (external ? 7.0 / 8.0 : 3.0 / 4.0) * pitch, root_width = (external ? 1.0 / 4.0 : 1.0 / 8.0) * pitch;
    const auto flux = [&](double r) {
      return M_PI * r * r * length * (1 - missing(r));
    };
    double held = 0;
    constexpr int kSteps = 4000;
    for (int k = 0; k < kSteps; ++k) {
      const double from = wall + (root - wall) * k / kSteps, to = wall + (root - wall) * (k + 1) / kSteps;
      const double t = ((from + to) / 2 - crest) / (root - crest);
      const double share = t < 0 ? 1.0 : (crest_width + (root_width - crest_width) * t) / pitch;
      held += share * (flux(to) - flux(from)) * (external ? -1 : 1);
    }
    return held;
  };
  const auto hole_beside_flat = [&](double flat) {
    return BRepAlgoAPI_Cut(test::box_shape(20, 20, length, gp_Pnt(-10, -flat, 0)), drill_down(gp_Pnt(0, 0, length + 1), 2.5, length + 2))
        .Shape();
  };
  // A 10 mm shaft bored 4 mm through, the bore 2.4 mm off its axis.
  const TopoDS_Shape shaft_bored_aside =
      BRepAlgoAPI_Cut(BRepPrimAPI_MakeCylinder(5, length).Shape(),
                      BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(0, 2.4, -1), gp_Dir(0, 0, 1)), 2, length + 2).Shape())
          .Shape();
  const struct {
    const char* name;
    TopoDS_Shape body;
    double wall, pitch, clearance;
    bool external;
    Missing missing;
    bool lacking;  // whether no phase of its cut comes back whole
    bool cut_too;  // whether its cuts are tried beside
  } cases[] = {
      {"M6, 0.4 mm of wall beside it", hole_beside_flat(2.9), 2.5, 1, 0, false, beside_flat(2.9), true, true},
      {"M6, 0.5 mm of wall beside it", hole_beside_flat(3.0), 2.5, 1, 0, false, beside_flat(3.0), false, true},
      {"M6 with a 0.1 mm clearance, 0.5 mm of wall beside it", hole_beside_flat(3.0), 2.5, 1, 0.1, false, beside_flat(3.0),
       false, false},
      {"M10 x 1.5 on a shaft bored aside, 0.6 mm of wall", shaft_bored_aside, 5, 1.5, 0, true, beside_bore(2, 2.4), false,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Solid body = wrapped(c.body);
    const std::vector<std::uint64_t> walls = walls_of(body, c.wall);
    ASSERT_EQ(walls.size(), 1u);
    const TopoDS_Shape& shape = occt_shape(body.shape);
    const TopoDS_Face& wall = body.shape.impl()->faces[walls[0]];
    MaterialProbe material(shape);
    const ThreadNumbers numbers{c.pitch, true, c.clearance};
    const std::optional<HeldGroove> hold = groove_held_by_body(wall, numbers, shape, material, {wall});
    ASSERT_TRUE(hold.has_value());
    EXPECT_NEAR(hold->length, length, 1e-6);
    EXPECT_NEAR(hold->held, worked_out(c.wall, c.pitch, c.clearance, c.external, c.missing), 0.01 * hold->material);
    if (!c.cut_too) continue;
    // Each phase's cut falls short exactly where the plain cylinders say the body lacks the groove.
    for (const int construction : {0, 2}) {
      SCOPED_TRACE(::testing::Message() << "construction " << construction);
      std::vector<TopoDS_Shape> tools;
      std::vector<GrooveWall> cut_walls;
      std::vector<ThreadElement> groove_faces, groove_edges;
      KernelError error;
      ASSERT_TRUE(build_thread_groove(wall, walls[0], numbers, construction, material, tools, cut_walls, groove_faces,
                                      groove_edges, error))
          << error.message;
      BRepAlgoAPI_Cut cut;
      cut_all(cut, shape, tools);
      ASSERT_TRUE(cut.IsDone());
      const double removed = volume_of(shape) - volume_of(cut.Shape());
      const std::vector<std::size_t> tool_walls(tools.size(), 0);
      EXPECT_EQ(walls_cut_short(cut, shape, removed, tools, tool_walls, cut_walls, walls).empty(), !c.lacking);
    }
  }
}

// Where a phase may decide what the groove meets, or nothing but the wall and its flat ends lies
// within the groove's reach, the plain cylinders leave the verdict to the cuts.
TEST(WholeGroove, PlainCylindersTellNothingWhereThePhaseMayDecide) {
  const TopoDS_Shape chamfer =
      BRepPrimAPI_MakePrism(
          BRepBuilderAPI_MakeFace(BRepBuilderAPI_MakePolygon(gp_Pnt(67, -1, 31), gp_Pnt(81, -1, 31), gp_Pnt(81, -1, 17), true).Wire())
              .Face(),
          gp_Vec(0, 52, 0))
          .Shape();
  const TopoDS_Shape cross = BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(-1, 10, 5), gp_Dir(1, 0, 0)), 1.5, 42).Shape();
  const struct {
    const char* name;
    TopoDS_Shape body;
  } cases[] = {
      {"well inside a block", occt_shape(drilled_block({gp_Pnt(20, 10, 11)}).shape)},
      {"beside a side leaning 3 degrees", occt_shape(drilled_block({gp_Pnt(10, 2.9, 11)}, 0.05).shape)},
      {"crossed by a hole", BRepAlgoAPI_Cut(occt_shape(drilled_block({gp_Pnt(20, 10, 11)}).shape), cross).Shape()},
      {"through a chamfer", BRepAlgoAPI_Cut(BRepAlgoAPI_Cut(test::box_shape(80, 50, 30), chamfer).Shape(),
                                            drill_down(gp_Pnt(74, 19, 31), 2.5, 32))
                                .Shape()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Solid body = wrapped(c.body);
    const TopoDS_Shape& shape = occt_shape(body.shape);
    MaterialProbe material(shape);
    for (const std::uint64_t wall : walls_of(body, 2.5)) {
      const TopoDS_Face& face = body.shape.impl()->faces[wall];
      EXPECT_FALSE(groove_held_by_body(face, {1, true, 0}, shape, material, {face}).has_value()) << "face " << wall;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, WholeGroove,
                         ::testing::Values(Size{"M6", 5, 1}, Size{"M8", 6.8, 1.25}, Size{"M10", 8.5, 1.5}),
                         [](const ::testing::TestParamInfo<Size>& info) { return std::string(info.param.name); });

// Where the thread looks for material past a wall's end, its ray out along the axis answers as
// the whole-solid classifier does: in the material, in a bore, inside a groove, on a face or an
// edge, and off the body, whichever way the ray runs across the grooves' helical faces.
TEST(MaterialProbe, TellsOffTheBodyAsTheWholeSolidClassifierDoes) {
  TopoDS_Shape block = test::box_shape(30, 20, 10);
  block = BRepAlgoAPI_Cut(block, drill_down(gp_Pnt(10, 10, 11), 3.4, 12)).Shape();
  block = BRepAlgoAPI_Cut(block, drill_down(gp_Pnt(22, 10, 10), 3.4, 5)).Shape();
  const Solid drilled = wrapped(block);
  KernelError error;
  const std::vector<std::uint64_t> through = {walls_of(drilled, 3.4).front()};
  const Solid threaded = thread(drilled.shape, through, {1.25, true, 0}, error);
  ASSERT_TRUE(test::valid_solid(threaded)) << error.message;
  const TopoDS_Shape& shape = occt_shape(threaded.shape);

  std::vector<gp_Pnt> points;
  // Across the block and past its faces, on them where a step lands there.
  for (int i = -1; i <= 7; ++i) {
    for (int j = -1; j <= 5; ++j) {
      for (int k = -1; k <= 3; ++k) points.emplace_back(5.0 * i, 5.0 * j, 5.0 * k);
    }
  }
  // Round both holes, from the bore through the grooves into the wall, and past their ends.
  for (const double cx : {10.0, 22.0}) {
    for (const double r : {3.0, 3.55, 3.8, 4.05, 4.6}) {
      for (int a = 0; a < 8; ++a) {
        for (const double z : {-0.16, 0.3, 4.84, 5.16, 7.7, 10.16}) {
          points.emplace_back(cx + r * std::cos(a * M_PI / 4), 10 + r * std::sin(a * M_PI / 4), z);
        }
      }
    }
  }
  const gp_Dir directions[] = {{0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {0.3, -0.2, 0.93}};
  MaterialProbe probe(shape);
  BRepClass3d_SolidClassifier whole(shape);
  int off = 0;
  for (const gp_Pnt& point : points) {
    whole.Perform(point, kMinimumLength);
    const bool outside = whole.State() == TopAbs_OUT;
    off += outside ? 1 : 0;
    for (const gp_Dir& direction : directions) {
      EXPECT_EQ(probe.outside(point, direction), outside)
          << "at " << point.X() << ", " << point.Y() << ", " << point.Z() << " along " << direction.X() << ", "
          << direction.Y() << ", " << direction.Z();
    }
  }
  // Both answers are met many times.
  EXPECT_GT(off, 50);
  EXPECT_GT(static_cast<int>(points.size()) - off, 50);
}

}  // namespace
}  // namespace kelvo::kernel
