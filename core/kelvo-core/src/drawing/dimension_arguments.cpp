#include "drawing/dimension_arguments.hpp"

#include <cmath>

#include "argument_members.hpp"
#include "drawing/vocabulary.hpp"

namespace kelvo::drawing {
namespace dimension_arguments_detail {

using Template = MessageTemplate;

constexpr Template bad_kind{
    "drawing_dimension.kind_aligned_horizontal_vertical",
    "`kind` is not one of aligned, horizontal, vertical, radial, diameter, angular, ordinate_x or ordinate_y."};
constexpr Template bad_kind_hint{
    "drawing_dimension.kind_aligned_horizontal_vertical.hint",
    "aligned states the true distance between two corners; horizontal and vertical state its parts along the view's "
    "own paper axes; radial and diameter state a circular edge's radius or diameter; angular states the angle at a "
    "corner between two others, in degrees; ordinate_x and ordinate_y state a corner's signed coordinate from an "
    "origin corner along the view's own paper axes."};
constexpr Template not_number{"drawing_view.view_point_not_number", "`{key}` is not a number."};
constexpr Template not_number_hint{
    "drawing_view.view_point_not_number.hint",
    "It is millimetres from the view's own origin - the same coordinates query.view_geometry answers, so a number "
    "read off the picture is the number to send."};
constexpr Template bad_dual{"drawing_dimension.dualunits_true_false", "`dualUnits` is not true or false."};
constexpr Template bad_dual_hint{
    "drawing_dimension.dualunits_true_false.hint",
    "True prints the other system's number in brackets after each one - 25.4 [1] on a millimetre drawing, 1 [25.4] "
    "on an inch one; false prints the document's unit alone."};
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

DrawingRefusal invalid(const Template& message, const Template& hint, MessageArgs args = {}) {
  return {ErrorCode::invalid_argument, message, hint, std::move(args), {}};
}

}  // namespace dimension_arguments_detail

using namespace dimension_arguments_detail;

ArgumentRead<doc::DimensionKind> read_dimension_kind(const json& args) {
  ArgumentRead<doc::DimensionKind> read;
  const json* member = argument_member(args, "kind");
  if (member == nullptr) return read;
  const std::optional<doc::DimensionKind> kind =
      member->is_string() ? parse_dimension_kind(member->get<std::string>()) : std::nullopt;
  if (!kind) {
    read.refusal = invalid(bad_kind, bad_kind_hint);
    return read;
  }
  read.given = true;
  read.value = *kind;
  return read;
}

ArgumentRead<double> read_view_point_coordinate(const json& args, const char* key) {
  ArgumentRead<double> read;
  const json* member = argument_member(args, key);
  if (member == nullptr) return read;
  if (!member->is_number() || !std::isfinite(member->get<double>())) {
    read.refusal = invalid(not_number, not_number_hint, {{"key", key}});
    return read;
  }
  read.given = true;
  read.value = member->get<double>();
  return read;
}

ArgumentRead<bool> read_dual_units(const json& args) {
  ArgumentRead<bool> read;
  const json* member = argument_member(args, "dualUnits");
  if (member == nullptr) return read;
  if (!member->is_boolean()) {
    read.refusal = invalid(bad_dual, bad_dual_hint);
    return read;
  }
  read.given = true;
  read.value = member->get<bool>();
  return read;
}

ArgumentRead<std::optional<std::int32_t>> read_precision(const json& args) {
  ArgumentRead<std::optional<std::int32_t>> read;
  const json* member = argument_member(args, "precision");
  if (member == nullptr) return read;
  if (member->is_null()) {
    read.given = true;
    return read;
  }
  bool fits = false;
  std::int32_t value = 0;
  if (member->is_number_unsigned()) {
    const auto n = member->get<std::uint64_t>();
    fits = n <= static_cast<std::uint64_t>(max_precision);
    value = static_cast<std::int32_t>(n);
  } else if (member->is_number_integer()) {
    const auto n = member->get<std::int64_t>();
    fits = n >= 0 && n <= max_precision;
    value = static_cast<std::int32_t>(n);
  }
  if (!fits) {
    read.refusal = invalid(bad_precision, bad_precision_hint, {{"limit", max_precision}});
    return read;
  }
  read.given = true;
  read.value = value;
  return read;
}

std::optional<DrawingRefusal> refuse_dual_units_on_angle(doc::DimensionKind kind, bool dual_units) {
  if (!dual_units || !is_angular_dimension(kind)) return std::nullopt;
  return invalid(angle_dual, angle_dual_hint);
}

}  // namespace kelvo::drawing
