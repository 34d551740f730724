#include <gtest/gtest.h>

#include <barrier>
#include <cmath>
#include <cstddef>
#include <functional>
#include <numbers>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "kernel/chamfer.hpp"
#include "kernel/draft.hpp"
#include "kernel/geometry_digest.hpp"
#include "kernel/loft.hpp"
#include "kernel/patch.hpp"
#include "kernel/sweep.hpp"
#include "kernel/thicken.hpp"
#include "shape/shape_checks.hpp"
#include "shape_probes.hpp"
#include "test_regions.hpp"
#include "test_shapes.hpp"

namespace kelvo::kernel {
namespace {

// What a run made, as far as a document and its rebuild would tell two runs apart.
struct MadeShape {
  std::size_t faces = 0;
  double volume = 0.0;
  double area = 0.0;
  std::string digest;
  std::string refusal;

  bool alike(const MadeShape& other) const {
    return refusal.empty() && other.refusal.empty() && faces == other.faces && digest == other.digest &&
           std::abs(volume - other.volume) <= 1e-9 * std::abs(other.volume) &&
           std::abs(area - other.area) <= 1e-9 * other.area;
  }
  std::string text() const {
    if (!refusal.empty()) return "refused: " + refusal;
    return std::to_string(faces) + " faces, volume " + std::to_string(volume) + ", area " + std::to_string(area) +
           ", " + digest;
  }
};

MadeShape made_shape(const Solid& made, const KernelError& error) {
  MadeShape shape;
  if (made.empty()) {
    shape.refusal = error.message.empty() ? std::string("nothing made") : error.message;
    return shape;
  }
  shape.faces = made.shape.face_count();
  shape.volume = volume_of(occt_shape(made.shape));
  shape.area = area_of(occt_shape(made.shape));
  KernelError digest_error;
  shape.digest = brep_digest({made.shape}, digest_error);
  return shape;
}

struct SideBySideRow {
  const char* name;
  std::function<Solid(KernelError&)> make;
};

PlaneFrame level_at(double z) { return {{0, 0, z}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}; }

// A 2 x 2 square about the origin of the XY plane, a sweep's profile.
Region square_profile() { return test::region_on(test::kWorld, test::rectangle_loop(-1, -1, 2, 2)); }

// The XZ plane as a sketch: 2-D (u, v) is the point (u, 0, v).
const PlaneFrame kUprightSketch{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}};

Solid swept_up(const std::vector<Curve2d>& path, const SweepOptions& options, KernelError& error) {
  return sweep_along_curves(square_profile(), kUprightSketch, path, CurveChain{}, options, error, nullptr);
}

std::vector<SideBySideRow> side_by_side_rows() {
  // A chamfer that meets another: the blend finishes its corner with the old boolean builder.
  KernelError error;
  const Solid chamfered = chamfer_setbacks_without_history(test::wrapped(test::box_shape(1, 4, 1)), {{0, 0.5, 0.5}}, error);
  const Shape sheet = test::body(test::sheet_shape(3));
  // A plate with a bore: its walls taper to its face and to the bore's.
  const Solid plate = test::wrapped(test::drilled_plate_shape());
  std::vector<DraftFace> walls;
  for (std::uint64_t f = 0; f < plate.shape.face_count(); ++f) {
    const Box box = face_at(plate.shape, f, error).box;
    if (box.max.z - box.min.z > 1e-6) walls.push_back({f, 3.0});
  }
  return {
      {"chamfer meeting a chamfer",
       [chamfered](KernelError& refusal) {
         return chamfer_setbacks_without_history(chamfered, {{1, 0.5, 0.5}}, refusal);
       }},
      {"thickening of a sheet", [sheet](KernelError& refusal) { return thicken(sheet, 0.5, refusal); }},
      {"draft of a plate's walls and bore",
       [plate, walls](KernelError& refusal) { return draft_without_history(plate, walls, test::kWorld, refusal); }},
      {"sweep twisted up a straight path",
       [](KernelError& refusal) { return swept_up({test::line_curve(0, 0, 0, 10)}, {0, 90.0}, refusal); }},
      {"sweep round a corner",
       [](KernelError& refusal) {
         return swept_up({test::line_curve(0, 0, 0, 6), test::line_curve(0, 6, 5, 11)}, {}, refusal);
       }},
      {"sweep along an arc",
       [](KernelError& refusal) {
         return swept_up({test::line_curve(0, 0, 0, 6), test::arc_curve(5, 6, 5, std::numbers::pi / 2, std::numbers::pi, false)},
                         {}, refusal);
       }},
      {"loft through a square, a circle and a smaller square",
       [](KernelError& refusal) {
         const std::vector<Region> sections = {test::region_on(level_at(0), test::rectangle_loop(-5, -5, 10, 10)),
                                               test::region_on(level_at(8), {test::circle_curve(1, 0, 4)}),
                                               test::region_on(level_at(16), test::rectangle_loop(-2, -3, 4, 6))};
         return make_loft(sections, {}, refusal, nullptr);
       }},
      {"filling through a ring and two points",
       [](KernelError& refusal) {
         const std::vector<Curve2d> ring = {test::line_curve(0, 0, 10, 0), test::line_curve(10, 0, 10, 8),
                                            test::line_curve(10, 8, 0, 8), test::line_curve(0, 8, 0, 0)};
         return patch_from_curves(test::kWorld, ring, {}, {{3, 3, 2}, {7, 5, -1}}, refusal);
       }},
  };
}

constexpr int kSideBySideThreads = 4;

// Runs the rows named on the threads round after round, thread t's run in round r being row
// (t + r) modulo their count: one row on every thread at once, or as many different rows as
// threads. Every round opens one gate to all the threads together, so that each run starts while
// the others start theirs. Gives each run's row and what it made.
std::vector<std::pair<std::size_t, MadeShape>> run_side_by_side(const std::vector<SideBySideRow>& rows,
                                                                const std::vector<std::size_t>& named, int rounds) {
  std::vector<std::vector<std::pair<std::size_t, MadeShape>>> made(kSideBySideThreads);
  std::barrier gate(kSideBySideThreads);
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < kSideBySideThreads; ++t) {
      threads.emplace_back([&, t] {
        for (int round = 0; round < rounds; ++round) {
          const std::size_t row = named[static_cast<std::size_t>(t + round) % named.size()];
          gate.arrive_and_wait();
          KernelError refusal;
          made[t].emplace_back(row, made_shape(rows[row].make(refusal), refusal));
        }
      });
    }
  }
  std::vector<std::pair<std::size_t, MadeShape>> all;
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
  std::vector<MadeShape> alone;
  for (const SideBySideRow& row : rows) {
    KernelError error;
    alone.push_back(made_shape(row.make(error), error));
    ASSERT_TRUE(alone.back().refusal.empty()) << row.name << ": " << alone.back().refusal;
  }

  std::vector<int> runs(rows.size());
  std::vector<int> unlike(rows.size());
  std::vector<std::string> first_unlike(rows.size());
  const auto tally = [&](const std::vector<std::pair<std::size_t, MadeShape>>& made) {
    for (const auto& [row, run] : made) {
      ++runs[row];
      if (run.alike(alone[row])) continue;
      if (unlike[row]++ == 0) first_unlike[row] = run.text();
    }
  };
  std::vector<std::size_t> every_row;
  for (std::size_t row = 0; row < rows.size(); ++row) {
    tally(run_side_by_side(rows, {row}, 12));
    every_row.push_back(row);
  }
  tally(run_side_by_side(rows, every_row, 3 * static_cast<int>(rows.size())));

  for (std::size_t row = 0; row < rows.size(); ++row) {
    EXPECT_EQ(unlike[row], 0) << rows[row].name << ", of " << runs[row] << " runs; alone " << alone[row].text()
                              << "; first unlike " << first_unlike[row];
  }
}

}  // namespace
}  // namespace kelvo::kernel
