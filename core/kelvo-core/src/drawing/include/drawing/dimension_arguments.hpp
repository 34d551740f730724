#pragma once
// The checks of the dimension commands' plain fields - the text position `x` and `y` and
// `precision` - and the rule tying dual units to the kind. The position check also serves the
// notes and GD&T symbols.
#include <cstdint>
#include <optional>

#include "document/drawing.hpp"
#include "drawing/drawing_refusal.hpp"

namespace kelvo::drawing {

// x or y of a point in a view: a finite number, refused naming the key.
std::optional<DrawingRefusal> check_view_point(std::optional<double> value, const char* key);

// `precision` as sent: a number of decimals (null for the default rendering), and whether it was
// written as a whole number - 2.0 is none here.
struct PrecisionSent {
  std::optional<std::int64_t> digits;
  bool whole = true;
};
// An integer 0 to 6, or the default rendering (empty).
struct PrecisionRead {
  std::optional<std::int32_t> value;
  std::optional<DrawingRefusal> refusal;
};
PrecisionRead check_precision(const PrecisionSent& sent);

// An angle states degrees and has no second unit: dual units on an angular kind are refused.
std::optional<DrawingRefusal> refuse_dual_units_on_angle(doc::DimensionKind kind, bool dual_units);

}  // namespace kelvo::drawing
