#pragma once
// How far the part may miss a dimension's number, as a shop reads it: nothing, a symmetric
// amount, two deviations, the two limits, or an ISO 286 class whose deviations are derived from
// the measured size on every read (never stored). The reader of the `tolerance` argument, its
// schema, and the rule that a class goes only on a size.
#include <optional>

#include "document/drawing.hpp"
#include "drawing/drawing_refusal.hpp"
#include "kelvo/json.hpp"

namespace kelvo::drawing {

struct ToleranceArgument {
  bool given = false;  // `tolerance` was present and accepted
  doc::DimensionTolerance value;
  std::optional<DrawingRefusal> refusal;
};

// `tolerance` of the arguments, in the form tolerance_to_json writes (so query.drawings' answer
// can be sent back unchanged). A class the ISO 286 tables do not state is refused with the
// class parser's own "fits.*" sentences.
ToleranceArgument parse_dimension_tolerance(const json& args);

// A class is stated on a size: refused on radial, angular and ordinate kinds.
std::optional<DrawingRefusal> refuse_fit_not_on_size(doc::DimensionKind kind, const doc::DimensionTolerance& tolerance);

// The `tolerance` property of drawing.add_dimension and drawing.set_dimension.
const json& tolerance_schema();

// The largest deviation or symmetric amount a tolerance takes, in the dimension's own unit.
inline constexpr double max_tolerance_magnitude = 1000000.0;

}  // namespace kelvo::drawing
