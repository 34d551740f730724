#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <BRepPrimAPI_MakeRevol.hxx>
#include <BRepFilletAPI_MakeFillet.hxx>
#include <BRepAdaptor_Curve.hxx>
#include <BRep_CurveRepresentation.hxx>
#include <BRep_TEdge.hxx>
#include <BRep_Tool.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepPrimAPI_MakeCone.hxx>
#include <gp_Trsf.hxx>
#include <BRepBuilderAPI_Transform.hxx>

#include <cmath>
#include <limits>
#include <numeric>
#include <set>

#include "kernel/combine.hpp"
#include "kernel/export_meshing.hpp"
#include "kernel/face_kinds.hpp"
#include "kelvo/messages.hpp"
#include "kernel/thread.hpp"
#include "shape_probes.hpp"
#include "test_shapes.hpp"
#include "thread/thread_groove.hpp"

namespace kelvo::kernel {
namespace {

using test::cylinder_face;
using test::wrapped;

// A boss of the radius standing on a 20 x 20 x 4 block, `height` tall above it.
Solid boss(double radius, double height) {
  const TopoDS_Shape pin = BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(10, 10, 4), gp_Dir(0, 0, 1)), radius, height).Shape();
  return wrapped(BRepAlgoAPI_Fuse(test::box_shape(20, 20, 4), pin).Shape());
}

// A 20 x 20 x `depth` block with a through hole of the radius at its middle.
Solid holed_block(double radius, double depth) {
  const TopoDS_Shape drill = BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(10, 10, -1), gp_Dir(0, 0, 1)), radius, depth + 2).Shape();
  return wrapped(BRepAlgoAPI_Cut(test::box_shape(20, 20, depth), drill).Shape());
}

TEST(ThreadForm, WorksTheGrooveOutOfTheRadiusAndThePitch) {
  const double h = 5.0 / 8.0 * std::sqrt(3.0) / 2.0;  // the depth at pitch 1
  const struct {
    const char* name;
    double radius, clearance;
    bool external;
    double crest, root, mouth, root_half, crest_half;
  } cases[] = {
      {"M6 x 1 boss", 3, 0, true, 3, 3 - h, 3.0625, 1.0 / 8, 7.0 / 16},
      {"the boss with clearance", 3, 0.1, true, 2.9, 2.9 - h, 2.9625, 1.0 / 8, 7.0 / 16},
      {"a hole wall", 2.5, 0, false, 2.5, 2.5 + h, 2.4375, 1.0 / 16, 3.0 / 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ThreadForm form = thread_form(c.radius, 1.0, c.clearance, c.external);
    EXPECT_DOUBLE_EQ(form.depth, h);
    EXPECT_DOUBLE_EQ(form.crest, c.crest);
    EXPECT_DOUBLE_EQ(form.root, c.root);
    EXPECT_DOUBLE_EQ(form.mouth, c.mouth);
    EXPECT_DOUBLE_EQ(form.root_half_width, c.root_half);
    EXPECT_DOUBLE_EQ(form.crest_half_width, c.crest_half);
    EXPECT_NEAR(form.mouth_half_width, std::abs(c.mouth - c.root) * std::tan(M_PI / 6) + c.root_half, 1e-15);
  }
  EXPECT_NEAR(thread_form(3, 1, 0, true).helix_radius, 2.7795, 5e-5);
  EXPECT_DOUBLE_EQ(thread_form(3, 1, 0, true).root, 2.458734122634726);
}

TEST(ThreadHelix, ReachesAPitchPastBothEndsOfTheSpan) {
  const struct {
    int construction;
    double lead;
    double turns, start;
  } cases[] = {
      {0, 1, 13.0 / 1.5, -1.5},
      {1, 1, 9, 10 + 1.5 - 13.5},
      {2, 1, 9 + 1.0 / 3, 10 + 1.5 - 14},
      {0, -1, 13.0 / 1.5, 11.5},
      {1, -1, 9, -1.5 + 13.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.construction << " " << c.lead);
    const ThreadHelix helix = thread_helix(0, 10, 1.5, c.lead, c.construction);
    EXPECT_DOUBLE_EQ(helix.turns, c.turns);
    EXPECT_DOUBLE_EQ(helix.start, c.start);
  }
  // Exactly whole turns stay whole.
  EXPECT_DOUBLE_EQ(thread_helix(0, 10, 1, 1, 1).turns, 12);
}

TEST(ThreadHelix, ClimbsTheWayTheHandAndTheFrameAgree) {
  gp_Ax3 direct(gp_Pnt(), gp_Dir(0, 0, 1), gp_Dir(1, 0, 0));
  gp_Ax3 indirect = direct;
  indirect.YReverse();
  const double lead = 2.0 / (2 * M_PI);
  EXPECT_DOUBLE_EQ(helix_lead_per_radian(direct, 2, true), lead);
  EXPECT_DOUBLE_EQ(helix_lead_per_radian(direct, 2, false), -lead);
  EXPECT_DOUBLE_EQ(helix_lead_per_radian(indirect, 2, true), -lead);
  EXPECT_DOUBLE_EQ(helix_lead_per_radian(indirect, 2, false), lead);
}

TEST(BuildThreadGroove, CutsFlanksAndARootWithTheCrestOnlyWhereAClearanceMovesIt) {
  const Solid pin = boss(3, 3);
  const std::uint64_t face = cylinder_face(pin, 3);
  const struct {
    double clearance;
    std::size_t tools;
    std::set<std::uint64_t> roles;
  } cases[] = {
      {0, 1, {thread_flank, thread_root}},
      {0.1, 2, {thread_crest, thread_flank, thread_root}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.clearance);
    std::vector<TopoDS_Shape> tools;
    std::vector<GrooveWall> walls;
    std::vector<ThreadElement> faces, edges;
    KernelError error;
    MaterialProbe material(occt_shape(pin.shape));
    ASSERT_TRUE(build_thread_groove(pin.shape.impl()->faces[face], face, {1, true, c.clearance}, 0, material, tools,
                                    walls, faces, edges, error))
        << error.message;
    EXPECT_EQ(tools.size(), c.tools);
    std::set<std::uint64_t> face_roles, edge_roles;
    for (const ThreadElement& e : faces) {
      face_roles.insert(e.tag);
      // The ring's face at the loosened crest radius is the new crest.
      if (e.tag == thread_crest) {
        const BRepAdaptor_Surface crest(TopoDS::Face(e.shape));
        EXPECT_EQ(crest.GetType(), GeomAbs_Cylinder);
        EXPECT_NEAR(crest.Cylinder().Radius(), 2.9, 1e-9);
      }
    }
    for (const ThreadElement& e : edges) edge_roles.insert(e.tag);
    EXPECT_EQ(face_roles, c.roles);
    EXPECT_EQ(edge_roles, c.roles);
  }
}


// A 20 x 20 x 4 block with a boss of radius 3, 3 tall, at (10, 10) and a through hole of radius 2.5
// at (4, 4).
const Solid& bossed_and_holed_block() {
  static const Solid block = [] {
    const TopoDS_Shape pin = BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(10, 10, 4), gp_Dir(0, 0, 1)), 3, 3).Shape();
    const TopoDS_Shape drill = BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(4, 4, -1), gp_Dir(0, 0, 1)), 2.5, 6).Shape();
    return wrapped(BRepAlgoAPI_Cut(BRepAlgoAPI_Fuse(test::box_shape(20, 20, 4), pin).Shape(), drill).Shape());
  }();
  return block;
}

TEST(Thread, CutsEveryNamedFaceInOneBoolean) {
  const Solid& block = bossed_and_holed_block();
  const std::uint64_t boss_wall = cylinder_face(block, 3), hole_wall = cylinder_face(block, 2.5);
  const std::uint64_t bottom = test::face_near(block, {0, 10, 2});
  const double before = volume_of(occt_shape(block.shape));
  const struct {
    const char* name;
    std::vector<std::uint64_t> faces;
    ThreadNumbers numbers;
  } cases[] = {
      {"outside", {boss_wall}, {1, true, 0}},
      {"inside, left-handed", {hole_wall}, {1, false, 0}},
      {"both, with clearance", {hole_wall, boss_wall}, {1, true, 0.1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KernelError error;
    CombineHistory history;
    history.faces.resize(3);
    const Solid threaded = thread_with_history(block.shape, c.faces, c.numbers, error, history);
    ASSERT_TRUE(test::valid_solid(threaded)) << error.message;
    EXPECT_GT(threaded.shape.face_count(), block.shape.face_count());
    const double removed = before - volume_of(occt_shape(threaded.shape));
    EXPECT_GT(removed, 0.0);
    ASSERT_EQ(history.faces.size(), threaded.shape.face_count());
    ASSERT_EQ(history.edges_from_faces.size(), threaded.shape.edge_count());
    ASSERT_EQ(history.vertices.size(), threaded.shape.vertex_count());
    EXPECT_EQ(history.faces[test::face_near(threaded, {0, 10, 2})].first, IndexList{bottom});
    // Every role the grooves were tagged with reaches some face of the result.
    std::set<std::uint64_t> roles;
    for (const CombineOrigins& origins : history.faces) roles.insert(origins.second.begin(), origins.second.end());
    EXPECT_TRUE(roles.count(thread_flank) == 1 && roles.count(thread_root) == 1);
    EXPECT_EQ(roles.count(thread_crest), c.numbers.clearance > 0 ? 1u : 0u);
  }
}

// Where a threaded wall runs out, and the solid it is cut in: the wall is the cylinder about Z
// through the origin, `low` to `high` along it.
struct RunOut {
  Solid body;
  double low = 0.0, high = 0.0;
};

enum class Ending : std::uint8_t { through, blind, at_a_face };

// An inside thread's body: a plate drilled through, a hole ending in a drill point, a hole ending in
// a flat floor. An outside thread's: a free rod, a boss on a plate with a chamfered tip, a boss on a
// plate with a flat top.
RunOut run_out(bool external, Ending ending, double radius, double length, double pitch) {
  const double side = 4 * radius + 10, base = 5;
  const gp_Pnt corner(-side / 2, -side / 2, 0);
  const auto turned = [](double r, double from, double to) {
    return BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(0, 0, from), gp_Dir(0, 0, 1)), r, to - from).Shape();
  };
  if (!external) {
    if (ending == Ending::through) {
      return {wrapped(BRepAlgoAPI_Cut(test::box_shape(side, side, length, corner), turned(radius, -1, length + 1)).Shape()),
              0, length};
    }
    const double floor = base + radius;
    TopoDS_Shape hole = turned(radius, floor, floor + length + 1);
    // A 118-degree drill point below the wall.
    if (ending == Ending::blind) {
      hole = BRepAlgoAPI_Fuse(hole, BRepPrimAPI_MakeCone(gp_Ax2(gp_Pnt(0, 0, floor - radius / std::tan(59 * M_PI / 180)),
                                                                gp_Dir(0, 0, 1)),
                                                         0, radius, radius / std::tan(59 * M_PI / 180))
                                        .Shape())
                 .Shape();
    }
    return {wrapped(BRepAlgoAPI_Cut(test::box_shape(side, side, floor + length, corner), hole).Shape()), floor,
            floor + length};
  }
  if (ending == Ending::through) return {wrapped(turned(radius, 0, length)), 0, length};
  TopoDS_Shape boss = turned(radius, base, base + length);
  double high = base + length;
  if (ending == Ending::blind) {
    boss = BRepAlgoAPI_Fuse(turned(radius, base, high - pitch),
                            BRepPrimAPI_MakeCone(gp_Ax2(gp_Pnt(0, 0, high - pitch), gp_Dir(0, 0, 1)), radius,
                                                 radius - pitch, pitch)
                                .Shape())
               .Shape();
    high -= pitch;
  }
  return {wrapped(BRepAlgoAPI_Fuse(test::box_shape(side, side, base, corner), boss).Shape()), base, high};
}

// Whether every edge of the triangles is walked once each way: one closed skin, facing one way.
bool closed_and_oriented(const mesh::Triangles& mesh) {
  std::set<std::pair<std::uint32_t, std::uint32_t>> walked;
  const std::vector<std::uint32_t>& t = mesh.triangles;
  for (std::size_t k = 0; k + 2 < t.size(); k += 3) {
    for (int e = 0; e < 3; ++e) {
      if (!walked.insert({t[k + e], t[k + (e + 1) % 3]}).second) return false;
    }
  }
  for (const auto& [from, to] : walked) {
    if (walked.count({to, from}) == 0) return false;
  }
  return true;
}

TEST(Thread, LeavesASoundSolidAndNoPieceOfItsToolWhereverItRunsOut) {
  // Metric coarse threads: an outside one on the nominal diameter, an inside one in the tap drill.
  // Each with a length of its own: the 16 mm plate an M10 is tapped through, the 16 mm rod an M8
  // once came back empty from (its exact boolean found no flank crossing the wall), and for the
  // others as many pitches as that plate holds of an M10's.
  const struct {
    const char* name;
    double major, pitch, tap_drill, own_length;
  } sizes[] = {{"M3", 3, 0.5, 2.5, 16.0 / 3}, {"M8", 8, 1.25, 6.8, 16}, {"M10", 10, 1.5, 8.5, 16}, {"M24", 24, 3, 21, 32}};
  const struct {
    const char* name;
    bool external;
    Ending ending;
  } kinds[] = {{"a tapped hole through", false, Ending::through},
               {"a tapped hole ending in a drill point", false, Ending::blind},
               {"a tapped hole ending in a flat floor", false, Ending::at_a_face},
               {"a free rod", true, Ending::through},
               {"a boss with a chamfered tip", true, Ending::blind},
               {"a boss on a plate", true, Ending::at_a_face}};
  for (const auto& size : sizes) {
    for (const auto& kind : kinds) {
      // A whole number of pitches, a third of one past, and the size's own length.
      for (const double length : {3 * size.pitch, (5 + 1.0 / 3) * size.pitch, size.own_length}) {
        const double radius = (kind.external ? size.major : size.tap_drill) / 2;
        SCOPED_TRACE(::testing::Message() << size.name << ", " << kind.name << ", " << length << " mm");
        // Each case on its own, so that one refused still lets the others be tried.
        [&] {
        const RunOut body = run_out(kind.external, kind.ending, radius, length, size.pitch);
        ASSERT_TRUE(test::valid_solid(body.body));
        KernelError error;
        const Solid threaded = thread(body.body.shape, {cylinder_face(body.body, radius)}, {size.pitch, true, 0}, error);
        ASSERT_TRUE(test::valid_solid(threaded)) << error.message;
        const TriangulatedShape meshed = to_mesh(threaded.shape, 0.01, 15, error);
        ASSERT_FALSE(meshed.mesh.positions.empty()) << error.message;
        EXPECT_TRUE(closed_and_oriented(meshed.mesh));
        // Along the wall, no corner stands in the bore or off the boss: the wall is the crest. The
        // groove's helical faces are followed to the sweep's own tolerance, far short of the
        // sixteenth of a pitch the tool's mouth stands off the crest.
        double worst = 0.0;
        const std::vector<double>& p = meshed.mesh.positions;
        for (std::size_t k = 0; k + 2 < p.size(); k += 3) {
          if (p[k + 2] <= body.low + 1e-6 || p[k + 2] >= body.high - 1e-6) continue;
          const double r = std::hypot(p[k], p[k + 1]);
          worst = std::max(worst, kind.external ? r - radius : radius - r);
        }
        EXPECT_LT(worst, size.pitch / 200);
        }();
      }
    }
  }
}

// A groove of forty turns, an M20 x 2.5 boss 100 mm tall: the whole solid's measure of so long a
// swept tool comes out a sixth short of what its cut takes, which once read as a cut taking more
// than its grooves hold, on every construction.
TEST(Thread, ALongBossIsThreadedWithinWhatItsGrooveHolds) {
  const Solid pin = boss(10, 100);
  KernelError error;
  const Solid threaded = thread(pin.shape, {cylinder_face(pin, 10)}, {2.5, true, 0}, error);
  ASSERT_TRUE(test::valid_solid(threaded)) << error.message;
  EXPECT_GT(threaded.shape.face_count(), pin.shape.face_count());
}

// Whether any face of the shape carries a triangulation, or any edge a polygon of one.
bool holds_a_mesh(const TopoDS_Shape& shape) {
  for (TopExp_Explorer it(shape, TopAbs_FACE); it.More(); it.Next()) {
    TopLoc_Location location;
    if (!BRep_Tool::Triangulation(TopoDS::Face(it.Current()), location).IsNull()) return true;
  }
  for (TopExp_Explorer it(shape, TopAbs_EDGE); it.More(); it.Next()) {
    const Handle(BRep_TEdge) edge = Handle(BRep_TEdge)::DownCast(it.Current().TShape());
    for (const Handle(BRep_CurveRepresentation)& curve : edge->Curves()) {
      if (curve->IsPolygonOnTriangulation() || curve->IsPolygon3D()) return true;
    }
  }
  return false;
}

// M8 x 1.25 tapped holes 10 mm apart, their grooves 2 mm from each other: threaded in one call, the
// walls lose what each loses threaded alone. The cut meshes the grooves it makes to box them
// tightly, and takes the meshes off again: neither the body it answers nor the one it read holds
// any.
TEST(Thread, WallsInARowThreadedInOneCallLoseWhatEachLosesAloneAndNoMeshIsLeft) {
  TopoDS_Shape drilled = test::box_shape(30, 20, 20);
  for (const double x : {10.0, 20.0}) {
    drilled = BRepAlgoAPI_Cut(drilled, BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(x, 10, -1), gp_Dir(0, 0, 1)), 3.4, 22).Shape())
                  .Shape();
  }
  const Solid block = wrapped(drilled);
  std::vector<std::uint64_t> walls;
  for (std::uint64_t f = 0; f < block.shape.face_count(); ++f) {
    KernelError error;
    if (face_at(block.shape, f, error).surface == "cylinder") walls.push_back(f);
  }
  ASSERT_EQ(walls.size(), 2u);
  const double before = volume_of(occt_shape(block.shape));
  const ThreadNumbers m8{1.25, true, 0};
  const auto taken = [&](const std::vector<std::uint64_t>& faces) {
    KernelError error;
    const Solid threaded = thread(block.shape, faces, m8, error);
    EXPECT_TRUE(test::valid_solid(threaded)) << error.message;
    EXPECT_FALSE(holds_a_mesh(occt_shape(threaded.shape)));
    return before - volume_of(occt_shape(threaded.shape));
  };
  const double together = taken(walls);
  EXPECT_NEAR(together, taken({walls[0]}) + taken({walls[1]}), 1e-5 * together);
  EXPECT_FALSE(holds_a_mesh(occt_shape(block.shape)));
}

TEST(Thread, AThreadedBodyCombinesWithoutMergingItsHelicalFaces) {
  // Merging same-domain faces never returns on a groove's helical faces: every combine of a
  // threaded body must come back, with the material the boolean alone gives.
  const Solid& block = bossed_and_holed_block();
  KernelError threading;
  const Solid threaded = thread(block.shape, {cylinder_face(block, 3)}, {1, true, 0}, threading);
  ASSERT_TRUE(test::valid_solid(threaded)) << threading.message;
  const double before = volume_of(occt_shape(threaded.shape));
  // A plate through the threaded boss (z 4 to 7), above the block.
  const Solid plate = wrapped(test::box_shape(40, 40, 1, gp_Pnt(-10, -10, 5)));
  const struct {
    const char* name;
    std::uint8_t operation;
    const Solid& tool;
  } cases[] = {{"a join", combine_fuse, plate}, {"a cut", combine_cut, plate}, {"an intersect", combine_common, plate}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KernelError error;
    CombineHistory history;
    const Solid combined = combine(threaded, c.tool, c.operation, error, &history);
    ASSERT_FALSE(combined.empty()) << error.message;
    EXPECT_TRUE(test::valid_solid(combined));
    const double after = volume_of(occt_shape(combined.shape));
    if (c.operation == combine_fuse) EXPECT_GT(after, before);
    if (c.operation != combine_fuse) EXPECT_LT(after, before);
    EXPECT_EQ(history.faces.size(), combined.shape.face_count());
  }
}

TEST(Thread, RefusesWhatItCannotCut) {
  const Solid& block = bossed_and_holed_block();
  const std::uint64_t boss_wall = cylinder_face(block, 3);
  const Solid thin_pin = boss(0.5, 2), tall_pin = boss(3, 20), narrow_hole = holed_block(0.05, 2);
  constexpr auto failed = KernelError::Kind::failed;
  constexpr auto degenerate = KernelError::Kind::degenerate;
  const double infinity = std::numeric_limits<double>::infinity();
  const struct {
    const char* name;
    Shape body;
    std::vector<std::uint64_t> faces;
    ThreadNumbers numbers;
    std::string_view key;
    KernelError::Kind kind;
    json arguments;
  } cases[] = {
      {"no body", Shape{}, {0}, {1, true, 0}, "kernel.thread_needs_solid_cut_body_no", failed, json()},
      {"no face", block.shape, {}, {1, true, 0}, "kernel.thread_needs_least_face_cut_none", failed, json()},
      {"face past the end", block.shape, {boss_wall, 1000}, {1, true, 0}, "kernel.body_only_faces_no_face_index_2",
       failed, {{"faces", block.shape.face_count()}, {"index", 1000}}},
      // Named twice is found before the pitch is looked at.
      {"face named twice", block.shape, {boss_wall, boss_wall}, {0, true, 0}, "kernel.face_named_twice_thread_face_once",
       failed, {{"face", boss_wall}}},
      {"no pitch", block.shape, {boss_wall}, {0, true, 0}, "kernel.must_be_at_least_minimum_feature", failed,
       {{"what", "thread_pitch"}, {"minimum", "1e-06"}}},
      {"negative clearance", block.shape, {boss_wall}, {1, true, -0.001},
       "kernel.thread_clearance_must_zero_positive_number", failed, json()},
      {"endless clearance", block.shape, {boss_wall}, {1, true, infinity},
       "kernel.thread_clearance_must_zero_positive_number", failed, json()},
      {"a flat face", block.shape, {test::face_near(block, {0, 10, 2})}, {1, true, 0},
       "kernel.face_not_cylindrical_thread_crest_face", failed, {{"face", test::face_near(block, {0, 10, 2})}}},
      {"a root past the axis", thin_pin.shape, {cylinder_face(thin_pin, 0.5)}, {1, true, 0},
       "kernel.pitch_mm_cuts_mm_deep_face", degenerate,
       {{"face", cylinder_face(thin_pin, 0.5)}, {"pitch", "1"}, {"depth", "0.541266"}, {"radius", "0.5"}}},
      {"a mouth past the axis", narrow_hole.shape, {cylinder_face(narrow_hole, 0.05)}, {1, true, 0},
       "kernel.face_bore_radius_mm_too_small", degenerate,
       {{"face", cylinder_face(narrow_hole, 0.05)}, {"radius", "0.05"}, {"pitch", "1"}}},
      // 20 mm at a pitch of 1 um is 20,002 turns: refused before any groove is swept.
      {"more turns than a helix may wind", tall_pin.shape, {cylinder_face(tall_pin, 3)}, {1e-3, true, 0},
       "kernel.helix_turns_above_maximum", KernelError::Kind::invalid_argument, {{"maximum", "10000"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KernelError error;
    CombineHistory history;
    history.edges.resize(2);
    EXPECT_TRUE(thread_with_history(c.body, c.faces, c.numbers, error, history).empty());
    EXPECT_EQ(error.key, c.key);
    EXPECT_EQ(error.kind, c.kind);
    EXPECT_EQ(message_record_json(error.to_message())["messageArgs"], c.arguments);
    EXPECT_EQ(history, CombineHistory{});
  }
}

// The body threaded on the walls, with the faces its grooves made, as a drawing names them.
struct Grooved {
  Solid threaded;
  std::vector<std::uint64_t> grooves;
};

Grooved grooved(const Solid& body, const std::vector<std::uint64_t>& walls, double pitch = 1) {
  KernelError error;
  CombineHistory history;
  Grooved made{thread_with_history(body.shape, walls, {pitch, true, 0}, error, history), {}};
  EXPECT_FALSE(made.threaded.empty()) << error.message;
  for (std::uint64_t f = 0; f < history.faces.size(); ++f) {
    const IndexList& roles = history.faces[f].second;
    if (std::find(roles.begin(), roles.end(), thread_flank) != roles.end() ||
        std::find(roles.begin(), roles.end(), thread_root) != roles.end()) {
      made.grooves.push_back(f);
    }
  }
  return made;
}

TopoDS_Shape drill(gp_Pnt from, double radius, double length, gp_Dir seam = gp_Dir(1, 0, 0)) {
  return BRepPrimAPI_MakeCylinder(gp_Ax2(from, gp_Dir(0, 0, 1), seam), radius, length).Shape();
}

TEST(WithoutThreadGrooves, PutsEachThreadedWallBackWhole) {
  TopoDS_Shape plate = test::box_shape(60, 30, 10);
  plate = BRepAlgoAPI_Cut(plate, drill(gp_Pnt(15, 15, -1), 2.5, 12)).Shape();
  plate = BRepAlgoAPI_Cut(plate, drill(gp_Pnt(15, 15, 7), 4.5, 4)).Shape();  // a counterbore
  plate = BRepAlgoAPI_Cut(plate, drill(gp_Pnt(45, 15, -1), 2.5, 12)).Shape();
  plate = BRepAlgoAPI_Cut(plate, BRepPrimAPI_MakeCone(gp_Ax2(gp_Pnt(45, 15, 8), gp_Dir(0, 0, 1)), 2.5, 5, 2.5).Shape())
              .Shape();  // a countersink
  // Blind, 6 deep from the top, ending in a drill point.
  TopoDS_Shape blind = BRepAlgoAPI_Cut(test::box_shape(20, 20, 10), drill(gp_Pnt(10, 10, 4), 2.5, 7)).Shape();
  blind = BRepAlgoAPI_Cut(blind, BRepPrimAPI_MakeCone(gp_Ax2(gp_Pnt(10, 10, 4 - 1.5), gp_Dir(0, 0, 1)), 0, 2.5, 1.5)
                                     .Shape())
              .Shape();
  // Blind, 2 deep from the top of an 8 mm block, drilled by a turned tool as a hole feature drills:
  // its flat floor is bounded by nothing but the notch the thread leaves in it.
  BRepBuilderAPI_MakePolygon section(gp_Pnt(17, 17, 8), gp_Pnt(21.25, 17, 8), gp_Pnt(21.25, 17, 6), gp_Pnt(17, 17, 6),
                                     true);
  const TopoDS_Shape tool = BRepPrimAPI_MakeRevol(BRepBuilderAPI_MakeFace(section.Wire()).Face(),
                                                  gp_Ax1(gp_Pnt(17, 17, 8), gp_Dir(0, 0, -1)), 2 * M_PI)
                                .Shape();
  const Solid counter_sunk_and_bored = wrapped(plate), pointed = wrapped(blind),
              floored = wrapped(BRepAlgoAPI_Cut(test::box_shape(34, 34, 8), tool).Shape());
  const Solid& bossed = bossed_and_holed_block();
  const struct {
    const char* name;
    const Solid& body;
    std::vector<std::uint64_t> walls;
    double pitch;
  } cases[] = {
      {"a hole through and a boss", bossed, {cylinder_face(bossed, 2.5), cylinder_face(bossed, 3)}, 1},
      {"holes under a counterbore and a countersink", counter_sunk_and_bored,
       {test::face_near(counter_sunk_and_bored, {15, 15, 3.5}), test::face_near(counter_sunk_and_bored, {45, 15, 4})}, 1},
      {"a blind hole ending in a drill point", pointed, {cylinder_face(pointed, 2.5)}, 1},
      {"a blind hole little more than a pitch deep, ending in a flat floor", floored, {cylinder_face(floored, 4.25)}, 1.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Grooved made = grooved(c.body, c.walls, c.pitch);
    ASSERT_FALSE(made.grooves.empty());
    const std::shared_ptr<const Solid> plain = without_thread_grooves(made.threaded, made.grooves);
    ASSERT_TRUE(plain);
    EXPECT_TRUE(test::valid_solid(*plain));
    EXPECT_EQ(plain->shape.face_count(), c.body.shape.face_count());
    const double before = volume_of(occt_shape(c.body.shape));
    EXPECT_NEAR(volume_of(occt_shape(plain->shape)), before, 1e-6 * before);
    EXPECT_EQ(without_thread_grooves(made.threaded, made.grooves), plain) << "worked out once for the shape";
    // The grooves stand for the plain walls, one each, and every plain face for some of the body's.
    std::vector<std::uint64_t> every(made.threaded.shape.face_count());
    std::iota(every.begin(), every.end(), 0);
    EXPECT_EQ(unthreaded_faces(made.threaded, made.grooves, every).size(), plain->shape.face_count());
    const std::vector<std::uint64_t> walls = unthreaded_faces(made.threaded, made.grooves, made.grooves);
    EXPECT_EQ(walls.size(), c.walls.size());
    for (const std::uint64_t wall : walls) {
      KernelError error;
      EXPECT_EQ(face_at(plain->shape, wall, error).surface, "cylinder") << wall;
    }
  }
}

// A round hole crossing a threaded wall (a cross hole through a tapped hole, drilled before the
// thread or after it; a split pin's hole through a threaded shaft) is put back as it meets the
// plain wall, and the wall gets its openings back.
TEST(WithoutThreadGrooves, PutsACrossHoleBackRoundThePlainWall) {
  // The tapped holes' seams face away from the cross hole, as a drill from the sketch's plane can
  // leave them.
  const gp_Dir aside(0, -1, 0);
  const TopoDS_Shape tapped =
      BRepAlgoAPI_Cut(test::box_shape(40, 40, 16), drill(gp_Pnt(20, 20, -1), 3.4, 18, aside)).Shape();
  const TopoDS_Shape cross = BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(-1, 20, 8), gp_Dir(1, 0, 0)), 2, 42).Shape();
  TopoDS_Shape two = BRepAlgoAPI_Cut(tapped, drill(gp_Pnt(32, 20, -1), 3.4, 18, aside)).Shape();
  const TopoDS_Shape shaft = BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), 6, 12).Shape();
  const TopoDS_Shape pin = BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(-7, 0, 6), gp_Dir(1, 0, 0)), 1.5, 14).Shape();
  const struct {
    const char* name;
    TopoDS_Shape body;  // before the thread
    TopoDS_Shape after;  // cut out after the thread
    double radius;       // of the threaded wall
    double pitch;
  } cases[] = {
      {"a cross hole drilled before the thread", BRepAlgoAPI_Cut(tapped, cross).Shape(), {}, 3.4, 1.25},
      {"a cross hole drilled after it", tapped, cross, 3.4, 1.25},
      {"a cross hole through two tapped holes in a row", BRepAlgoAPI_Cut(two, cross).Shape(), {}, 3.4, 1.25},
      {"a pin hole through a threaded shaft", shaft, pin, 6, 1.75},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Solid body = wrapped(c.body);
    std::vector<std::uint64_t> walls;
    for (std::uint64_t f = 0; f < body.shape.face_count(); ++f) {
      KernelError error;
      const Face face = face_at(body.shape, f, error);
      if (face.surface == "cylinder" && std::abs(face.radius - c.radius) < 1e-9) walls.push_back(f);
    }
    const Grooved made = grooved(body, walls, c.pitch);
    Solid threaded = made.threaded;
    std::vector<std::uint64_t> grooves = made.grooves;
    const TopoDS_Shape cosmetic = c.after.IsNull() ? c.body : BRepAlgoAPI_Cut(c.body, c.after).Shape();
    if (!c.after.IsNull()) {
      // The cut splits the grooves: they are the faces of no plane, cylinder or cone.
      threaded = wrapped(BRepAlgoAPI_Cut(occt_shape(threaded.shape), c.after).Shape());
      grooves.clear();
      const std::vector<FaceKind> kinds = face_kinds(threaded.shape);
      for (std::uint64_t f = 0; f < kinds.size(); ++f) {
        if (kinds[f].kind != "plane" && kinds[f].kind != "cylinder" && kinds[f].kind != "cone") grooves.push_back(f);
      }
    }
    ASSERT_FALSE(grooves.empty());
    const std::shared_ptr<const Solid> plain = without_thread_grooves(threaded, grooves);
    ASSERT_TRUE(plain);
    EXPECT_TRUE(test::valid_solid(*plain));
    EXPECT_EQ(plain->shape.face_count(), wrapped(cosmetic).shape.face_count()) << "no face split, none left out";
    // The plain wall's seam runs where the drilled wall's did, so that its edges are the ones the
    // same hole threaded cosmetically has: a sheet draws both alike, at the same cost.
    EXPECT_EQ(plain->shape.edge_count(), wrapped(cosmetic).shape.edge_count());
    const double before = volume_of(cosmetic);
    EXPECT_NEAR(volume_of(occt_shape(plain->shape)), before, 1e-6 * before);
  }
}

TEST(WithoutThreadGrooves, PutsAWallBackToMeetASlantedFaceItRunsOutIn) {
  // A hole through a plate whose top is slanted, and one through a 45-degree chamfer: the thread
  // runs out in a face the plain wall meets in an ellipse.
  gp_Trsf tilt;
  tilt.SetRotation(gp_Ax1(gp_Pnt(0, 0, 8), gp_Dir(1, 0, 0)), 0.3);
  const TopoDS_Shape above = BRepBuilderAPI_Transform(test::box_shape(40, 40, 20, gp_Pnt(-10, -10, 8)), tilt).Shape();
  const TopoDS_Shape slanted = BRepAlgoAPI_Cut(test::box_shape(20, 20, 14), above).Shape();
  // A 12 mm chamfer along the top of a 30 x 30 x 20 block's back edge.
  const TopoDS_Shape chamfer =
      BRepPrimAPI_MakePrism(
          BRepBuilderAPI_MakeFace(
              BRepBuilderAPI_MakePolygon(gp_Pnt(-1, 30, 8), gp_Pnt(-1, 30, 21), gp_Pnt(-1, 17, 21), true).Wire())
              .Face(),
          gp_Vec(32, 0, 0))
          .Shape();
  const TopoDS_Shape chamfered = BRepAlgoAPI_Cut(test::box_shape(30, 30, 20), chamfer).Shape();
  const struct {
    const char* name;
    TopoDS_Shape body;
    double radius, pitch;
  } cases[] = {
      {"a sloping top", BRepAlgoAPI_Cut(slanted, drill(gp_Pnt(10, 10, -1), 2.5, 20)).Shape(), 2.5, 1},
      {"a chamfer", BRepAlgoAPI_Cut(chamfered, drill(gp_Pnt(15, 24, -1), 3.4, 30)).Shape(), 3.4, 1.25},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Solid body = wrapped(c.body);
    const Grooved made = grooved(body, {cylinder_face(body, c.radius)}, c.pitch);
    ASSERT_FALSE(made.grooves.empty());
    const std::shared_ptr<const Solid> plain = without_thread_grooves(made.threaded, made.grooves);
    ASSERT_TRUE(plain);
    EXPECT_TRUE(test::valid_solid(*plain));
    EXPECT_EQ(plain->shape.face_count(), body.shape.face_count());
    const double before = volume_of(c.body);
    EXPECT_NEAR(volume_of(occt_shape(plain->shape)), before, 1e-6 * before);
    EXPECT_EQ(without_thread_grooves(made.threaded, {}), nullptr) << "no groove";
    EXPECT_EQ(without_thread_grooves(made.threaded, {made.threaded.shape.face_count()}), nullptr) << "not the body's";
  }
}


// The cylindrical faces of the body of this radius whose axis runs this way.
std::vector<std::uint64_t> walls_of(const Solid& body, double radius, const gp_Dir& along) {
  std::vector<std::uint64_t> walls;
  for (std::uint64_t f = 0; f < body.shape.face_count(); ++f) {
    KernelError error;
    const Face face = face_at(body.shape, f, error);
    if (face.surface == "cylinder" && std::abs(face.radius - radius) < 1e-9 &&
        gp_Dir(face.axis[0], face.axis[1], face.axis[2]).IsParallel(along, 1e-9)) {
      walls.push_back(f);
    }
  }
  return walls;
}

// However many threads one body carries, through a flat top, through a chamfer, through each of two
// chamfers, or crossed in a row by one hole, the plain body is the drilled one: its faces, edges and
// volume. An 80 x 50 x 30 block, its top edges at x = 80 (and x = 0) chamfered 12, M8 x 1.25 tapped
// holes drilled down through it; the crossing one 5 across along x, 15 above the floor. Once two
// holes through one chamfer, or a hole through either of two, were drawn from their helices.
TEST(WithoutThreadGrooves, PutsEveryWallBackHoweverManyThreadsRunOutInSlantsOrAreCrossed) {
  const auto chamfer_at = [](double x) {
    const double dx = x == 0 ? -1.0 : 1.0;
    return BRepPrimAPI_MakePrism(BRepBuilderAPI_MakeFace(BRepBuilderAPI_MakePolygon(gp_Pnt(x + dx, -1, 30 - 12 - 1),
                                                                                        gp_Pnt(x + dx, -1, 31),
                                                                                        gp_Pnt(x - 12 * dx - dx, -1, 31),
                                                                                        true)
                                                             .Wire())
                                     .Face(),
                                 gp_Vec(0, 52, 0))
        .Shape();
  };
  enum Layout { flat, chamfered, two_chamfers, crossed };
  for (const Layout layout : {flat, chamfered, two_chamfers, crossed}) {
    // One hole through one slant, and four, two through each of two.
    for (const int holes : {1, 4}) {
      SCOPED_TRACE(std::to_string(holes) + " holes, layout " + std::to_string(layout));
      TopoDS_Shape block = test::box_shape(80, 50, 30);
      if (layout == chamfered || layout == two_chamfers) block = BRepAlgoAPI_Cut(block, chamfer_at(80)).Shape();
      if (layout == two_chamfers) block = BRepAlgoAPI_Cut(block, chamfer_at(0)).Shape();
      for (int k = 0; k < holes; ++k) {
        const double y = 25 + 10 * (k - (holes - 1) / 2.0);
        const double x = layout == flat || layout == crossed ? 20 + 12 * k : layout == two_chamfers && k % 2 ? 6 : 74;
        block = BRepAlgoAPI_Cut(block, drill(gp_Pnt(x, layout == crossed ? 25 : y, -1), 3.4, 32)).Shape();
      }
      if (layout == crossed) {
        block = BRepAlgoAPI_Cut(block, BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(-1, 25, 15), gp_Dir(1, 0, 0)), 2.5, 82).Shape())
                    .Shape();
      }
      const Solid drilled = wrapped(block);
      const Solid threaded = grooved(drilled, walls_of(drilled, 3.4, gp_Dir(0, 0, 1)), 1.25).threaded;
      std::vector<std::uint64_t> grooves;
      const std::vector<FaceKind> kinds = face_kinds(threaded.shape);
      for (std::uint64_t f = 0; f < kinds.size(); ++f) {
        if (kinds[f].kind != "plane" && kinds[f].kind != "cylinder" && kinds[f].kind != "cone") grooves.push_back(f);
      }
      ASSERT_FALSE(grooves.empty());
      const std::shared_ptr<const Solid> plain = without_thread_grooves(threaded, grooves);
      ASSERT_TRUE(plain);
      EXPECT_TRUE(test::valid_solid(*plain));
      EXPECT_EQ(plain->shape.face_count(), drilled.shape.face_count());
      EXPECT_EQ(plain->shape.edge_count(), drilled.shape.edge_count());
      const double before = volume_of(block);
      EXPECT_NEAR(volume_of(occt_shape(plain->shape)), before, 1e-6 * before);
    }
  }
}

// A thread running out in a face the plain wall cannot be made to meet (the round of a filleted
// edge) is named by the faces it runs out in, and outlined by the faces outside its grooves and the
// wall whole: no face of the outline is a groove's.
TEST(WithoutThreadGrooves, NamesTheFaceAWallCannotBeMadeToMeetAndOutlinesTheRest) {
  const TopoDS_Shape block = test::box_shape(40, 30, 20);
  BRepFilletAPI_MakeFillet rounding(block);
  for (TopExp_Explorer it(block, TopAbs_EDGE); it.More(); it.Next()) {
    const BRepAdaptor_Curve edge(TopoDS::Edge(it.Current()));
    const gp_Pnt a = edge.Value(edge.FirstParameter()), b = edge.Value(edge.LastParameter());
    if (std::abs(a.X() - 40) < 1e-9 && std::abs(b.X() - 40) < 1e-9 && std::abs(a.Z() - 20) < 1e-9 &&
        std::abs(b.Z() - 20) < 1e-9) {
      rounding.Add(10, TopoDS::Edge(it.Current()));
    }
  }
  const Solid body = wrapped(BRepAlgoAPI_Cut(rounding.Shape(), drill(gp_Pnt(35, 15, -1), 3.4, 22)).Shape());
  const Grooved made = grooved(body, {cylinder_face(body, 3.4)}, 1.25);
  ASSERT_FALSE(made.grooves.empty());
  EXPECT_EQ(without_thread_grooves(made.threaded, made.grooves), nullptr);
  const UnplainThreads unplain = unplain_threads(made.threaded, made.grooves);
  ASSERT_FALSE(unplain.faces.empty());
  for (const std::uint64_t face : unplain.faces) {
    EXPECT_EQ(std::count(made.grooves.begin(), made.grooves.end(), face), 0) << "a face the thread runs out in, not a groove";
  }
  ASSERT_TRUE(unplain.outline);
  const std::vector<FaceKind> kinds = face_kinds(unplain.outline->shape);
  EXPECT_TRUE(std::all_of(kinds.begin(), kinds.end(), [](const FaceKind& kind) {
    return kind.kind == "plane" || kind.kind == "cylinder" || kind.kind == "cone";
  }));
  EXPECT_TRUE(unplain_threads(made.threaded, {}).faces.empty());
}

}  // namespace
}  // namespace kelvo::kernel
