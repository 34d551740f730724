/*
 * Small helpers that several body-building commands call: tests and JSON forms for boxes and
 * sizes, number formatting and rounding, and the clearance and diameter arguments of joints. The
 * functions keep no state, so they can be called in any order. Both public number formatters go
 * through one fixed-decimals routine, which keeps their treatment of zero the same.
 */
#include <charconv>
#include <cmath>

#include "bus/command/arguments.hpp"
#include "generated_commands.hpp"
#include "modelling/new_body_reply.hpp"

namespace kelvo::bus {

// One inverted axis is enough. Equal bounds on an axis do not count as empty, so a flat box still
// passes as holding something.
bool field_box_empty(const std::array<double, 6>& box) {
  return box[0] > box[3] || box[1] > box[4] || box[2] > box[5];
}

json field_box_json(const std::array<double, 6>& box) {
  return bounding_box_json(Box{{box[0], box[1], box[2]}, {box[3], box[4], box[5]}});
}

json size_json(double size) { return std::isfinite(size) ? json(size) : json(); }

namespace generated_shared_detail {

std::string fixed_decimals(double value, int decimals) {
  // The largest double has 309 digits before the point; with a sign, the point and the 17 decimals
  // asked for at most, that is 328 characters, so 400 is enough.
  char buffer[400];
  const std::to_chars_result written =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  std::string text(buffer, written.ptr);
  // Text made only of zeros drops its minus sign: -0.00001 at four decimals is written "-0.0000"
  // and comes back as "0.0000".
  return text.find_first_not_of("-0.") == std::string::npos && text.front() == '-' ? text.substr(1) : text;
}

}  // namespace generated_shared_detail

std::string four_decimals(double value) { return generated_shared_detail::fixed_decimals(value, 4); }

std::string four_decimals(double value, double limit) {
  using generated_shared_detail::fixed_decimals;
  int decimals = 4;
  // Equal numbers would never read apart, so they stop at four decimals at once. The cap of 17
  // ends the loop for numbers that differ only beyond that.
  while (decimals < 17 && value != limit && fixed_decimals(value, decimals) == fixed_decimals(limit, decimals)) {
    ++decimals;
  }
  return fixed_decimals(value, decimals);
}

double two_figures(double x, bool up) {
  if (!(x > 0.0) || !std::isfinite(x)) return x;
  // The step is one unit of the second significant figure: 2.345 gives 0.1, and 0.01234 gives
  // 0.001.
  const double step = std::pow(10.0, std::floor(std::log10(x)) - 1);
  // The 1e-9 absorbs division error: a quotient of 22.9999999999 that stands for 23 would
  // otherwise be floored to 22.
  return (up ? std::ceil(x / step - 1e-9) : std::floor(x / step + 1e-9)) * step;
}

NumberField joint_clearance_field(std::string description) {
  return NumberField("clearance",
                     json{{"type", "number"},
                          {"exclusiveMinimum", 0},
                          {"maximum", 5},
                          {"default", 0.4},
                          {"description", std::move(description)}},
                     false);
}

JointDiameter read_joint_diameter(const json& args, JointKind kind, const NumberField& ball, const NumberField& pin,
                                  const Refusal& other_size, const Refusal& size_missing) {
  const bool hinged = kind == JointKind::hinge;
  const NumberField& own = hinged ? pin : ball;
  const NumberField& other = hinged ? ball : pin;
  const json word = {{"joint", joint_word(kind)}};
  // The other kind's diameter is tested first, so arguments that give both diameters get the
  // other_size refusal and not a result.
  if (other.present(args)) return {0.0, Outcome::failure(other_size, word)};
  if (!own.present(args)) return {0.0, Outcome::failure(size_missing, word)};
  return {own.read(args), std::nullopt};
}

}  // namespace kelvo::bus
