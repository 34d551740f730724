#pragma once
// What the constraint rules share across their files: the refusal record of one rule, the curves a
// constraint names (looked up once), the argument objects the sentences take, and the later stages
// that Sketch::validate hands over to once the operands are known to exist.
#include <array>
#include <cstdint>
#include <utility>

#include "kelvo/message_record.hpp"
#include "sketch/sketch.hpp"
#include "sketch/sketch_error.hpp"

// A curve kind inside a sentence, by the name of the argument that holds it: "an arc", or at the
// start of a sentence "An arc". Macros so that every sentence stays one string constant.
#define KELVO_SKETCH_A_CURVE_KIND(argument)                                                                       \
  "{" argument ", select, point {a point} line {a line} circle {a circle} arc {an arc} ellipse {an ellipse} "     \
  "spline {a spline} other {{" argument "}}}"
#define KELVO_SKETCH_CAPITAL_CURVE_KIND(argument)                                                                 \
  "{" argument ", select, point {A point} line {A line} circle {A circle} arc {An arc} ellipse {An ellipse} "     \
  "spline {A spline} other {{" argument "}}}"
#define KELVO_SKETCH_POINT_WORD "{point, select, start {start} end {end} center {center} other {{point}}}"

namespace kelvo::sketch {

struct ConstraintRefusal {
  MessageTemplate message;
  MessageTemplate hint;
};

inline SketchError refuse_constraint(const ConstraintRefusal& refusal, MessageArguments args = {}) {
  return invalid_constraint(refusal.message, refusal.hint, std::move(args));
}

// The curves of a constraint's operands, in operand order. Filled once the operand counts have
// passed, which bounds them at three points and two curves, and every curve is known to exist.
struct ConstraintOperands {
  std::array<const SketchCurve*, 3> point_curves{};
  std::array<const SketchCurve*, 2> curves{};
};

// {curve, curveKind}.
MessageArguments curve_arguments(const Sketch& sketch, const SketchCurve& curve);
// {first, firstKind, second, secondKind}.
MessageArguments curve_pair_arguments(const Sketch& sketch, const SketchCurve& first, const SketchCurve& second);

// The kind rules of offset and curvature (the operands' curves exist, and no curve operand is a
// spline).
SketchError check_offset_operands(const Sketch& sketch, const SketchConstraint& constraint,
                                  const ConstraintOperands& operands);
SketchError check_curvature_operands(const Sketch& sketch, const SketchConstraint& constraint,
                                     const ConstraintOperands& operands);
// What follows every kind rule: a thing related to itself, a point on its own line, the value of a
// dimension, and which constraints may be driven.
SketchError check_self_reference_and_value(const SketchConstraint& constraint);

}  // namespace kelvo::sketch
