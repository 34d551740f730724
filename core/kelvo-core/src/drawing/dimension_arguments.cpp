/*
 * Checks single values sent for a dimension, namely a view coordinate, a precision and a
 * dual-units flag, and answers with a refusal and its hint or with none. The checks take no
 * document, so a caller can run them before changing anything and stop at the first refusal.
 */
#include "drawing/dimension_arguments.hpp"

#include <cmath>

#include "drawing/vocabulary.hpp"

namespace kelvo::drawing {
namespace dimension_arguments_detail {

using Template = MessageTemplate;

constexpr Template not_number{"drawing_view.view_point_not_number", "`{key}` is not a number."};
constexpr Template not_number_hint{
    "drawing_view.view_point_not_number.hint",
    "It is millimetres from the view's own origin - the same coordinates query.view_geometry answers, so a number "
    "read off the picture is the number to send."};
constexpr Template bad_precision{"drawing_dimension.precision_integer_from_null",
                                 "`precision` is not an integer from 0 to {limit}, or null."};
constexpr Template bad_precision_hint{
    "drawing_dimension.precision_integer_from_null.hint",
    "It is how many decimals the number prints to - 2 prints 40.00, 0 prints 40. Null restores the default: up to "
    "two decimals with trailing zeros dropped."};
constexpr Template angle_dual{"drawing_dimension.angular_dimension_states_degrees",
                              "An angular dimension states degrees and has no second unit to print, so dualUnits "
                              "cannot be true on it."};
constexpr Template angle_dual_hint{
    "drawing_dimension.angular_dimension_states_degrees.hint",
    "Send dualUnits: false, or leave it out. Dual units print a length in the document's unit and the other "
    "system's - millimetres beside inches - which an angle does not have."};

// The most decimals a dimension prints to.
constexpr std::int32_t max_precision = 6;

DrawingRefusal invalid(const Template& message, const Template& hint, MessageArguments args = {}) {
  return {ErrorCode::invalid_argument, message, hint, std::move(args), {}};
}

}  // namespace dimension_arguments_detail

using namespace dimension_arguments_detail;

std::optional<DrawingRefusal> check_view_point(std::optional<double> value, const char* key) {
  // An absent coordinate passes, leaving the caller to decide what absence means. NaN and both
  // infinities are refused, with `key` put into the message.
  if (value && !std::isfinite(*value)) return invalid(not_number, not_number_hint, {{"key", key}});
  return std::nullopt;
}

PrecisionRead check_precision(const PrecisionSent& sent) {
  PrecisionRead read;
  // Null digits ask for the default: neither `value` nor `refusal` is set, so a caller must look
  // at `refusal`, not at an empty `value`, to tell failure.
  if (!sent.digits) return read;
  // The range is tested on the number as sent, before the cast below narrows it, so a huge value
  // is refused rather than cut down. 0 and 6 pass, -1 and 7 do not.
  if (!sent.whole || *sent.digits < 0 || *sent.digits > max_precision) {
    read.refusal = invalid(bad_precision, bad_precision_hint, {{"limit", std::int64_t{max_precision}}});
    return read;
  }
  read.value = static_cast<std::int32_t>(*sent.digits);
  return read;
}

std::optional<DrawingRefusal> refuse_dual_units_on_angle(doc::DimensionKind kind, bool dual_units) {
  if (!dual_units || !is_angular_dimension(kind)) return std::nullopt;
  return invalid(angle_dual, angle_dual_hint);
}

}  // namespace kelvo::drawing
