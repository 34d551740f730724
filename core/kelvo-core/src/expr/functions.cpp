/*
 * Looks up and runs the built-in functions of the expression language and settles which names a
 * parameter may carry. A call travels in two steps: `find` turns the name into a row of
 * `function_table`, and `apply` switches on that row, so the enum, `kImplemented` and the table
 * must agree row by row, which the static assertions check while compiling. `apply` writes either
 * `result` or `error` through a small `Call` helper. Angles are in degrees on the outside and in
 * radians inside the math library.
 */
#include "functions.hpp"

#include <algorithm>
#include <cmath>

#include "failures.hpp"

namespace kelvo::expr {

namespace {

// 180/pi rounded to a double; angles are divided or multiplied by it exactly as written so that
// results are the same on every build.
constexpr double kDegreesPerRadian = 57.29577951308232;

// The rows of `function_table`, in its order.
enum class Function : std::size_t {
  // `count` has to stay last: its value is the number of names before it, 21, and is compared with
  // the table size below. A function inserted in the middle needs the same place here, in
  // `kImplemented` and in the table.
  abs, acos, asin, atan, atan2, ceil, cos, exp, floor, hypot, log, log10,
  max, min, mod, pow, round, sign, sin, sqrt, tan, count,
};

constexpr std::string_view kImplemented[] = {
    "abs", "acos", "asin", "atan", "atan2", "ceil", "cos", "exp",  "floor", "hypot", "log",
    "log10", "max", "min", "mod", "pow", "round", "sign", "sin", "sqrt", "tan",
};

// The sizes are compared first so that indexing both lists by `row` stays in range.
constexpr bool table_matches_implementations() {
  if (std::size(kImplemented) != function_table.size()) return false;
  for (std::size_t row = 0; row < function_table.size(); ++row) {
    if (function_table[row].name != kImplemented[row]) return false;
    // The strict comparison rejects a duplicate name as well as a wrong order; "log" before
    // "log10" passes because a prefix sorts first.
    if (row > 0 && !(function_table[row - 1].name < function_table[row].name)) return false;
  }
  return true;
}
static_assert(static_cast<std::size_t>(Function::count) == function_table.size());
static_assert(table_matches_implementations(), "function_table must be sorted and implemented");

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Carries the outputs of one `apply` as references, so it must not outlive that call. Its methods
// return what `apply` returns: false once `error` is filled, true once `result` is written.
struct Call {
  std::string_view name;
  std::size_t position;
  double& result;
  ExpressionError& error;

  bool fail(const MessageTemplate& message, MessageArguments args, FailureKind kind) {
    error = failures::make(message, std::move(args), kind, position, name);
    return false;
  }
  bool domain(const MessageTemplate& message) {
    return fail(message, {{"name", name}}, FailureKind::domain);
  }
  // Refuses infinities and NaN, leaving `result` untouched; exp(1000) overflows to infinity and
  // ends here.
  bool finite(double value) {
    if (!std::isfinite(value)) {
      error = failures::make(failures::not_finite, {{"operation", name}}, FailureKind::notFinite,
                             position);
      return false;
    }
    result = value;
    return true;
  }
  // For values that are one of the arguments or a fixed constant, where the computation itself
  // cannot overflow.
  bool unchecked(double value) {
    result = value;
    return true;
  }
};

// NaN fails both comparisons, so it counts as outside the interval.
bool in_unit_interval(double x) { return x >= -1.0 && x <= 1.0; }

}  // namespace

namespace functions {

std::optional<std::size_t> find(std::string_view name) {
  const auto row = std::lower_bound(function_table.begin(), function_table.end(), name,
                                    [](const FunctionSpec& function, std::string_view key) {
                                      return function.name < key;
                                    });
  // `lower_bound` stops at the first row not less than the name, which may be a different one:
  // "atan1" lands on "atan2". The equality test turns that into nothing found.
  if (row == function_table.end() || row->name != name) return std::nullopt;
  return static_cast<std::size_t>(row - function_table.begin());
}

bool apply(std::size_t row, std::span<const double> arguments, std::size_t position,
           double& result, ExpressionError& error) {
  Call call{function_table[row].name, position, result, error};
  // Absent arguments read as 0.0, so `x` and `y` can be set up before the switch whatever the
  // function's arity.
  const double x = arguments.empty() ? 0.0 : arguments[0];
  const double y = arguments.size() > 1 ? arguments[1] : 0.0;
  switch (static_cast<Function>(row)) {
    case Function::abs: return call.finite(std::fabs(x));
    case Function::acos:
      if (!in_unit_interval(x)) return call.domain(failures::domain_unit_interval);
      return call.finite(std::acos(x) * kDegreesPerRadian);
    case Function::asin:
      if (!in_unit_interval(x)) return call.domain(failures::domain_unit_interval);
      return call.finite(std::asin(x) * kDegreesPerRadian);
    case Function::atan: return call.finite(std::atan(x) * kDegreesPerRadian);
    case Function::atan2:
      // x is the ordinate and y the abscissa: the direction of the point (y, x).
      if (x == 0.0 && y == 0.0) return call.domain(failures::domain_atan2);
      return call.finite(std::atan2(x, y) * kDegreesPerRadian);
    case Function::ceil: return call.finite(std::ceil(x));
    case Function::cos: return call.finite(std::cos(x / kDegreesPerRadian));
    case Function::exp: return call.finite(std::exp(x));
    case Function::floor: return call.finite(std::floor(x));
    case Function::hypot: return call.finite(std::hypot(x, y));
    case Function::log:
      // Written as a negation so that NaN is refused along with zero and negative numbers.
      if (!(x > 0.0)) return call.domain(failures::domain_positive);
      return call.finite(std::log(x));
    case Function::log10:
      if (!(x > 0.0)) return call.domain(failures::domain_positive);
      return call.finite(std::log10(x));
    case Function::max: {
      double largest = x;
      // Starting from `x` and comparing strictly makes the repeated visit to the first argument
      // harmless; max(2, 5, 3) goes 2, 5, 5.
      for (const double value : arguments) largest = value > largest ? value : largest;
      return call.unchecked(largest);
    }
    case Function::min: {
      double smallest = x;
      for (const double value : arguments) smallest = value < smallest ? value : smallest;
      return call.unchecked(smallest);
    }
    case Function::mod:
      if (y == 0.0) return call.fail(failures::mod_by_zero, {}, FailureKind::notFinite);
      // `fmod` keeps the sign of the dividend: mod(-7, 3) is -1, not 2.
      return call.finite(std::fmod(x, y));
    case Function::pow: {
      const double power = std::pow(x, y);
      // With finite arguments NaN means a negative base under a fractional exponent, such as
      // pow(-8, 0.5). An infinite power, such as pow(0, -1), is not NaN and is refused by `finite`
      // instead.
      if (std::isnan(power)) {
        return call.fail(failures::fractional_power, {}, FailureKind::domain);
      }
      return call.finite(power);
    }
    // Halves go away from zero: 2.5 becomes 3 and -2.5 becomes -3.
    case Function::round: return call.finite(std::round(x));
    case Function::sign: return call.unchecked(x > 0.0 ? 1.0 : (x < 0.0 ? -1.0 : 0.0));
    case Function::sin: return call.finite(std::sin(x / kDegreesPerRadian));
    case Function::sqrt:
      if (x < 0.0) return call.domain(failures::domain_sqrt);
      return call.finite(std::sqrt(x));
    case Function::tan: return call.finite(std::tan(x / kDegreesPerRadian));
    case Function::count: break;
  }
  return call.fail(failures::not_implemented, {{"name", call.name}}, FailureKind::unknownFunction);
}

}  // namespace functions

const std::vector<std::string>& function_names() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> list;
    list.reserve(function_table.size());
    for (const FunctionSpec& function : function_table) list.emplace_back(function.name);
    return list;
  }();
  return names;
}

bool is_reserved_name(std::string_view name) {
  return name == "pi" || functions::find(name).has_value();
}

bool is_referenceable_name(std::string_view name) {
  // The empty test also guards the read of `name[0]` below.
  if (name.empty() || name.size() > 64) return false;
  if (!is_letter(name[0]) && name[0] != '_') return false;
  for (const char c : name) {
    if (!is_letter(c) && !is_digit(c) && c != '_') return false;
  }
  // The comparison is case-sensitive, so "pi" and "sin" are refused while "PI" and "Sin" remain
  // usable.
  return !is_reserved_name(name);
}

}  // namespace kelvo::expr
