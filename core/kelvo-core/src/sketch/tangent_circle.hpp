#pragma once
// Closed-form centres of circles that touch lines and circles. No iteration and a fixed order of
// candidates, so the same request always picks the same circle (the interface previews repeat it).
#include <optional>
#include <vector>

#include "sketch/shape.hpp"

namespace kelvo::sketch {

// The centres of circles of one radius that touch one curve: a line {at · c = value} (at a unit
// normal) or a circle {|c − at| = value}.
struct Locus {
  bool isLine = true;
  Vec2 at;
  double value = 0.0;
};

struct LineNormal {
  Vec2 normal;
  double offset = 0.0;
};
std::optional<LineNormal> line_normal(Vec2 a, Vec2 b);
// Nothing when the curve is too small to touch.
std::optional<std::vector<Locus>> centre_loci(const TangentCurve& curve, double radius);
void intersect_loci(const Locus& p, const Locus& q, std::vector<Vec2>& candidates);
std::optional<Vec2> nearest_candidate(const std::vector<Vec2>& candidates, Vec2 near);
double tangency_residual(const TangentCurve& curve, Vec2 centre, double radius);

// The centre of the circle of `radius` touching both curves nearest `near`; nothing when none.
std::optional<Vec2> two_tangent_centre(const TangentCurve& first, const TangentCurve& second, double radius,
                                       Vec2 near);
// The circle touching all three: nearest `near` when given, else the smallest.
std::optional<Circle2> three_tangent_circle(const TangentCurve (&curves)[3], const std::optional<Vec2>& near);

}  // namespace kelvo::sketch
