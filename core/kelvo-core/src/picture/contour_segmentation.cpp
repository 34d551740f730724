// A region's boundary as a short closed chain: breakpoints from a polyline split, pieces grown into
// arcs where a circle fits, lines joined, the seam closed, short lines dropped, the joins moved to
// where the fits are best, and then the corners. A boundary that needs too many pieces comes back
// untraced: hundreds of segments help no one draw the part.
//
// Piece indices run past the list's end (a piece across the seam ends at N or more); they are
// signed 64-bit, and every piece keeps first <= last and fewer than 2N points.
#include <algorithm>
#include <cassert>
#include <cmath>

#include "contour_fits.hpp"
#include "trace_geometry.hpp"

namespace kelvo::picture {
namespace {

constexpr std::size_t kMostBreakpoints = 240;
constexpr std::size_t kMostPieces = 60;

// Holds the points, the tolerance and the radius limit that the steps below share, and decides
// which fits are good enough. It keeps only a span, so the point list must outlive it and stay
// unchanged while pieces carry fits made from it.
class Segmenter {
public:
  Segmenter(std::span<const PixelPoint> points, double tolerance, double max_radius)
      : p_(points), n_(static_cast<PointIndex>(points.size())), tol_(tolerance), max_radius_(max_radius) {}

  PixelPoint at(PointIndex i) const { return PointRun{p_, 0, 0}[i]; }
  PointIndex size() const { return n_; }
  double tol() const { return tol_; }
  std::span<const PixelPoint> points() const { return p_; }

  bool arc_acceptable(PointIndex a, PointIndex b) const {
    const CircleFit fit = fit_circle(p_, a, b);
    if (!fit.valid || !(fit.radius < max_radius_) || fit.rms > 0.4 * tol_ || fit.maxDeviation > 1.25 * tol_) {
      return false;
    }
    const PixelPoint from = at(a) - fit.center, to = at(b) - fit.center;
    // This is the angle between the rays to the two ends, at most 180 degrees, so a run that
    // covers 350 degrees shows only 10. The count of points lets such a run through when it holds
    // at least half the list.
    const double degrees = std::abs(std::atan2(cross(from, to), dot(from, to))) * 180.0 / kTracePi;
    return degrees >= 12.0 || b - a >= n_ / 2;
  }

  bool line_acceptable(const LineFit& fit) const { return fit.rms <= 0.5 * tol_ && fit.maxDeviation <= 2.0 * tol_; }

  // Must follow a change to first, last or isArc, since deviation and the later steps read the
  // stored fit. The fit of the other kind is reset so that no stale one stays. The result is not
  // judged here: arc_acceptable and line_acceptable do that.
  void refit(ContourPiece& piece) const {
    assert(piece.first <= piece.last && piece.last - piece.first < 2 * n_);
    if (piece.isArc) {
      piece.circle = fit_circle(p_, piece.first, piece.last);
      piece.winding = arc_winding(p_, piece.first, piece.last, piece.circle.center);
      piece.line = LineFit{};
    } else {
      piece.line = fit_line(p_, piece.first, piece.last);
      piece.circle = CircleFit{};
      piece.winding = 1;
    }
  }

  ContourPiece make(bool arc, PointIndex first, PointIndex last) const {
    ContourPiece piece;
    piece.isArc = arc;
    piece.first = first;
    piece.last = last;
    refit(piece);
    return piece;
  }

  double deviation(const ContourPiece& piece, PixelPoint p) const {
    if (piece.isArc) return std::abs(distance(p, piece.circle.center) - piece.circle.radius);
    return line_distance(piece.line.point, piece.line.direction, p);
  }

private:
  std::span<const PixelPoint> p_;
  PointIndex n_;
  double tol_;
  double max_radius_;
};

// Changes only the kind and the piece count, so an area and centroid computed earlier survive when
// the boundary is given up.
TracedContour untraced(TracedContour contour, std::uint64_t pieces) {
  contour.kind = ContourKind::untraced;
  contour.pieces = pieces;
  return contour;
}

// The breakpoints of the smoothed boundary: 0, the splits up to the far point R, R, the splits after
// it. Empty when there would be more than the limit; `count` then says how many were found.
std::vector<PointIndex> breakpoints(const BoundaryWalk& p, double tol, std::size_t& count) {
  const auto n = static_cast<PointIndex>(p.size());
  PointIndex far = 0;
  double farthest = -1.0;
  const PixelPoint first = p[0];
  BoundaryWalk::Reader reader(p, 0);
  for (PointIndex i = 0; i < n; ++i) {
    const double d = distance(reader.next(), first);
    // The first of equally far points wins. If all points coincide, far stays 0 and the list holds
    // 0 twice, which the caller's removal of duplicates takes care of.
    if (d > farthest) {
      farthest = d;
      far = i;
    }
  }
  // The list is given up at more than the limit: the splits stop once that many exist.
  const std::size_t room = kMostBreakpoints - 1;  // beside 0 and R
  std::vector<PointIndex> list{0};
  const std::vector<PointIndex> before = split_smoothed_polyline(p, 0, far, tol, room);
  list.insert(list.end(), before.begin(), before.end());
  list.push_back(far);
  // The room is one split more than may be kept, which is how an excess shows: 238 splits with 0
  // and R make 240 and pass, 239 make 241 and empty the list. If the first half uses up the room,
  // the second is not split, so the count is then a lower bound.
  if (before.size() < room) {
    const std::vector<PointIndex> after = split_smoothed_polyline(p, far, n, tol, room - before.size());
    list.insert(list.end(), after.begin(), after.end());
  }
  count = list.size();
  if (count > kMostBreakpoints) list.clear();
  return list;
}

// Greedy: from bounds[h] it adds one stretch at a time while a single circle fits the whole run,
// and stops at the first failure. With bounds 0, 10, 20, 30 it tries 0..20, then 0..30. A stretch
// on its own becomes a line. The bounds must be ascending, without duplicates, and at least two.
std::vector<ContourPiece> grow_pieces(const Segmenter& s, const std::vector<PointIndex>& bounds) {
  const std::size_t m = bounds.size() - 1;
  std::vector<ContourPiece> pieces;
  std::size_t h = 0;
  while (h < m) {
    std::size_t i = h;
    while (i + 1 < m && s.arc_acceptable(bounds[h], bounds[i + 2])) ++i;
    if (i > h) {
      // A run that a line follows about as well stays a line.
      const LineFit straight = fit_line(s.points(), bounds[h], bounds[i + 1]);
      const CircleFit round = fit_circle(s.points(), bounds[h], bounds[i + 1]);
      // With i back at h only the first stretch becomes a line; the rest is tried again from the
      // next bound, and join_lines may merge it later. At a tolerance of 1 and a circle rms of
      // 0.2, a line wins up to an rms of 0.55.
      if (straight.maxDeviation <= 2.0 * s.tol() && straight.rms <= 1.5 * round.rms + 0.25 * s.tol()) i = h;
    }
    pieces.push_back(s.make(i > h, bounds[h], bounds[i + 1]));
    h = i + 1;
  }
  return pieces;
}

void join_lines(const Segmenter& s, std::vector<ContourPiece>& pieces) {
  std::size_t k = 0;
  while (k + 1 < pieces.size()) {
    ContourPiece& piece = pieces[k];
    const ContourPiece& next = pieces[k + 1];
    if (piece.isArc || next.isArc) {
      ++k;
      continue;
    }
    const LineFit joined = fit_line(s.points(), piece.first, next.last);
    if (!s.line_acceptable(joined)) {
      ++k;
      continue;
    }
    // k stays where it is after a join, so the longer line is tried against the piece that now
    // follows it.
    piece.last = next.last;
    piece.line = joined;
    pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(k + 1));
  }
}

// The seam is an arbitrary cut, so the last and first pieces may belong together. With N = 100, a
// tail 80..100 and a front 0..15 are tried as 80..115, as an arc if either is one. The result
// takes the front place, which keeps the cyclic order.
void close_seam(const Segmenter& s, std::vector<ContourPiece>& pieces) {
  if (pieces.size() < 2) return;
  const ContourPiece& tail = pieces.back();
  ContourPiece candidate;
  candidate.isArc = tail.isArc || pieces.front().isArc;
  candidate.first = tail.first;
  candidate.last = pieces.front().last + s.size();
  s.refit(candidate);
  const bool passes =
      candidate.isArc ? s.arc_acceptable(candidate.first, candidate.last) : s.line_acceptable(candidate.line);
  if (!passes) return;
  pieces.front() = candidate;
  pieces.pop_back();
}

// Shares the points of a line whose ends are closer than four tolerances between its two
// neighbours, so the chain stays closed. Below three pieces the neighbours would be one and the
// same piece, hence the loop's limit.
void drop_short_lines(const Segmenter& s, std::vector<ContourPiece>& pieces) {
  const PointIndex n = s.size();
  std::size_t k = 0;
  while (pieces.size() >= 3 && k < pieces.size()) {
    const ContourPiece piece = pieces[k];
    if (piece.isArc || distance(s.at(piece.last), s.at(piece.first)) >= 4.0 * s.tol()) {
      ++k;
      continue;
    }
    const std::size_t count = pieces.size();
    ContourPiece& before = pieces[(k + count - 1) % count];
    ContourPiece& after = pieces[(k + 1) % count];
    const PointIndex mid = piece.first + (piece.last - piece.first) / 2;
    // Only index differences are used, because the neighbours may lie on another lap. With N =
    // 100, a piece 96..104 and an after of 4..30, mid is 100 and after becomes 100..130, then
    // 0..30 once a lap is taken off.
    before.last += mid - piece.first;
    after.last = after.last - after.first + piece.last;
    after.first = mid;
    if (mid >= n) {
      after.first -= n;
      after.last -= n;
    }
    s.refit(before);
    s.refit(after);
    pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(k));
  }
}

// Slides each join to the point with the least sum of squared deviations, the two fits being held
// fixed while candidates are compared. The refit after a move changes the costs at neighbouring
// joins, which the second pass picks up.
void move_joins(const Segmenter& s, std::vector<ContourPiece>& pieces) {
  const PointIndex n = s.size();
  std::vector<double> from_start, from_end;
  for (int pass = 0; pass < 2; ++pass) {
    for (std::size_t k = 0; k < pieces.size() && pieces.size() >= 2; ++k) {
      ContourPiece& piece = pieces[k];
      ContourPiece& next = pieces[(k + 1) % pieces.size()];
      const PointIndex a = piece.first;
      // The end of next, counted on from piece's last point, so that both runs form one unbroken
      // range a..e even where next starts again near 0.
      const PointIndex e = next.last - next.first + piece.last;
      if (e < a + 6) continue;
      // Running sums from each end: from_start[j - a] over a .. j against this piece, from_end[j - a]
      // over j .. e against the next, so every candidate join costs one addition.
      const auto length = static_cast<std::size_t>(e - a + 1);
      from_start.assign(length, 0.0);
      from_end.assign(length, 0.0);
      double sum = 0.0;
      for (PointIndex j = a; j <= e; ++j) {
        const double d = s.deviation(piece, s.at(j));
        sum += d * d;
        from_start[static_cast<std::size_t>(j - a)] = sum;
      }
      sum = 0.0;
      for (PointIndex j = e; j >= a; --j) {
        const double d = s.deviation(next, s.at(j));
        sum += d * d;
        from_end[static_cast<std::size_t>(j - a)] = sum;
      }
      const auto cost = [&](PointIndex j) {
        return from_start[static_cast<std::size_t>(j - a)] + from_end[static_cast<std::size_t>(j - a)];
      };
      PointIndex best = piece.last;
      double best_cost = cost(best);
      // Each candidate leaves both pieces at least three points, the fewest a circle can be fitted
      // to. The present join is kept unless another is cheaper by more than 1e-12, so rounding
      // noise does not move it.
      for (PointIndex j = a + 2; j <= e - 2; ++j) {
        if (cost(j) < best_cost - 1e-12) {
          best = j;
          best_cost = cost(j);
        }
      }
      if (best == piece.last) continue;
      piece.last = best;
      next.first = best;
      next.last = e;
      if (best >= n) {
        next.first -= n;
        next.last -= n;
      }
      s.refit(piece);
      s.refit(next);
    }
  }
}

// Circles touch when their centres are as far apart as the sum or the difference of the radii:
// radii 10 and 4 touch at 14 and at 6, here within half the tolerance. Two lines are never
// tangent.
bool tangent_join(const Segmenter& s, const ContourPiece& piece, const ContourPiece& next) {
  if (!piece.isArc && !next.isArc) return false;
  const double half = 0.5 * s.tol();
  if (piece.isArc && next.isArc) {
    const double d = distance(piece.circle.center, next.circle.center);
    const double r1 = piece.circle.radius, r2 = next.circle.radius;
    return std::min(std::abs(d - (r1 + r2)), std::abs(d - std::abs(r1 - r2))) <= half;
  }
  const LineFit& line = piece.isArc ? next.line : piece.line;
  const CircleFit& circle = piece.isArc ? piece.circle : next.circle;
  // The foot of the centre is where line and circle would touch. It must also lie near the join,
  // since a line can touch the same circle far from where the pieces meet.
  const PixelPoint foot = foot_on_line(line.point, line.direction, circle.center);
  return std::abs(distance(foot, circle.center) - circle.radius) <= half &&
         distance(foot, s.at(piece.last)) <= std::max(0.35 * circle.radius, 4.0 * s.tol());
}

// Element k from corner S to corner E, measured against its piece's points.
TraceElement element_of(const Segmenter& s, const ContourPiece& piece, PixelPoint start, PixelPoint end) {
  TraceElement element;
  element.start = start;
  element.end = end;
  const PixelPoint chord = end - start;
  const double chord_length = std::hypot(chord.x, chord.y);
  if (!piece.isArc) {
    element.kind = ElementKind::line;
  } else {
    element.kind = ElementKind::arc;
    const PixelPoint u = chord_length > 0.0 ? PixelPoint{-chord.y, chord.x} * (1.0 / chord_length) : PixelPoint{1.0, 0.0};
    const PixelPoint middle = (start + end) * 0.5;
    // Moves the fitted centre along the chord's direction onto its perpendicular bisector, so that
    // both corners have the same radius. From (0, 0) to (8, 0) with a fitted centre (4.5, 3), the
    // centre becomes (4, 3) and the radius 5.
    element.center = middle + u * dot(piece.circle.center - middle, u);
    element.radius = distance(start, element.center);
    const double a0 = std::atan2(start.y - element.center.y, start.x - element.center.x);
    const double a1 = std::atan2(end.y - element.center.y, end.x - element.center.x);
    double sweep = a1 - a0;
    // The difference of two angles can have the wrong sign, so it is turned to match the winding:
    // from 170 to -170 degrees clockwise, -340 becomes 20 and the third point lies at 180.
    if (piece.winding > 0) {
      while (sweep <= 0.0) sweep += 2.0 * kTracePi;
    } else {
      while (sweep >= 0.0) sweep -= 2.0 * kTracePi;
    }
    const double half = a0 + sweep / 2.0;
    element.third = element.center + PixelPoint{std::cos(half), std::sin(half)} * element.radius;
  }
  double squares = 0.0;
  for (PointIndex i = piece.first; i <= piece.last; ++i) {
    const PixelPoint p = s.at(i);
    double d;
    if (piece.isArc) {
      d = std::abs(distance(p, element.center) - element.radius);
    } else if (chord_length > 0.0) {
      d = std::abs(cross(chord, p - start)) / chord_length;
    } else {
      d = distance(p, start);
    }
    squares += d * d;
    element.maxDeviation = std::max(element.maxDeviation, d);
  }
  element.residual = std::sqrt(squares / static_cast<double>(piece.last - piece.first + 1));
  return element;
}

}  // namespace

TracedContour segment_contour(const BoundaryWalk& points, double tolerance, double maxRadius, bool light) {
  TracedContour contour;
  contour.light = light;
  const auto n = static_cast<PointIndex>(points.size());
  if (n < 3) return untraced(std::move(contour), 0);

  // Shoelace sums. The reader runs on from the last point to the first, so the closing edge is
  // counted. The sign of twice depends on the walking direction but cancels in the centroid, which
  // keeps its default when the area is zero.
  double twice = 0.0, cx = 0.0, cy = 0.0;
  BoundaryWalk::Reader reader(points, 0);
  PixelPoint q = reader.next();
  for (std::size_t i = 0; i < points.size(); ++i) {
    const PixelPoint p = q;
    q = reader.next();
    const double c = p.x * q.y - q.x * p.y;
    twice += c;
    cx += (p.x + q.x) * c;
    cy += (p.y + q.y) * c;
  }
  contour.area = std::abs(twice) / 2.0;
  if (twice != 0.0) contour.centroid = {cx / (3.0 * twice), cy / (3.0 * twice)};

  std::size_t found = 0;
  const std::vector<PointIndex> list = breakpoints(points, tolerance, found);
  if (list.empty()) return untraced(std::move(contour), found);

  // The seam goes to the middle of the longest stretch without a breakpoint.
  const std::size_t m = list.size();
  std::size_t widest = 0;
  PointIndex widest_gap = -1;
  for (std::size_t k = 0; k < m; ++k) {
    // The modulo covers the last gap, which crosses the list's end. With N = 100 and breakpoints
    // 0, 30, 45 the gaps are 30, 15 and 55, the seam is 72 and the bounds become 0, 28, 58, 73,
    // 100.
    const PointIndex gap = (n + list[(k + 1) % m] - list[k]) % n;
    if (gap > widest_gap) {
      widest_gap = gap;
      widest = k;
    }
  }
  const PointIndex seam = (list[widest] + widest_gap / 2) % n;
  std::vector<PixelPoint> shifted(points.size());
  BoundaryWalk::Reader from_seam(points, static_cast<std::size_t>(seam));
  for (PixelPoint& p : shifted) p = from_seam.next();
  std::vector<PointIndex> bounds{0};
  for (const PointIndex b : list) bounds.push_back((b - seam + n) % n);
  std::sort(bounds.begin(), bounds.end());
  bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());
  bounds.push_back(n);

  const Segmenter s(shifted, tolerance, maxRadius);
  std::vector<ContourPiece> pieces = grow_pieces(s, bounds);
  join_lines(s, pieces);
  close_seam(s, pieces);
  drop_short_lines(s, pieces);
  move_joins(s, pieces);

  const std::size_t count = pieces.size();
  if (count > kMostPieces) return untraced(std::move(contour), count);
  if (count == 1) {
    const ContourPiece& only = pieces.front();
    if (!only.isArc) return untraced(std::move(contour), 1);
    TraceElement circle;
    circle.kind = ElementKind::circle;
    circle.center = only.circle.center;
    circle.radius = only.circle.radius;
    circle.start = circle.end = circle.third = {only.circle.center.x + only.circle.radius, only.circle.center.y};
    circle.residual = only.circle.rms;
    circle.maxDeviation = only.circle.maxDeviation;
    contour.kind = ContourKind::traced;
    contour.elements.push_back(circle);
    return contour;
  }

  std::vector<bool> tangent(count);
  for (std::size_t k = 0; k < count; ++k) tangent[k] = tangent_join(s, pieces[k], pieces[(k + 1) % count]);
  if (count >= 3) {
    for (std::size_t k = 0; k < count; ++k) {
      const std::size_t before = (k + count - 1) % count, after = (k + 1) % count;
      if (!pieces[k].isArc || pieces[before].isArc || pieces[after].isArc || !tangent[before] || !tangent[k]) continue;
      // Only the arc changes. This has to come before the corners are computed, because
      // corner_point works from the pieces' fits.
      refit_fillet(s.points(), pieces[before], pieces[k], pieces[after], tolerance);
    }
  }
  std::vector<PixelPoint> corners(count);
  for (std::size_t k = 0; k < count; ++k) {
    // Each corner is both the end of one element and the start of the next, so the chain closes
    // exactly.
    corners[k] = corner_point(pieces[k], pieces[(k + 1) % count], s.at(pieces[k].last), tangent[k]);
  }
  for (std::size_t k = 0; k < count; ++k) {
    TraceElement element = element_of(s, pieces[k], corners[(k + count - 1) % count], corners[k]);
    // Corners and centres have moved since the fits were accepted, so each element is measured
    // again. A single one beyond the limit gives up the whole contour, including the elements
    // already added.
    if (element.maxDeviation > 2.0 * tolerance) {
      contour.elements.clear();
      return untraced(std::move(contour), count);
    }
    contour.elements.push_back(element);
  }
  for (std::size_t k = 0; k < count; ++k) {
    if (tangent[k]) contour.tangentJoins.push_back({k, (k + 1) % count});
  }
  contour.kind = ContourKind::traced;
  return contour;
}

}  // namespace kelvo::picture
