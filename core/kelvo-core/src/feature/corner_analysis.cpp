/*
 * Measures the corner between two flange ends and works out the outlines that extend both flanges
 * to close it. corner_analysis checks the ends step by step and records their positions in a frame
 * at the first end's inner bend. corner_extensions builds on those positions without reading the
 * status, so the caller has to check it first.
 */
#include "feature/corner_analysis.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kelvo::feature {
namespace corner_analysis_detail {

constexpr double kSquare = 1e-9;
constexpr double kSameRise = 0.999999999;
constexpr double kStockTolerance = 0.00001;
constexpr double kOpen = 0.000001;

// Along the rise, the span of an end's inside flat, measured from the corner's origin.
std::pair<double, double> flat_span(const CornerAnalysis& corner, const kernel::FlangeEnd& end) {
  const Vec3& o = corner.frame.origin;
  const double a = dot3(sub3(end.inner_bend, o), corner.frame.normal);
  const double b = dot3(sub3(end.inner_free, o), corner.frame.normal);
  // The frame's normal may point against the rise, so the two distances are sorted.
  return {std::min(a, b), std::max(a, b)};
}

}  // namespace corner_analysis_detail

CornerAnalysis corner_analysis(const kernel::Solid& body, std::uint64_t first, std::uint64_t second, double thickness,
                               kernel::KernelError& error) {
  using namespace corner_analysis_detail;
  using Status = CornerAnalysis::Status;
  CornerAnalysis out;
  kernel::FlangeEnd* ends[2] = {&out.first_end, &out.second_end};
  const std::uint64_t faces[2] = {first, second};
  for (int i = 0; i < 2; ++i) {
    *ends[i] = kernel::flange_end(body, faces[i], error);
    if (error.reports_failure() || ends[i]->status != kernel::FlangeEnd::Status::found) {
      // A kernel error also ends up here, reported as not_section unless the end itself says
      // not_flat.
      out.status = ends[i]->status == kernel::FlangeEnd::Status::not_flat ? Status::not_flat : Status::not_section;
      out.end = i;
      return out;
    }
  }
  const kernel::FlangeEnd& a = out.first_end;
  const kernel::FlangeEnd& b = out.second_end;
  const Vec3 n_a = a.normal, n_b = b.normal;
  if (std::fabs(dot3(n_a, n_b)) > kSquare) {
    out.status = Status::not_square_ends;
    return out;
  }
  const Vec3 d_a = unit_vector_or_zero(sub3(a.inner_free, a.inner_bend));
  const Vec3 d_b = unit_vector_or_zero(sub3(b.inner_free, b.inner_bend));
  if (std::fabs(dot3(d_a, n_b)) > kSquare || std::fabs(dot3(d_b, n_a)) > kSquare) {
    out.status = Status::not_standing_square;
    return out;
  }
  // This test keeps the sign, unlike the squareness tests above: flanges rising in opposite
  // directions give -1 and must be refused.
  if (dot3(d_a, d_b) < kSameRise) {
    out.status = Status::not_rising_together;
    return out;
  }
  // From here p is a distance along n_a and q one along n_b, with the first end's inner bend at
  // (0, 0). t_a is the q of its outer bend; p_b and p_bo are the p of the second end's inner and
  // outer bends.
  const Vec3 origin = a.inner_bend;
  out.frame = {origin, n_a, n_b, cross3(n_a, n_b)};
  out.t_a = dot3(sub3(a.outer_bend, origin), n_b);
  out.q_b = dot3(sub3(b.inner_bend, origin), n_b);
  out.p_b = dot3(sub3(b.inner_bend, origin), n_a);
  out.p_bo = dot3(sub3(b.outer_bend, origin), n_a);
  const double measured[2] = {std::fabs(out.t_a), std::fabs(out.p_bo - out.p_b)};
  for (int i = 0; i < 2; ++i) {
    // For a thickness of 2, a measured 2.000005 passes and 2.0001 does not.
    if (std::fabs(measured[i] - thickness) > kStockTolerance) {
      out.status = Status::not_stock;
      out.end = i;
      out.measured = measured[i];
      return out;
    }
  }
  // In an open corner the second flange stands ahead of the first end (p_b > 0) and stops short of
  // the first one's inner face (q_b < 0). The frame and positions are already filled in when this
  // fails.
  if (!(out.p_b > kOpen && out.p_bo > out.p_b && out.t_a > 0 && out.q_b < -kOpen)) out.status = Status::not_open;
  return out;
}

CornerExtensions corner_extensions(const CornerAnalysis& corner, CornerClosing closing, double gap) {
  using namespace corner_analysis_detail;
  const double g = gap;
  const double t_a = corner.t_a, q_b = corner.q_b, p_b = corner.p_b, p_bo = corner.p_bo;
  // In a butt closing one mitred face is set back by h along p and the other by h along q, which
  // leaves √2 · h = gap between them, measured square to the faces.
  const double h = g / 1.4142135623730951;
  CornerExtensions out;
  switch (closing) {
    // With p_b 3, p_bo 5, t_a 2, q_b -3 and a gap of 0.5, the first flange grows by 5 across the
    // second's full stock, and the second by -0.5 + 3 = 2.5.
    case CornerClosing::overlap:
      out.first = {{{0, 0}, {p_bo, 0}, {p_bo, t_a}, {0, t_a}}};
      out.second = {{{p_b, -g}, {p_b, q_b}, {p_bo, q_b}, {p_bo, -g}}};
      out.first_left = p_bo;
      out.second_left = -g - q_b;
      break;
    case CornerClosing::underlap:
      out.first = {{{0, 0}, {p_b - g, 0}, {p_b - g, t_a}, {0, t_a}}};
      out.second = {{{p_b, t_a}, {p_b, q_b}, {p_bo, q_b}, {p_bo, t_a}}};
      out.first_left = p_b - g;
      out.second_left = t_a - q_b;
      break;
    case CornerClosing::butt:
      out.first = {{{0, 0}, {p_b - h, 0}, {p_bo - h, t_a}, {0, t_a}}};
      out.second = {{{p_b, -h}, {p_b, q_b}, {p_bo, q_b}, {p_bo, t_a - h}}};
      out.first_left = p_b - h;
      out.second_left = -h - q_b;
      break;
  }
  out.first_room = p_b;
  out.second_room = -q_b;
  out.first_span = flat_span(corner, corner.first_end);
  out.second_span = flat_span(corner, corner.second_end);
  return out;
}

std::pair<double, double> rise_reach(const CornerAnalysis& corner, const Box& box) {
  double low = std::numeric_limits<double>::infinity(), high = -low;
  for (int i = 0; i < 8; ++i) {
    // The bits of i pick a corner of the box: 5 takes the largest x, the smallest y and the
    // largest z.
    const Vec3 point{(i & 1) ? box.max.x : box.min.x, (i & 2) ? box.max.y : box.min.y, (i & 4) ? box.max.z : box.min.z};
    const double along = dot3(sub3(point, corner.frame.origin), corner.frame.normal);
    low = std::min(low, along);
    high = std::max(high, along);
  }
  return {low, high};
}

}  // namespace kelvo::feature
