#pragma once
// The plain arguments of the dimension commands - `kind`, the text position `x` and `y`,
// `precision` and `dualUnits` - and the rule tying dual units to the kind. Each reader tells a key
// left out (not given, so a stored value stays or a default applies) from a value sent, and refuses
// a malformed value in a sentence naming the argument, whether or not a schema checked it first.
// The position reader also serves the notes and GD&T symbols.
#include <cstdint>
#include <optional>

#include "document/drawing.hpp"
#include "drawing/drawing_refusal.hpp"
#include "kelvo/json.hpp"

namespace kelvo::drawing {

template <typename Value>
struct ArgumentRead {
  bool given = false;  // the key was present and accepted
  Value value{};
  std::optional<DrawingRefusal> refusal;
};

// Exactly one of the eight kind names.
ArgumentRead<doc::DimensionKind> read_dimension_kind(const json& args);
// Any finite JSON number, in the view's own millimetres.
ArgumentRead<double> read_view_point_coordinate(const json& args, const char* key);
ArgumentRead<bool> read_dual_units(const json& args);
// An integer 0 to 6 (2.0 is no integer here), or null: given, empty, back to the default rendering.
ArgumentRead<std::optional<std::int32_t>> read_precision(const json& args);

// An angle states degrees and has no second unit: dual units on an angular kind are refused.
std::optional<DrawingRefusal> refuse_dual_units_on_angle(doc::DimensionKind kind, bool dual_units);

}  // namespace kelvo::drawing
