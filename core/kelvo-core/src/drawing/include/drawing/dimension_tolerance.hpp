#pragma once
// How far the part may miss a dimension's number, as a shop reads it: nothing, a symmetric
// amount, two deviations, the two limits, or an ISO 286 class whose deviations are derived from
// the measured size on every read (never stored). The check of a tolerance sent, and the rule that
// a class goes only on a size.
#include <optional>
#include <string>

#include "document/drawing.hpp"
#include "drawing/drawing_refusal.hpp"

namespace kelvo::drawing {

struct ToleranceArgument {
  bool given = false;  // `tolerance` was present and accepted
  doc::DimensionTolerance value;
  std::optional<DrawingRefusal> refusal;
};

// A tolerance as sent: its type, and the numbers and class that go with it.
struct ToleranceSent {
  doc::ToleranceKind type = doc::ToleranceKind::none;
  std::optional<double> value;
  std::optional<double> upper;
  std::optional<double> lower;
  std::optional<std::string> designation;
};
// A tolerance carries exactly the members its type takes, within bounds. A class the ISO 286
// tables do not state is refused with the class parser's own "fits.*" sentences.
ToleranceArgument check_tolerance(const std::optional<ToleranceSent>& sent);

// A class is stated on a size: refused on radial, angular and ordinate kinds.
std::optional<DrawingRefusal> refuse_fit_not_on_size(doc::DimensionKind kind, const doc::DimensionTolerance& tolerance);

// The largest deviation or symmetric amount a tolerance takes, in the dimension's own unit.
inline constexpr double max_tolerance_magnitude = 1000000.0;

}  // namespace kelvo::drawing
