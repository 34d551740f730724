#include "exchange/board_loops.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <utility>

namespace kelvo::kernel {
namespace board_loops_detail {

constexpr double kGap = kBoardLoopsGap;
constexpr double kTwoPi = 2 * std::numbers::pi;
// The work the check allows itself: a real board needs a few entries and tests per piece, and these
// answer in seconds on any input.
constexpr std::uint64_t kMostCellEntries = 20'000'000;
constexpr std::uint64_t kMostTests = 30'000'000;
constexpr std::uint64_t kMostCells = std::uint64_t{1} << 22;

double angle_of(Vec2 v) { return std::atan2(v.y, v.x); }

// One segment of a loop. An arc runs counter-clockwise from `from` through `sweep` (2 pi for a
// circle); `a` and `b` are its ends in the loop's order, `low` and `high` in counter-clockwise order.
struct Piece {
  bool arc = false;
  Vec2 a{}, b{};
  Vec2 c{};
  double r = 0.0, from = 0.0, sweep = 0.0;
  Vec2 low{}, high{};
  std::uint32_t loop = 0, index = 0, count = 0;  // count: the pieces of its loop
};

Piece make_piece(const LoopSegment& segment, std::uint32_t loop, std::uint32_t index, std::uint32_t count) {
  Piece piece;
  piece.a = segment.start;
  piece.b = segment.end;
  piece.loop = loop;
  piece.index = index;
  piece.count = count;
  if (segment.kind == LoopSegmentKind::line) return piece;
  piece.arc = true;
  piece.c = segment.centre;
  piece.r = segment.radius;
  if (segment.kind == LoopSegmentKind::circle) {
    piece.b = piece.a;
    piece.from = segment.start_angle;
    piece.sweep = kTwoPi;
    piece.low = piece.high = piece.a;
    return piece;
  }
  const bool forward = segment.sweep > 0;
  piece.from = forward ? segment.start_angle : segment.start_angle + segment.sweep;
  piece.sweep = std::abs(segment.sweep);
  piece.low = forward ? segment.start : segment.end;
  piece.high = forward ? segment.end : segment.start;
  return piece;
}

bool covers(const Piece& arc, double angle) {
  double turned = std::fmod(angle - arc.from, kTwoPi);
  if (turned < 0) turned += kTwoPi;
  return turned <= arc.sweep;
}

Vec2 on_circle(const Piece& arc, double angle) { return {arc.c.x + arc.r * std::cos(angle), arc.c.y + arc.r * std::sin(angle)}; }
Vec2 middle(const Piece& piece) {
  return piece.arc ? on_circle(piece, piece.from + piece.sweep / 2) : scale2(add2(piece.a, piece.b), 0.5);
}

double to_line(Vec2 q, Vec2 a, Vec2 b) {
  const Vec2 d = sub2(b, a);
  const double squared = dot2(d, d);
  const double t = squared > 0 ? std::clamp(dot2(sub2(q, a), d) / squared, 0.0, 1.0) : 0.0;
  return length2(sub2(q, add2(a, scale2(d, t))));
}

double to_arc(Vec2 q, const Piece& arc) {
  const Vec2 d = sub2(q, arc.c);
  if (covers(arc, angle_of(d))) return std::abs(length2(d) - arc.r);
  return std::min(length2(sub2(q, arc.a)), length2(sub2(q, arc.b)));
}

double to_piece(Vec2 q, const Piece& piece) { return piece.arc ? to_arc(q, piece) : to_line(q, piece.a, piece.b); }

// The segments cross at a point inside both; touching and overlapping are the distances' to find.
bool lines_cross(Vec2 a, Vec2 b, Vec2 c, Vec2 d) {
  const double o1 = cross2(sub2(b, a), sub2(c, a)), o2 = cross2(sub2(b, a), sub2(d, a));
  const double o3 = cross2(sub2(d, c), sub2(a, c)), o4 = cross2(sub2(d, c), sub2(b, c));
  return o1 * o2 < 0 && o3 * o4 < 0;
}

// The points where segment a-b meets the arc's circle: as many as are written to `out`.
int line_meets_circle(Vec2 a, Vec2 b, const Piece& arc, Vec2 out[2]) {
  const Vec2 d = sub2(b, a), f = sub2(a, arc.c);
  const double qa = dot2(d, d), qb = 2 * dot2(f, d), qc = dot2(f, f) - arc.r * arc.r;
  const double discriminant = qb * qb - 4 * qa * qc;
  if (!(qa > 0) || discriminant < 0) return 0;
  const double root = std::sqrt(discriminant);
  int found = 0;
  for (const double t : {(-qb - root) / (2 * qa), (-qb + root) / (2 * qa)}) {
    if (t >= 0 && t <= 1) out[found++] = add2(a, scale2(d, t));
  }
  return found;
}

int circles_meet(const Piece& p, const Piece& q, Vec2 out[2]) {
  const Vec2 between = sub2(q.c, p.c);
  const double d = length2(between);
  if (!(d > 0) || d > p.r + q.r || d < std::abs(p.r - q.r)) return 0;
  const double along = (p.r * p.r - q.r * q.r + d * d) / (2 * d);
  const double half = std::sqrt(std::max(0.0, p.r * p.r - along * along));
  const Vec2 unit = scale2(between, 1 / d);
  const Vec2 base = add2(p.c, scale2(unit, along));
  const Vec2 across{-unit.y * half, unit.x * half};
  out[0] = add2(base, across);
  out[1] = sub2(base, across);
  return 2;
}

bool arc_near_line(const Piece& arc, Vec2 a, Vec2 b) {
  Vec2 met[2];
  const int found = line_meets_circle(a, b, arc, met);
  for (int i = 0; i < found; ++i) {
    if (covers(arc, angle_of(sub2(met[i], arc.c)))) return true;
  }
  // A line passing just outside the circle, at the arc.
  const Vec2 d = sub2(b, a);
  const double squared = dot2(d, d);
  if (!(squared > 0)) return false;
  const Vec2 foot = add2(a, scale2(d, std::clamp(dot2(sub2(arc.c, a), d) / squared, 0.0, 1.0)));
  const double from_centre = length2(sub2(foot, arc.c));
  return from_centre >= arc.r && from_centre - arc.r < kGap && covers(arc, angle_of(sub2(foot, arc.c)));
}

bool arcs_near(const Piece& p, const Piece& q) {
  Vec2 met[2];
  const int found = circles_meet(p, q, met);
  for (int i = 0; i < found; ++i) {
    if (covers(p, angle_of(sub2(met[i], p.c))) && covers(q, angle_of(sub2(met[i], q.c)))) return true;
  }
  const Vec2 between = sub2(q.c, p.c);
  const double d = length2(between);
  if (!(d > 1e-12)) {
    return std::abs(p.r - q.r) < kGap && (covers(q, p.from) || covers(q, p.from + p.sweep) || covers(p, q.from) ||
                                          covers(p, q.from + q.sweep));
  }
  // Circles that just miss, or just touch, do so on the line through their centres.
  const Vec2 unit = scale2(between, 1 / d);
  for (const double sp : {1.0, -1.0}) {
    for (const double sq : {1.0, -1.0}) {
      const Vec2 on_p = add2(p.c, scale2(unit, sp * p.r)), on_q = add2(q.c, scale2(unit, sq * q.r));
      if (length2(sub2(on_p, on_q)) < kGap && covers(p, angle_of(scale2(unit, sp))) && covers(q, angle_of(scale2(unit, sq)))) {
        return true;
      }
    }
  }
  return false;
}

// Two pieces that share no end come within kGap of each other.
bool pieces_near(const Piece& p, const Piece& q) {
  if (to_piece(p.a, q) < kGap || to_piece(p.b, q) < kGap || to_piece(q.a, p) < kGap || to_piece(q.b, p) < kGap) {
    return true;
  }
  if (!p.arc && !q.arc) return lines_cross(p.a, p.b, q.a, q.b);
  if (p.arc && q.arc) return arcs_near(p, q);
  return p.arc ? arc_near_line(p, q.a, q.b) : arc_near_line(q, p.a, p.b);
}

// Two pieces that follow each other in a loop, meeting at `shared` (one end, or both for a loop of
// two), come together anywhere else.
bool neighbours_meet(const Piece& p, const Piece& q, const std::vector<Vec2>& shared) {
  const auto away = [&](Vec2 x) {
    return std::all_of(shared.begin(), shared.end(), [&](Vec2 s) { return length2(sub2(x, s)) >= kGap; });
  };
  for (const Vec2 end : {p.a, p.b}) {
    if (away(end) && to_piece(end, q) < kGap) return true;
  }
  for (const Vec2 end : {q.a, q.b}) {
    if (away(end) && to_piece(end, p) < kGap) return true;
  }
  // One folding back over the other from the shared end passes its middle over it.
  if ((away(middle(p)) && to_piece(middle(p), q) < kGap) || (away(middle(q)) && to_piece(middle(q), p) < kGap)) {
    return true;
  }
  const Vec2 corner = shared.front();
  if (p.arc != q.arc) {
    // A line from a point of a circle meets it once more, at a place found without a square root,
    // so that a line leaving an arc along its tangent is not taken for one crossing it.
    const Piece& arc = p.arc ? p : q;
    const Piece& line = p.arc ? q : p;
    const Vec2 far = length2(sub2(line.a, corner)) < length2(sub2(line.b, corner)) ? line.b : line.a;
    const Vec2 d = sub2(far, corner);
    const double squared = dot2(d, d);
    if (!(squared > 0)) return false;
    const double t = -2 * dot2(d, sub2(corner, arc.c)) / squared;
    const Vec2 again = add2(corner, scale2(d, t));
    return t > 0 && t <= 1 && away(again) && covers(arc, angle_of(sub2(again, arc.c)));
  }
  if (p.arc && q.arc && length2(sub2(p.c, q.c)) > 1e-12) {
    // Two circles through one point meet again at its mirror image in the line of their centres.
    const Vec2 axis = sub2(q.c, p.c);
    const Vec2 foot = add2(p.c, scale2(axis, dot2(sub2(corner, p.c), axis) / dot2(axis, axis)));
    const Vec2 again = sub2(scale2(foot, 2), corner);
    return away(again) && covers(p, angle_of(sub2(again, p.c))) && covers(q, angle_of(sub2(again, q.c)));
  }
  return false;
}

// How often a ray from `from` towards +x (or -x) crosses the piece, a crossing at an end counted on
// one side.
int ray_crossings(const Piece& piece, Vec2 from, bool leftward) {
  const auto crosses = [&](Vec2 s, Vec2 e, auto x_at) {
    return (s.y > from.y) != (e.y > from.y) && (leftward ? x_at() < from.x : x_at() > from.x);
  };
  if (!piece.arc) {
    const Vec2 a = piece.a, b = piece.b;
    return crosses(a, b, [&] { return a.x + (from.y - a.y) * (b.x - a.x) / (b.y - a.y); }) ? 1 : 0;
  }
  // Parts that rise or fall all the way: split at the top and the bottom of the circle.
  int count = 0;
  double start = piece.from;
  Vec2 start_point = piece.low;
  const double end = piece.from + piece.sweep;
  double turn = std::ceil((start - std::numbers::pi / 2) / std::numbers::pi) * std::numbers::pi + std::numbers::pi / 2;
  if (turn <= start) turn += std::numbers::pi;
  while (true) {
    const bool last = turn >= end;
    const double stop = last ? end : turn;
    const Vec2 stop_point = last ? piece.high : Vec2{piece.c.x, piece.c.y + (std::sin(turn) > 0 ? piece.r : -piece.r)};
    const double side = std::cos((start + stop) / 2) >= 0 ? 1.0 : -1.0;
    if (crosses(start_point, stop_point, [&] {
          const double dy = from.y - piece.c.y;
          return piece.c.x + side * std::sqrt(std::max(0.0, piece.r * piece.r - dy * dy));
        })) {
      ++count;
    }
    if (last) break;
    start = stop;
    start_point = stop_point;
    turn += std::numbers::pi;
  }
  return count;
}

// A part of a piece along which both x and y only grow or only shrink: its x range, and the y
// range over any narrower x range.
struct Run {
  double x_low = 0.0, x_high = 0.0;
  std::function<std::pair<double, double>(double, double)> y_range;
};

void piece_runs(const Piece& piece, std::vector<Run>& runs) {
  runs.clear();
  if (!piece.arc) {
    const Vec2 a = piece.a, b = piece.b;
    const double dx = b.x - a.x;
    runs.push_back({std::min(a.x, b.x), std::max(a.x, b.x), [a, b, dx](double u, double v) {
                      if (dx == 0) return std::pair{std::min(a.y, b.y), std::max(a.y, b.y)};
                      const double yu = a.y + (u - a.x) * (b.y - a.y) / dx, yv = a.y + (v - a.x) * (b.y - a.y) / dx;
                      return std::pair{std::min(yu, yv), std::max(yu, yv)};
                    }});
    return;
  }
  const double end = piece.from + piece.sweep;
  double start = piece.from;
  double turn = std::floor(start / (std::numbers::pi / 2)) * (std::numbers::pi / 2) + std::numbers::pi / 2;
  while (start < end) {
    const double stop = std::min(turn, end);
    const Vec2 s = on_circle(piece, start), e = on_circle(piece, stop);
    const double mid = (start + stop) / 2;
    const double up = std::sin(mid) >= 0 ? 1.0 : -1.0;
    const Vec2 c = piece.c;
    const double r = piece.r;
    runs.push_back({std::min(s.x, e.x), std::max(s.x, e.x), [c, r, up](double u, double v) {
                      const auto y_at = [&](double x) {
                        const double dx = x - c.x;
                        return c.y + up * std::sqrt(std::max(0.0, r * r - dx * dx));
                      };
                      const double yu = y_at(u), yv = y_at(v);
                      return std::pair{std::min(yu, yv), std::max(yu, yv)};
                    }});
    start = stop;
    turn += std::numbers::pi / 2;
  }
}

class Grid {
public:
  bool build(const std::vector<Piece>& pieces) {
    double x_low = INFINITY, y_low = INFINITY, x_high = -INFINITY, y_high = -INFINITY;
    for (const Piece& piece : pieces) {
      const Vec2 r{piece.r, piece.r};
      for (const Vec2 point : {piece.a, piece.b, piece.arc ? sub2(piece.c, r) : piece.a, piece.arc ? add2(piece.c, r) : piece.b}) {
        x_low = std::min(x_low, point.x);
        x_high = std::max(x_high, point.x);
        y_low = std::min(y_low, point.y);
        y_high = std::max(y_high, point.y);
      }
    }
    if (!std::isfinite(x_low) || !std::isfinite(x_high) || !std::isfinite(y_low) || !std::isfinite(y_high)) return false;
    x0_ = x_low - kGap;
    y0_ = y_low - kGap;
    const double width = x_high - x_low + 2 * kGap, height = y_high - y_low + 2 * kGap;
    const double cells = static_cast<double>(std::clamp<std::uint64_t>(pieces.size(), 1, kMostCells));
    side_ = std::max({std::sqrt(width * height / cells), std::max(width, height) / cells, kGap});
    columns_ = static_cast<std::size_t>(std::max(1.0, std::ceil(width / side_)));
    rows_ = static_cast<std::size_t>(std::max(1.0, std::ceil(height / side_)));
    starts_.assign(columns_ * rows_ + 1, 0);
    // Counted first, then filled: one array holds every cell's pieces.
    std::uint64_t total = 0;
    for (const Piece& piece : pieces) {
      visit_cells(piece, [&](std::size_t cell) { ++starts_[cell + 1]; ++total; });
      if (total > kMostCellEntries) return false;
    }
    for (std::size_t cell = 0; cell < columns_ * rows_; ++cell) starts_[cell + 1] += starts_[cell];
    entries_.resize(total);
    std::vector<std::uint64_t> filled(starts_.begin(), starts_.end() - 1);
    for (std::uint32_t id = 0; id < pieces.size(); ++id) {
      visit_cells(pieces[id], [&](std::size_t cell) { entries_[filled[cell]++] = id; });
    }
    return true;
  }

  std::size_t cell_count() const { return columns_ * rows_; }
  std::size_t columns() const { return columns_; }
  std::pair<const std::uint32_t*, const std::uint32_t*> cell(std::size_t index) const {
    return {entries_.data() + starts_[index], entries_.data() + starts_[index + 1]};
  }
  std::size_t column_of(double x) const { return clamp_index((x - x0_) / side_, columns_); }
  std::size_t row_of(double y) const { return clamp_index((y - y0_) / side_, rows_); }

private:
  static std::size_t clamp_index(double at, std::size_t count) {
    if (!(at > 0)) return 0;
    return std::min(static_cast<std::size_t>(at), count - 1);
  }

  // Every cell within kGap of the piece, once for each run of it that reaches there.
  template <class Visit>
  void visit_cells(const Piece& piece, Visit&& visit) {
    piece_runs(piece, runs_);
    for (const Run& run : runs_) {
      const std::size_t first = column_of(run.x_low - kGap), last = column_of(run.x_high + kGap);
      for (std::size_t column = first; column <= last; ++column) {
        const double left = x0_ + static_cast<double>(column) * side_ - kGap;
        const double right = left + side_ + 2 * kGap;
        const double u = std::clamp(left, run.x_low, run.x_high), v = std::clamp(right, run.x_low, run.x_high);
        const auto [y_low, y_high] = run.y_range(u, v);
        const std::size_t low = row_of(y_low - kGap), high = row_of(y_high + kGap);
        for (std::size_t row = low; row <= high; ++row) visit(row * columns_ + column);
      }
    }
  }

  double x0_ = 0.0, y0_ = 0.0, side_ = 1.0;
  std::size_t columns_ = 1, rows_ = 1;
  std::vector<std::uint64_t> starts_;
  std::vector<std::uint32_t> entries_;
  std::vector<Run> runs_;
};

bool follow_each_other(const Piece& p, const Piece& q, std::vector<Vec2>& shared) {
  shared.clear();
  if (p.loop != q.loop || p.count < 2) return false;
  if ((p.index + 1) % p.count == q.index) shared.push_back(p.b);
  if ((q.index + 1) % q.count == p.index) shared.push_back(q.b);
  return !shared.empty();
}

}  // namespace board_loops_detail

BoardLoopsCheck check_board_loops(const std::vector<std::vector<LoopSegment>>& loops) {
  using namespace board_loops_detail;
  std::vector<Piece> pieces;
  for (std::size_t loop = 0; loop < loops.size(); ++loop) {
    const auto count = static_cast<std::uint32_t>(loops[loop].size());
    for (std::uint32_t index = 0; index < count; ++index) {
      pieces.push_back(make_piece(loops[loop][index], static_cast<std::uint32_t>(loop), index, count));
    }
  }
  if (pieces.empty()) return {};
  Grid grid;
  if (!grid.build(pieces)) return {BoardLoopsFault::too_intricate, 0, 0};

  std::uint64_t tests = 0;
  std::vector<Vec2> shared;
  for (std::size_t cell = 0; cell < grid.cell_count(); ++cell) {
    const auto [begin, end] = grid.cell(cell);
    for (const std::uint32_t* i = begin; i != end; ++i) {
      for (const std::uint32_t* j = i + 1; j != end; ++j) {
        if (*i == *j) continue;
        if (++tests > kMostTests) return {BoardLoopsFault::too_intricate, 0, 0};
        const Piece& p = pieces[*i];
        const Piece& q = pieces[*j];
        const bool met = follow_each_other(p, q, shared) ? neighbours_meet(p, q, shared) : pieces_near(p, q);
        if (met) return {BoardLoopsFault::crossing, std::max(p.loop, q.loop), std::min(p.loop, q.loop)};
      }
    }
  }

  // No two loops meet, so one point of each inner loop tells which loops hold it.
  std::vector<std::uint32_t> seen(pieces.size(), 0);
  std::vector<unsigned char> odd(loops.size(), 0);
  std::vector<std::uint32_t> touched;
  std::size_t first_piece = 0;
  for (std::size_t loop = 0; loop < loops.size(); ++loop) {
    const std::size_t own = first_piece;
    first_piece += loops[loop].size();
    if (loop == 0) continue;
    const Vec2 from = pieces[own].a;
    const std::size_t row = grid.row_of(from.y), start = grid.column_of(from.x);
    // Towards the nearer side of the grid: half the cells of a row on the whole.
    const bool leftward = start < grid.columns() / 2;
    const std::size_t cells = leftward ? start + 1 : grid.columns() - start;
    for (std::size_t step = 0; step < cells; ++step) {
      const std::size_t column = leftward ? start - step : start + step;
      const auto [begin, end] = grid.cell(row * grid.columns() + column);
      for (const std::uint32_t* id = begin; id != end; ++id) {
        const Piece& piece = pieces[*id];
        if (piece.loop == loop || seen[*id] == loop) continue;
        seen[*id] = static_cast<std::uint32_t>(loop);
        if (++tests > kMostTests) return {BoardLoopsFault::too_intricate, 0, 0};
        if (ray_crossings(piece, from, leftward) % 2 == 0) continue;
        if (odd[piece.loop] == 0) touched.push_back(piece.loop);
        odd[piece.loop] ^= 1;
      }
    }
    BoardLoopsCheck found;
    if (odd[0] == 0) found = {BoardLoopsFault::outside, loop, 0};
    for (const std::uint32_t other : touched) {
      if (other != 0 && odd[other] != 0 && found.fault == BoardLoopsFault::none) found = {BoardLoopsFault::nested, loop, other};
      odd[other] = 0;
    }
    odd[0] = 0;
    touched.clear();
    if (found.fault != BoardLoopsFault::none) return found;
  }
  return {};
}

}  // namespace kelvo::kernel
