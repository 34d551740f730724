// The sketch solver beside the Debian solver library libslvs on the same sketches, from the same
// start, in the same run: chains of lines joined by tangent arcs (with lengths, radii and turning
// angles) and grids of dimensioned rectangles, at about 10, 100 and 1,000 constraints. Each
// iteration builds the system afresh, as every solve attempt does.
//
// Then sketches libslvs cannot express (it has one cubic Bezier segment and no point on a curve):
// text-like sketches of many bare splines, and a chain of long splines joined smoothly with
// points held on them.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <numbers>
#include <vector>

// Its inline helpers call memset without including <cstring> themselves.
#include <slvs.h>

#include "bench_pairs.hpp"
#include "sketch/solver/system.hpp"

namespace {

namespace gcs = kelvo::sketch::gcs;

// A sketch in neutral terms: points with start values, and the curves and constraints over them.
struct BenchPoint {
  double x, y;
};
struct BenchLine {
  int a, b;
};
struct BenchArc {
  int center, start, end;
};
enum class BenchKind { coincident, distance, horizontal, vertical, angle, tangent, radius, lock };
struct BenchConstraint {
  BenchKind kind;
  int first = -1;   // point, line or arc
  int second = -1;  // point or line
  bool at_end = false;
  double value = 0.0;
};
struct BenchSketch {
  std::vector<BenchPoint> points;
  std::vector<BenchLine> lines;
  std::vector<BenchArc> arcs;
  std::vector<BenchConstraint> constraints;

  int point(double x, double y) {
    points.push_back({x, y});
    return static_cast<int>(points.size()) - 1;
  }
  int line(double x1, double y1, double x2, double y2) {
    lines.push_back({point(x1, y1), point(x2, y2)});
    return static_cast<int>(lines.size()) - 1;
  }
  void add(BenchConstraint c) { constraints.push_back(c); }

  // Every start value moved by up to 0.3, the same way on every run.
  void perturb() {
    std::uint64_t state = 0x9e3779b97f4a7c15ULL;
    const auto next = [&state] {
      state = state * 6364136223846793005ULL + 1442695040888963407ULL;
      return static_cast<double>(state >> 11) * 0x1.0p-53 * 0.6 - 0.3;
    };
    for (BenchPoint& p : points) {
      p.x += next();
      p.y += next();
    }
  }
};

// Lines joined by arcs of radius 2 that turn left by 0.5 rad, each tangent to both its lines.
BenchSketch tangent_chain(int units) {
  BenchSketch s;
  double heading = 0.0, x = 0.0, y = 0.0;
  int line = s.line(0, 0, 8, 0);
  s.add({BenchKind::lock, s.lines[0].a});
  s.add({BenchKind::horizontal, line});
  for (int i = 0; i < units; ++i) {
    const double length = 8.0 + (i % 3);
    s.add({BenchKind::distance, s.lines[line].a, s.lines[line].b, false, length});
    x += length * std::cos(heading);
    y += length * std::sin(heading);
    const double cx = x - 2.0 * std::sin(heading), cy = y + 2.0 * std::cos(heading);
    const double a0 = heading - std::numbers::pi / 2;
    const int center = s.point(cx, cy);
    const int start = s.point(x, y);
    heading += 0.5;
    x = cx + 2.0 * std::cos(a0 + 0.5);
    y = cy + 2.0 * std::sin(a0 + 0.5);
    const int end = s.point(x, y);
    s.arcs.push_back({center, start, end});
    const int arc = static_cast<int>(s.arcs.size()) - 1;
    const double next_length = 8.0 + ((i + 1) % 3);
    const int next =
        s.line(x, y, x + next_length * std::cos(heading), y + next_length * std::sin(heading));
    s.add({BenchKind::coincident, s.lines[line].b, start});
    s.add({BenchKind::tangent, arc, line, false});
    s.add({BenchKind::radius, arc, -1, false, 2.0});
    s.add({BenchKind::coincident, end, s.lines[next].a});
    s.add({BenchKind::tangent, arc, next, true});
    s.add({BenchKind::angle, line, next, false, 0.5});
    line = next;
  }
  s.add({BenchKind::distance, s.lines[line].a, s.lines[line].b, false, 8.0 + (units % 3)});
  s.perturb();
  return s;
}

// Rectangles in rows of ten, each with its own four lines, joined corner to corner.
BenchSketch rectangle_grid(int count) {
  BenchSketch s;
  std::vector<int> first_line;
  for (int k = 0; k < count; ++k) {
    const double w = 10.0 + (k % 3), h = 6.0 + (k % 2);
    double x = 0.0;
    for (int left = k - k % 10; left < k; ++left) x += 10.0 + (left % 3);
    const double y = 6.0 * (k / 10);  // rectangles starting a row have even numbers: height 6
    const int bottom = s.line(x, y, x + w, y);
    const int right = s.line(x + w, y, x + w, y + h);
    const int top = s.line(x + w, y + h, x, y + h);
    const int left = s.line(x, y + h, x, y);
    first_line.push_back(bottom);
    s.add({BenchKind::coincident, s.lines[bottom].b, s.lines[right].a});
    s.add({BenchKind::coincident, s.lines[right].b, s.lines[top].a});
    s.add({BenchKind::coincident, s.lines[top].b, s.lines[left].a});
    s.add({BenchKind::coincident, s.lines[left].b, s.lines[bottom].a});
    s.add({BenchKind::horizontal, bottom});
    s.add({BenchKind::horizontal, top});
    s.add({BenchKind::vertical, right});
    s.add({BenchKind::vertical, left});
    s.add({BenchKind::distance, s.lines[bottom].a, s.lines[bottom].b, false, w});
    s.add({BenchKind::distance, s.lines[right].a, s.lines[right].b, false, h});
    if (k == 0) {
      s.add({BenchKind::lock, s.lines[bottom].a});
    } else if (k % 10 != 0) {
      // Bottom left on the bottom right of the rectangle to the left.
      s.add({BenchKind::coincident, s.lines[first_line[k - 1]].b, s.lines[bottom].a});
    } else {
      // Bottom left on the top left of the rectangle below.
      s.add({BenchKind::coincident, s.lines[first_line[k - 10] + 3].a, s.lines[bottom].a});
    }
  }
  s.perturb();
  return s;
}

// Our solver's view of a sketch: storage that never moves, and the constraints added in order.
class OurSketch {
public:
  explicit OurSketch(const BenchSketch& sketch) : sketch_(sketch) {
    for (const BenchPoint& p : sketch.points) {
      start_.push_back(p.x);
      start_.push_back(p.y);
    }
    for (const BenchArc& arc : sketch.arcs) {
      const BenchPoint& c = sketch.points[arc.center];
      const BenchPoint& a = sketch.points[arc.start];
      const BenchPoint& b = sketch.points[arc.end];
      start_.push_back(std::hypot(a.x - c.x, a.y - c.y));
      start_.push_back(std::atan2(a.y - c.y, a.x - c.x));
      start_.push_back(std::atan2(b.y - c.y, b.x - c.x));
    }
    values_.assign(start_.begin(), start_.end());
    // A lock holds a point where it starts, as a dragged point does in the other library.
    for (const BenchConstraint& c : sketch.constraints) {
      constants_.push_back(c.kind == BenchKind::lock ? sketch.points[c.first].x : c.value);
      second_constants_.push_back(c.kind == BenchKind::lock ? sketch.points[c.first].y : 0.0);
    }
  }

  void reset() { std::copy(start_.begin(), start_.end(), values_.begin()); }

  std::size_t constraint_count() const {
    std::size_t count = 0;
    for (const BenchConstraint& c : sketch_.constraints) count += c.kind == BenchKind::lock ? 2 : 1;
    return count;
  }

  void build(gcs::System& system) {
    const auto arc_of = [&](int index) {
      const BenchArc& a = sketch_.arcs[index];
      const std::size_t extra = 2 * sketch_.points.size() + 3 * static_cast<std::size_t>(index);
      gcs::Arc arc;
      arc.center = point(a.center);
      arc.rad = &values_[extra];
      arc.start_angle = &values_[extra + 1];
      arc.end_angle = &values_[extra + 2];
      arc.start = point(a.start);
      arc.end = point(a.end);
      return arc;
    };
    for (std::size_t i = 0; i < sketch_.arcs.size(); ++i)
      system.add_arc_rules(arc_of(static_cast<int>(i)), 0);
    gcs::Tag tag = 1;
    for (std::size_t k = 0; k < sketch_.constraints.size(); ++k) {
      const BenchConstraint& c = sketch_.constraints[k];
      double* value = &constants_[k];
      switch (c.kind) {
        case BenchKind::coincident:
          system.add_coincident(point(c.first), point(c.second), tag++);
          break;
        case BenchKind::distance:
          system.add_distance(point(c.first), point(c.second), value, tag++);
          break;
        case BenchKind::horizontal:
          system.add_horizontal(line(c.first), tag++);
          break;
        case BenchKind::vertical:
          system.add_vertical(line(c.first), tag++);
          break;
        case BenchKind::angle:
          system.add_line_line_angle(line(c.first), line(c.second), value, tag++);
          break;
        case BenchKind::tangent: {
          const gcs::Arc arc = arc_of(c.first);
          const gcs::Line l = line(c.second);
          system.add_perpendicular(arc.center, c.at_end ? arc.end : arc.start, l.p1, l.p2, tag++);
          break;
        }
        case BenchKind::radius:
          system.add_equal(arc_of(c.first).rad, value, tag++);
          break;
        case BenchKind::lock: {
          const gcs::Point p = point(c.first);
          system.add_coordinate_x(p, value, tag++);
          system.add_coordinate_y(p, &second_constants_[k], tag++);
          break;
        }
      }
    }
    std::vector<double*> unknowns;
    for (std::size_t i = 0; i < values_.size(); ++i) unknowns.push_back(&values_[i]);
    system.declare_unknowns(std::move(unknowns));
  }

private:
  gcs::Point point(int index) {
    return {&values_[2 * static_cast<std::size_t>(index)],
            &values_[2 * static_cast<std::size_t>(index) + 1]};
  }
  gcs::Line line(int index) {
    return {point(sketch_.lines[index].a), point(sketch_.lines[index].b)};
  }

  const BenchSketch& sketch_;
  std::vector<double> start_;
  std::deque<double> values_;
  std::deque<double> constants_;
  std::deque<double> second_constants_;
};

// The same sketch for libslvs: a fixed workplane in group 1, everything else in group 2.
class SlvsSketch {
public:
  explicit SlvsSketch(const BenchSketch& sketch) {
    const Slvs_hGroup fixed = 1, solved = 2;
    params_.push_back(Slvs_MakeParam(next_param(), fixed, 0.0));
    params_.push_back(Slvs_MakeParam(next_param(), fixed, 0.0));
    params_.push_back(Slvs_MakeParam(next_param(), fixed, 0.0));
    entities_.push_back(Slvs_MakePoint3d(next_entity(), fixed, 1, 2, 3));
    const Slvs_hEntity origin = last_entity_;
    double qw, qx, qy, qz;
    Slvs_MakeQuaternion(1, 0, 0, 0, 1, 0, &qw, &qx, &qy, &qz);
    const Slvs_hParam first_normal_param = param_count_ + 1;
    for (double q : {qw, qx, qy, qz}) params_.push_back(Slvs_MakeParam(next_param(), fixed, q));
    entities_.push_back(Slvs_MakeNormal3d(next_entity(), fixed, first_normal_param,
                                          first_normal_param + 1, first_normal_param + 2,
                                          first_normal_param + 3));
    normal_ = last_entity_;
    entities_.push_back(Slvs_MakeWorkplane(next_entity(), fixed, origin, normal_));
    workplane_ = last_entity_;

    for (const BenchPoint& p : sketch.points) {
      const Slvs_hParam u = next_param();
      params_.push_back(Slvs_MakeParam(u, solved, p.x));
      const Slvs_hParam v = next_param();
      params_.push_back(Slvs_MakeParam(v, solved, p.y));
      entities_.push_back(Slvs_MakePoint2d(next_entity(), solved, workplane_, u, v));
      point_entities_.push_back(last_entity_);
    }
    for (const BenchLine& l : sketch.lines) {
      entities_.push_back(Slvs_MakeLineSegment(next_entity(), solved, workplane_,
                                               point_entities_[l.a], point_entities_[l.b]));
      line_entities_.push_back(last_entity_);
    }
    for (const BenchArc& a : sketch.arcs) {
      entities_.push_back(Slvs_MakeArcOfCircle(next_entity(), solved, workplane_, normal_,
                                               point_entities_[a.center], point_entities_[a.start],
                                               point_entities_[a.end]));
      arc_entities_.push_back(last_entity_);
    }
    Slvs_hConstraint handle = 1;
    for (const BenchConstraint& c : sketch.constraints) {
      Slvs_Constraint made{};
      switch (c.kind) {
        case BenchKind::coincident:
          made = Slvs_MakeConstraint(handle, solved, SLVS_C_POINTS_COINCIDENT, workplane_, 0,
                                     point_entities_[c.first], point_entities_[c.second], 0, 0);
          break;
        case BenchKind::distance:
          made = Slvs_MakeConstraint(handle, solved, SLVS_C_PT_PT_DISTANCE, workplane_, c.value,
                                     point_entities_[c.first], point_entities_[c.second], 0, 0);
          break;
        case BenchKind::horizontal:
        case BenchKind::vertical:
          made = Slvs_MakeConstraint(
              handle, solved, c.kind == BenchKind::horizontal ? SLVS_C_HORIZONTAL : SLVS_C_VERTICAL,
              workplane_, 0, 0, 0, line_entities_[c.first], 0);
          break;
        case BenchKind::angle:
          made = Slvs_MakeConstraint(handle, solved, SLVS_C_ANGLE, workplane_,
                                     c.value * 180.0 / std::numbers::pi, 0, 0,
                                     line_entities_[c.first], line_entities_[c.second]);
          break;
        case BenchKind::tangent:
          made = Slvs_MakeConstraint(handle, solved, SLVS_C_ARC_LINE_TANGENT, workplane_, 0, 0, 0,
                                     arc_entities_[c.first], line_entities_[c.second]);
          made.other = c.at_end ? 1 : 0;
          break;
        case BenchKind::radius:
          made = Slvs_MakeConstraint(handle, solved, SLVS_C_DIAMETER, workplane_, 2.0 * c.value, 0,
                                     0, arc_entities_[c.first], 0);
          break;
        case BenchKind::lock:
          made = Slvs_MakeConstraint(handle, solved, SLVS_C_WHERE_DRAGGED, workplane_, 0,
                                     point_entities_[c.first], 0, 0, 0);
          break;
      }
      constraints_.push_back(made);
      ++handle;
    }
    start_ = params_;
    failed_.resize(constraints_.size());
  }

  // Solves from the start values; true when the library reports success.
  bool solve(int* dof) {
    params_ = start_;
    Slvs_System system{};
    system.param = params_.data();
    system.params = static_cast<int>(params_.size());
    system.entity = entities_.data();
    system.entities = static_cast<int>(entities_.size());
    system.constraint = constraints_.data();
    system.constraints = static_cast<int>(constraints_.size());
    system.failed = failed_.data();
    system.faileds = static_cast<int>(failed_.size());
    // As a solve attempt would; the search for failing constraints runs only on failure.
    system.calculateFaileds = 1;
    Slvs_Solve(&system, 2);
    *dof = system.dof;
    return system.result == SLVS_RESULT_OKAY;
  }

private:
  Slvs_hParam next_param() { return ++param_count_; }
  Slvs_hEntity next_entity() { return last_entity_ = ++entity_count_; }

  std::vector<Slvs_Param> params_;
  std::vector<Slvs_Param> start_;
  std::vector<Slvs_Entity> entities_;
  std::vector<Slvs_Constraint> constraints_;
  std::vector<Slvs_hConstraint> failed_;
  std::vector<Slvs_hEntity> point_entities_, line_entities_, arc_entities_;
  Slvs_hParam param_count_ = 0;
  Slvs_hEntity entity_count_ = 0;
  Slvs_hEntity last_entity_ = 0;
  Slvs_hEntity normal_ = 0;
  Slvs_hEntity workplane_ = 0;
};

// Sizes are about 10, 100 and 1,000 constraints.
BenchSketch sketch_for(const benchmark::State& state) {
  const int size = static_cast<int>(state.range(1));
  if (state.range(0) == 0) return tangent_chain(size == 10 ? 1 : size == 100 ? 14 : 142);
  return rectangle_grid(size == 10 ? 1 : size == 100 ? 9 : 91);
}

void label(benchmark::State& state, std::size_t constraints) {
  state.SetLabel(state.range(0) == 0 ? "tangent chain" : "rectangle grid");
  state.counters["constraints"] = static_cast<double>(constraints);
}

enum class OurWork { solve, diagnose, both, conflict };

void run_ours(benchmark::State& state, OurWork work) {
  BenchSketch sketch = sketch_for(state);
  if (work == OurWork::conflict) {
    // A second length on the first line, 1 longer than the first: the attempt must fail, name
    // both, and give the start back.
    const BenchConstraint first = sketch.constraints[state.range(0) == 0 ? 2 : 8];
    sketch.add({BenchKind::distance, first.first, first.second, false, first.value + 1.0});
  }
  OurSketch ours(sketch);
  int dof = -1;
  for (auto _ : state) {
    ours.reset();
    gcs::System system;
    ours.build(system);
    if (work != OurWork::solve) {
      system.diagnose();
      dof = system.dof();
    }
    if (work == OurWork::conflict) {
      if (system.conflicting_tags().size() != 2 || system.solve() != gcs::Status::failed) {
        state.SkipWithError("the conflict went unseen");
        break;
      }
    } else if (work != OurWork::diagnose && system.solve() != gcs::Status::success) {
      state.SkipWithError("not solved");
      break;
    }
  }
  label(state, ours.constraint_count());
  if (work != OurWork::solve) state.counters["dof"] = dof;
}

void BM_OurSolve(benchmark::State& state) { run_ours(state, OurWork::solve); }
void BM_OurDiagnose(benchmark::State& state) { run_ours(state, OurWork::diagnose); }
void BM_OurDiagnoseAndSolve(benchmark::State& state) { run_ours(state, OurWork::both); }
void BM_OurConflict(benchmark::State& state) { run_ours(state, OurWork::conflict); }

void BM_SlvsSolve(benchmark::State& state) {
  const BenchSketch sketch = sketch_for(state);
  SlvsSketch slvs(sketch);
  int dof = -1;
  for (auto _ : state) {
    if (!slvs.solve(&dof)) {
      state.SkipWithError("not solved");
      break;
    }
  }
  label(state, sketch.constraints.size());
  state.counters["dof"] = dof;
}

void sizes(benchmark::internal::Benchmark* b) {
  for (int shape : {0, 1}) {
    for (int size : {10, 100, 1000}) b->Args({shape, size});
  }
  b->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_OurSolve)->Apply(sizes);
BENCHMARK(BM_SlvsSolve)->Apply(sizes);
KELVO_BENCH_PAIR("BM_OurDiagnoseAndSolve", "BM_SlvsSolve", "part");
KELVO_BENCH_PAIR("BM_OurSolve", "BM_SlvsSolve", "same");
BENCHMARK(BM_OurDiagnose)->Apply(sizes);
BENCHMARK(BM_OurDiagnoseAndSolve)->Apply(sizes);
BENCHMARK(BM_OurConflict)->Apply(sizes);

// A thousand separate lines with a horizontal each: many tiny parts in one system.
void BM_OurSeparateLines(benchmark::State& state) {
  std::vector<double> start;
  for (int i = 0; i < 1000; ++i) {
    start.insert(start.end(),
                 {double(i), 0.001 * i, i + 1.0 + 0.01 * (i % 7), 0.37 * (i % 11) - 1.0});
  }
  std::deque<double> values(start.begin(), start.end());
  for (auto _ : state) {
    std::copy(start.begin(), start.end(), values.begin());
    gcs::System system;
    std::vector<double*> unknowns;
    for (int i = 0; i < 1000; ++i) {
      double* v = &values[4 * static_cast<std::size_t>(i)];
      system.add_horizontal({{v, v + 1}, {v + 2, v + 3}}, static_cast<gcs::Tag>(i + 1));
      unknowns.insert(unknowns.end(), {v, v + 1, v + 2, v + 3});
    }
    system.declare_unknowns(std::move(unknowns));
    system.diagnose();
    benchmark::DoNotOptimize(system.solve());
  }
  state.SetLabel("diagnose and solve");
}
BENCHMARK(BM_OurSeparateLines)->Unit(benchmark::kMillisecond);

// Storage for spline sketches, with the rules a sketch adds for every spline: weights and knots
// held at their values, start and end tied to the end poles.
class SplineStore {
public:
  double* add(double v) {
    values_.push_back(v);
    return &values_.back();
  }
  double* constant(double v) {
    constants_.push_back(v);
    return &constants_.back();
  }
  gcs::Point point(double x, double y) { return {add(x), add(y)}; }

  // An open uniform spline through the given poles (x, y pairs).
  gcs::BSpline spline(const std::vector<double>& xy, int degree) {
    gcs::BSpline b;
    const int poles = static_cast<int>(xy.size() / 2);
    for (int i = 0; i < poles; ++i) b.poles.push_back(point(xy[2 * i], xy[2 * i + 1]));
    for (int i = 0; i < poles; ++i) b.weights.push_back(add(1.0));
    for (int k = 0; k <= poles - degree; ++k) {
      b.knots.push_back(add(k));
      b.mult.push_back(k == 0 || k == poles - degree ? degree + 1 : 1);
    }
    b.degree = degree;
    b.start = point(xy[0], xy[1]);
    b.end = point(xy[xy.size() - 2], xy[xy.size() - 1]);
    return b;
  }

  void add_rules(gcs::System& system, const gcs::BSpline& b) {
    for (double* w : b.weights) system.add_equal(w, constant(*w), 0);
    for (double* k : b.knots) system.add_equal(k, constant(*k), 0);
    system.add_equal(b.start.x, b.poles.front().x, 0);
    system.add_equal(b.start.y, b.poles.front().y, 0);
    system.add_equal(b.end.x, b.poles.back().x, 0);
    system.add_equal(b.end.y, b.poles.back().y, 0);
  }

  std::vector<double*> all() {
    std::vector<double*> out;
    for (double& v : values_) out.push_back(&v);
    return out;
  }

private:
  std::deque<double> values_;
  std::deque<double> constants_;
};

// Text: 600 cubic splines of four poles (18 numbers each) and nothing but their own rules.
void BM_OurTextSplines(benchmark::State& state) {
  int dof = -1;
  for (auto _ : state) {
    SplineStore store;
    gcs::System system;
    for (int i = 0; i < 600; ++i) {
      const double x = 3.0 * (i % 40), y = 5.0 * (i / 40);
      store.add_rules(system, store.spline({x, y, x + 1, y + 2, x + 2, y + 2.5, x + 2.5, y}, 3));
    }
    system.declare_unknowns(store.all());
    system.diagnose();
    dof = system.dof();
    if (system.solve() != gcs::Status::success) {
      state.SkipWithError("not solved");
      break;
    }
  }
  state.SetLabel("600 splines, diagnose and solve");
  state.counters["dof"] = dof;
}
BENCHMARK(BM_OurTextSplines)->Unit(benchmark::kMillisecond);

// Ten cubic splines of twenty poles, end to end: each joint coincident and smooth (the turn at
// the shared point held at 0), a line running smoothly into the first, the first start held. On
// each spline one point is held where the curve must pass and another is held in x only, free to
// slide. Started with every pole and point moved by up to 0.3.
void build_spline_chain(gcs::System& system, SplineStore& store) {
  std::uint64_t state = 0x2545f4914f6cdd1dULL;
  const auto jitter = [&state] {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(state >> 11) * 0x1.0p-53 * 0.6 - 0.3;
  };
  constexpr int kSplines = 10, kPoles = 20;
  gcs::Tag tag = 1;
  const gcs::Line lead = {store.point(-8 + jitter(), jitter()), store.point(jitter(), jitter())};
  system.add_coordinate_x(lead.p1, store.constant(-8), tag++);
  system.add_coordinate_y(lead.p1, store.constant(0), tag++);
  std::vector<gcs::BSpline> splines;
  for (int i = 0; i < kSplines; ++i) {
    // A wave along x, 20 long per spline, with its poles on a sine.
    std::vector<double> xy;
    for (int k = 0; k < kPoles; ++k) {
      const double x = 20.0 * i + 20.0 * k / (kPoles - 1);
      xy.push_back(x + jitter());
      xy.push_back(3.0 * std::sin(0.3 * x) + jitter());
    }
    splines.push_back(store.spline(xy, 3));
    const gcs::BSpline& b = splines.back();
    store.add_rules(system, b);
    if (i == 0) {
      system.add_coincident(lead.p2, b.start, tag++);
      system.add_angle_via_point(lead, gcs::Curve(b, gcs::End::start), b.start, store.constant(0.0),
                                 tag++);
    } else {
      const gcs::BSpline& previous = splines[splines.size() - 2];
      system.add_coincident(previous.end, b.start, tag++);
      system.add_angle_via_point(gcs::Curve(previous, gcs::End::end),
                                 gcs::Curve(b, gcs::End::start), b.start, store.constant(0.0),
                                 tag++);
    }
    const double knots_end = kPoles - 3;
    // Held where the curve must pass, a little off it at the start.
    const double x_held = 20.0 * i + 6.0;
    const gcs::Point held = store.point(x_held + jitter(), 3.0 * std::sin(0.3 * x_held) + jitter());
    system.add_point_on_spline(held, b, store.add(0.3 * knots_end), tag++);
    system.add_coordinate_x(held, store.constant(x_held), tag++);
    system.add_coordinate_y(held, store.constant(3.0 * std::sin(0.3 * x_held) + 0.5), tag++);
    // Free to slide along the curve to its x.
    const double x_sliding = 20.0 * i + 14.0;
    const gcs::Point sliding =
        store.point(x_sliding + jitter(), 3.0 * std::sin(0.3 * x_sliding) + jitter());
    system.add_point_on_spline(sliding, b, store.add(0.6 * knots_end), tag++);
    system.add_coordinate_x(sliding, store.constant(x_sliding + 1.0), tag++);
  }
  system.declare_unknowns(store.all());
}

void run_spline_chain(benchmark::State& state, OurWork work) {
  int dof = -1;
  std::size_t constraints = 0;
  for (auto _ : state) {
    SplineStore store;
    gcs::System system;
    build_spline_chain(system, store);
    constraints = system.constraint_count();
    if (work != OurWork::solve) {
      system.diagnose();
      dof = system.dof();
    }
    if (work != OurWork::diagnose && system.solve() != gcs::Status::success) {
      state.SkipWithError("not solved");
      break;
    }
  }
  state.SetLabel("spline chain");
  state.counters["constraints"] = static_cast<double>(constraints);
  if (work != OurWork::solve) state.counters["dof"] = dof;
}

void BM_OurSplineChainSolve(benchmark::State& state) { run_spline_chain(state, OurWork::solve); }
void BM_OurSplineChainDiagnose(benchmark::State& state) {
  run_spline_chain(state, OurWork::diagnose);
}
void BM_OurSplineChainDiagnoseAndSolve(benchmark::State& state) {
  run_spline_chain(state, OurWork::both);
}
BENCHMARK(BM_OurSplineChainSolve)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OurSplineChainDiagnose)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OurSplineChainDiagnoseAndSolve)->Unit(benchmark::kMillisecond);

}  // namespace
