#include <gtest/gtest.h>

#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>

#include <cmath>
#include <cstddef>
#include <functional>
#include <latch>
#include <numbers>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "kernel/boundary_fill.hpp"
#include "kernel/chamfer.hpp"
#include "kernel/combine.hpp"
#include "kernel/draft.hpp"
#include "kernel/face_removal.hpp"
#include "kernel/geometry_digest.hpp"
#include "kernel/hidden_lines.hpp"
#include "kernel/kerf.hpp"
#include "kernel/loft.hpp"
#include "kernel/patch.hpp"
#include "kernel/plane_sections.hpp"
#include "kernel/projection.hpp"
#include "kernel/stitch.hpp"
#include "kernel/sweep.hpp"
#include "kernel/tessellation.hpp"
#include "kernel/thicken.hpp"
#include "shape/shape_checks.hpp"
#include "shape_probes.hpp"
#include "test_regions.hpp"
#include "test_shapes.hpp"

namespace kelvo::kernel {
namespace {

// What a run made, as far as a document and its rebuild would tell two runs apart, in a text;
// empty when it was refused.
std::string solid_print(const Solid& made) {
  if (made.empty()) return {};
  KernelError error;
  std::ostringstream print;
  print << std::hexfloat << made.shape.face_count() << " faces, volume " << volume_of(occt_shape(made.shape))
        << ", area " << area_of(occt_shape(made.shape)) << ", " << brep_digest({made.shape}, error);
  return print.str();
}

std::string solids_print(const std::vector<Solid>& made) {
  std::string print;
  for (const Solid& solid : made) print += solid_print(solid) + "; ";
  return print;
}

std::string curves_print(const std::vector<Curve2d>& curves) {
  if (curves.empty()) return {};
  std::ostringstream every;
  every << std::hexfloat;
  for (const Curve2d& c : curves) {
    every << static_cast<int>(c.kind) << ' ' << c.forward << ' ' << c.degree << ' ' << c.periodic;
    for (const double v : {c.start[0], c.start[1], c.end[0], c.end[1], c.center[0], c.center[1], c.radius,
                           c.minor_radius, c.rotation, c.start_angle, c.end_angle}) {
      every << ' ' << v;
    }
    for (const auto* values : {&c.poles, &c.weights, &c.knots}) {
      for (const double v : *values) every << ' ' << v;
    }
    for (const std::int32_t m : c.multiplicities) every << ' ' << m;
    every << ';';
  }
  return std::to_string(curves.size()) + " curves, " + hex16(fnv1a64(every.str()));
}

std::string view_print(const ViewCurves& view) {
  if (view.visible.empty()) return {};
  return "visible " + curves_print(view.visible) + ", hidden " + curves_print(view.hidden) + ", tangent " +
         curves_print(view.tangent);
}

std::string mesh_print(const DisplayMesh& mesh) {
  if (mesh.indices.empty()) return {};
  std::string bytes(reinterpret_cast<const char*>(mesh.positions.data()), mesh.positions.size() * sizeof(double));
  bytes.append(reinterpret_cast<const char*>(mesh.indices.data()), mesh.indices.size() * sizeof(std::uint32_t));
  return std::to_string(mesh.indices.size() / 3) + " triangles, " + hex16(fnv1a64(bytes));
}

struct SideBySideRow {
  const char* name;
  // Rounds of the row alone on every thread: as many as take a tenth to a fifth of a second on a
  // quiet machine, since the more runs meet, the likelier a fault shows. A chamfer that meets
  // another, without the turn, makes other geometry in about one run in ten.
  int rounds;
  std::function<std::string(KernelError&)> make;
};

PlaneFrame level_at(double z) { return {{0, 0, z}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}; }

// A 2 x 2 square about the origin of the XY plane, a sweep's profile.
Region square_profile() { return test::region_on(test::kWorld, test::rectangle_loop(-1, -1, 2, 2)); }

// The XZ plane as a sketch: 2-D (u, v) is the point (u, 0, v).
const PlaneFrame kUprightSketch{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}};

// A view from above a corner, so that walls hide edges behind them.
const PlaneFrame kCornerView{{0, 0, 0}, {0.7071067811865476, -0.7071067811865476, 0},
                             {-0.4082482904638631, -0.4082482904638631, 0.8164965809277261},
                             {-0.5773502691896258, -0.5773502691896258, -0.5773502691896258}};

std::string swept_up(const std::vector<Curve2d>& path, const SweepOptions& options, KernelError& error) {
  return solid_print(sweep_along_curves(square_profile(), kUprightSketch, path, CurveChain{}, options, error, nullptr));
}

// The six sides of a 10 mm cube as sheets of their own, no edge shared.
std::vector<Shape> loose_cube_sides() {
  const gp_Pnt c[] = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, {0, 0, 10}, {10, 0, 10}, {10, 10, 10}, {0, 10, 10}};
  const int sides[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
  std::vector<Shape> sheets;
  for (const auto& side : sides) {
    sheets.push_back(test::body(BRepBuilderAPI_MakeFace(test::closed_polygon({c[side[0]], c[side[1]], c[side[2]], c[side[3]]})).Face()));
  }
  return sheets;
}

std::vector<SideBySideRow> side_by_side_rows() {
  // A chamfer that meets another: the blend finishes its corner with the old boolean builder.
  KernelError error;
  const Solid chamfered = chamfer_setbacks_without_history(test::wrapped(test::box_shape(1, 4, 1)), {{0, 0.5, 0.5}}, error);
  const Shape sheet = test::body(test::sheet_shape(3));
  // A plate with a bore: its walls taper to its face and to the bore's.
  const Solid plate = test::wrapped(test::drilled_plate_shape());
  std::vector<DraftFace> walls;
  std::uint64_t bore = 0;
  for (std::uint64_t f = 0; f < plate.shape.face_count(); ++f) {
    const Box box = face_at(plate.shape, f, error).box;
    if (box.max.z - box.min.z > 1e-6) walls.push_back({f, 3.0});
    if (box.max.x - box.min.x < 7) bore = f;
  }
  const std::uint64_t top = test::face_near(plate, {10, 10, 10});
  const Solid dome = test::wrapped(test::domed_sheet_shape(10, 2));
  const Solid flat = test::wrapped(test::sheet_shape(10));
  const std::vector<Shape> sides = loose_cube_sides();
  const Solid cube = test::ten_mm_cube();
  const Solid rod = test::wrapped(BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(5, 5, -1), gp_Dir(1, 1, 4)), 2, 14).Shape());
  return {
      {"chamfer meeting a chamfer", 24,
       [chamfered](KernelError& refusal) {
         return solid_print(chamfer_setbacks_without_history(chamfered, {{1, 0.5, 0.5}}, refusal));
       }},
      {"thickening of a sheet", 16, [sheet](KernelError& refusal) { return solid_print(thicken(sheet, 0.5, refusal)); }},
      {"draft of a plate's walls and bore", 12,
       [plate, walls](KernelError& refusal) {
         return solid_print(draft_without_history(plate, walls, test::kWorld, refusal));
       }},
      {"sweep twisted up a straight path", 10,
       [](KernelError& refusal) { return swept_up({test::line_curve(0, 0, 0, 10)}, {0, 90.0}, refusal); }},
      {"sweep round a corner", 12,
       [](KernelError& refusal) {
         return swept_up({test::line_curve(0, 0, 0, 6), test::line_curve(0, 6, 5, 11)}, {}, refusal);
       }},
      {"sweep along an arc", 16,
       [](KernelError& refusal) {
         return swept_up({test::line_curve(0, 0, 0, 6), test::arc_curve(5, 6, 5, std::numbers::pi / 2, std::numbers::pi, false)},
                         {}, refusal);
       }},
      {"sweep steered by a rail", 16,
       [](KernelError& refusal) {
         const CurveChain rail{kUprightSketch, {test::line_curve(3, 0, 2, 10)}};
         return solid_print(sweep_along_curves(square_profile(), kUprightSketch, {test::line_curve(0, 0, 0, 10)}, rail,
                                               {}, refusal, nullptr));
       }},
      {"loft through a square, a circle and a smaller square", 6,
       [](KernelError& refusal) {
         const std::vector<Region> sections = {test::region_on(level_at(0), test::rectangle_loop(-5, -5, 10, 10)),
                                               test::region_on(level_at(8), {test::circle_curve(1, 0, 4)}),
                                               test::region_on(level_at(16), test::rectangle_loop(-2, -3, 4, 6))};
         return solid_print(make_loft(sections, {}, refusal, nullptr));
       }},
      {"loft from a square to a circle along a bent centerline", 4,
       [](KernelError& refusal) {
         const PlaneFrame across_x{{0, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}};
         const PlaneFrame across_y{{20, 8, 0}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}};
         const std::vector<Region> sections = {test::region_on(across_x, test::rectangle_loop(-1, -1, 2, 2)),
                                               test::region_on(across_y, {test::circle_curve(0, 0, 2)})};
         const std::vector<Curve2d> centerline = {test::line_curve(0, 0, 12, 0),
                                                  test::arc_curve(12, 8, 8, -std::numbers::pi / 2, 0)};
         return solid_print(make_loft_along_curves(sections, {}, level_at(0), centerline, {}, refusal, nullptr));
       }},
      {"filling through a ring and two points", 8,
       [](KernelError& refusal) {
         const std::vector<Curve2d> ring = {test::line_curve(0, 0, 10, 0), test::line_curve(10, 0, 10, 8),
                                            test::line_curve(10, 8, 0, 8), test::line_curve(0, 8, 0, 0)};
         return solid_print(patch_from_curves(test::kWorld, ring, {}, {{3, 3, 2}, {7, 5, -1}}, refusal));
       }},
      {"filling tangent to a domed sheet's rim", 5,
       [dome](KernelError& refusal) {
         std::vector<std::uint64_t> rim;
         for (std::uint64_t e = 0; e < dome.shape.edge_count(); ++e) rim.push_back(e);
         return solid_print(patch_from_edges(dome.shape, rim, std::vector<int>(rim.size(), 1), {}, {}, refusal));
       }},
      {"sewing of six loose sides into a solid", 32,
       [sides](KernelError& refusal) {
         return solid_print(stitch(sides[0], {sides.begin() + 1, sides.end()}, 0.01, true, refusal, nullptr));
       }},
      {"cut of a slanted rod from a cube", 6,
       [cube, rod](KernelError& refusal) {
         return solid_print(combine_without_history(cube, rod, combine_cut, refusal));
       }},
      {"cells between six loose sides and a wall", 12,
       [sides](KernelError& refusal) {
         std::vector<Shape> sheets = sides;
         sheets.push_back(test::body(BRepBuilderAPI_MakeFace(gp_Pln(gp_Pnt(0, 0, 4), gp_Dir(0.1, 0, 1)), -2, 14, -2, 14).Face()));
         return solids_print(boundary_fill(sheets, {}, refusal));
       }},
      {"section of a plate by a slanted plane", 32,
       [plate](KernelError& refusal) {
         const PlaneFrame slant{{10, 10, 5}, {1, 0, 0}, {0, 0.8, 0.6}, {0, -0.6, 0.8}};
         return curves_print(section_of(plate, slant, refusal));
       }},
      {"imprint of a circle projected onto a sheet", 32,
       [flat](KernelError& refusal) {
         const PlaneFrame above{{0, 0, 5}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
         CombineHistory history;
         return solid_print(imprint_projection(flat, above, {test::circle_curve(5, 5, 3)}, refusal, history));
       }},
      {"hidden lines of a plate and a rod", 48,
       [plate, rod](KernelError& refusal) {
         return view_print(project_hidden_lines({&plate, &rod}, kCornerView, refusal));
       }},
      {"removal of a plate's bore", 12,
       [plate, bore](KernelError& refusal) { return solid_print(remove_faces(plate, {bore}, refusal, nullptr)); }},
      {"kerf about a plate's top", 64,
       [plate, top](KernelError& refusal) {
         return curves_print(kerf_path(plate, {sub_shape_face, top}, level_at(10), 1.0, refusal));
       }},
      {"meshing of a body of its own", 16,
       [](KernelError& refusal) {
         const Solid own = test::wrapped(test::drilled_plate_shape());
         return mesh_print(tessellate(own.shape, 24, refusal));
       }},
  };
}

constexpr int kSideBySideThreads = 4;

// Runs the rows named on the threads round after round, thread t's run in round r being row
// (t + r) modulo their count: one row on every thread at once, or as many different rows as
// threads. One gate lets all the threads start together; after it each runs its rounds back to
// back, so that the runs meet at every stage of each other's work rather than in step (a gate per
// round shows a blend's fault less than half as often). Gives each run's row and what it made.
std::vector<std::pair<std::size_t, std::string>> run_side_by_side(const std::vector<SideBySideRow>& rows,
                                                                const std::vector<std::size_t>& named, int rounds) {
  std::vector<std::vector<std::pair<std::size_t, std::string>>> made(kSideBySideThreads);
  std::latch gate(kSideBySideThreads);
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < kSideBySideThreads; ++t) {
      threads.emplace_back([&, t] {
        gate.arrive_and_wait();
        for (int round = 0; round < rounds; ++round) {
          const std::size_t row = named[static_cast<std::size_t>(t + round) % named.size()];
          KernelError refusal;
          std::string print = rows[row].make(refusal);
          made[t].emplace_back(row, print.empty() ? "refused: " + refusal.message : std::move(print));
        }
      });
    }
  }
  std::vector<std::pair<std::size_t, std::string>> all;
  for (auto& runs : made) all.insert(all.end(), std::make_move_iterator(runs.begin()), std::make_move_iterator(runs.end()));
  return all;
}

// Open CASCADE's builders may keep state of their own between runs; one that does gives other
// geometry when another runs beside it, so a document and its rebuild digest apart. Each builder
// runs on several threads at once, round after round, then all of them beside each other, and
// every run must make what the same request made alone. The chamfer's row shows such a fault in a
// few rounds when its builder runs without the library's turn.
TEST(LibraryBuilders, MakeWhatTheyMakeAloneWhileOthersRunBesideThem) {
  const std::vector<SideBySideRow> rows = side_by_side_rows();
  std::vector<std::string> alone;
  for (const SideBySideRow& row : rows) {
    KernelError error;
    alone.push_back(row.make(error));
    ASSERT_FALSE(alone.back().empty()) << row.name << ": " << error.message;
  }

  std::vector<int> runs(rows.size());
  std::vector<int> unlike(rows.size());
  std::vector<std::string> first_unlike(rows.size());
  const auto tally = [&](const std::vector<std::pair<std::size_t, std::string>>& made) {
    for (const auto& [row, run] : made) {
      ++runs[row];
      if (run == alone[row]) continue;
      if (unlike[row]++ == 0) first_unlike[row] = run;
    }
  };
  std::vector<std::size_t> every_row;
  for (std::size_t row = 0; row < rows.size(); ++row) {
    tally(run_side_by_side(rows, {row}, rows[row].rounds));
    every_row.push_back(row);
  }
  tally(run_side_by_side(rows, every_row, static_cast<int>(rows.size())));

  for (std::size_t row = 0; row < rows.size(); ++row) {
    EXPECT_EQ(unlike[row], 0) << rows[row].name << ", of " << runs[row] << " runs; alone " << alone[row]
                              << "; first unlike " << first_unlike[row];
  }
}

}  // namespace
}  // namespace kelvo::kernel
