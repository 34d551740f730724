/*
 * Gives the shape builders their common limits and the functions that append curves and
 * constraints to a BuiltShape. Constraints refer to curves by zero-based position, so the order in
 * which a builder pushes its curves decides which numbers its constraints must use.
 */
#pragma once
// The small vector arithmetic and record makers the shape builders share.
#include <cmath>

#include "kelvo/tolerance.hpp"
#include "signed_zero.hpp"
#include "sketch/shape.hpp"

namespace kelvo::sketch::shape_detail {

// The least length or distance the builders accept, in millimetres.
inline constexpr double kSmallest = tolerance::kMinimumFeature;
inline constexpr double kLimit = tolerance::kMaximumExtent;
inline constexpr double kTwoPi = 6.283185307179586;
inline constexpr double kPi = 3.141592653589793;

// Angle in radians, from -pi to pi. Two equal points have no direction and would give a
// meaningless angle, so callers check the distance first.
inline double direction(Vec2 from, Vec2 to) { return std::atan2(to.y - from.y, to.x - from.x); }

// The `{minimum}` argument object most refusals carry.
MessageArguments minimum_args();

void push_point(BuiltShape& shape, Vec2 p, bool construction);
void push_line(BuiltShape& shape, Vec2 a, Vec2 b, bool construction);
void push_circle(BuiltShape& shape, Vec2 centre, double radius, bool construction);
void push_arc(BuiltShape& shape, Vec2 centre, double radius, double start, double end, bool construction);
void push_two_point(BuiltShape& shape, ConstraintKind kind, std::uint64_t a, PointSelector pa, std::uint64_t b,
                    PointSelector pb);
void push_coincident(BuiltShape& shape, std::uint64_t end_of, std::uint64_t start_of);
void push_symmetric(BuiltShape& shape, std::uint64_t a, PointSelector pa, std::uint64_t b, PointSelector pb,
                    std::uint64_t about);
void push_one_curve(BuiltShape& shape, ConstraintKind kind, std::uint64_t curve);
void push_two_curve(BuiltShape& shape, ConstraintKind kind, std::uint64_t a, std::uint64_t b);

}  // namespace kelvo::sketch::shape_detail
