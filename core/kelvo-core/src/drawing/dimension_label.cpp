/*
 * Turns a dimension's stored value and tolerance into the strings drawn for it.
 * dimension_label_text converts lengths from millimetres to the display unit, settles the
 * decimals, then builds either one line of text or a base with stacked upper and lower lines. The
 * bracketed dual value is worked out from the millimetres again, not from the rounded primary
 * text. A dimension that is dangling or has no finite value gets a question mark in place of its
 * number.
 */
#include "drawing/dimension_label.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "catalog/iso286_fits.hpp"
#include "plot/svg_writer.hpp"

namespace kelvo::drawing {
namespace dimension_label_detail {

constexpr const char* no_number = "The dimension states no number for the class to be read at.";

// Gives millimetres per unit. Text that matches no case, "mm" included, gives 1.0 and so is
// handled as millimetres.
double unit_factor(std::string_view unit) {
  if (unit == "cm") return 10.0;
  if (unit == "in") return 25.4;
  if (unit == "ft") return 12.0 * 25.4;
  if (unit == "m") return 1000.0;
  return 1.0;
}

bool imperial(std::string_view unit) { return unit == "in" || unit == "ft"; }

bool states_number(const DimensionLabel& dimension) {
  return !dimension.dangling && dimension.value && std::isfinite(*dimension.value);
}

// Halves away from zero, as std::round does.
double rounded_to_hundredths(double x) { return std::round(100.0 * x) / 100.0; }

}  // namespace dimension_label_detail

using namespace dimension_label_detail;

DimensionUnits dimension_units(const DimensionLabel& dimension) {
  DimensionUnits units;
  // Angles are not lengths, so the unit factor, dual flag and unit name keep their defaults.
  if (dimension.kind == "angular") {
    units.dual_factor = 1.0;
    return units;
  }
  units.factor = unit_factor(dimension.units);
  units.dual = dimension.dual_units;
  // The dual value belongs to the other system: inch and foot dimensions show millimetres, the
  // rest show inches, so 50.8 mm becomes 2.
  units.dual_factor = imperial(dimension.units) ? 1.0 : 25.4;
  units.unit = dimension.units;
  return units;
}

std::string fixed_text(double x, int decimals) {
  const int d = std::clamp(decimals, 0, 6);
  const double scale = std::pow(10.0, d);
  double v = std::round(x * scale) / scale;
  // Never "nan" or "inf" on a drawing; a negative zero prints as zero.
  if (!std::isfinite(v)) return "0";
  if (v == 0.0) v = 0.0;
  // The largest double has 309 digits before the point; a sign, the point and six decimals still
  // fit, so to_chars cannot run out of room.
  char buffer[400];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, d).ptr;
  return std::string(buffer, end);
}

// A value that rounds to zero loses its sign: 0.004 at two decimals gives "0", while 0.05 gives
// "+0.05".
std::string signed_text(double x, int decimals) {
  const int d = std::clamp(decimals, 0, 6);
  if (std::round(std::pow(10.0, d) * std::abs(x)) == 0.0) return "0";
  const std::string t = fixed_text(std::abs(x), d);
  return (x < 0 ? "-" : "+") + t;
}

std::string trimmed_text(double x, int decimals) {
  std::string text = fixed_text(x, decimals);
  // Zeros are stripped only when there is a point, so "12.50" becomes "12.5" and "3.00" becomes
  // "3", but "100" stays whole.
  if (text.find('.') != std::string::npos) {
    while (!text.empty() && text.back() == '0') text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
  }
  if (text.empty() || text == "-") return "0";
  return text;
}

// Counts how often x must be multiplied by ten to become whole, up to six: 0.125 passes through
// 1.25 and 12.5 to 125 and gives 3. The tolerance absorbs binary rounding noise.
int decimals_needed(double x) {
  if (!std::isfinite(x)) return 0;
  for (int i = 0; i < 6; ++i) {
    if (std::abs(x - std::round(x)) <= 1e-8) return i;
    x *= 10.0;
  }
  return 6;
}

// Keeps the dual value at least as fine as the primary one by adding or removing decimals for the
// ratio of the units. Two decimals in mm give ceil(2 + 1.405) = 4 in inches; three in inches give
// ceil(3 - 1.405) = 2 in mm. The 1e-9 stops noise from lifting an exact result.
int dual_decimals(std::string_view unit, int decimals) {
  const std::string_view other = imperial(unit) ? "mm" : "in";
  const double count = std::ceil(decimals - std::log10(unit_factor(unit) / unit_factor(other)) - 1e-9);
  if (std::isnan(count)) return 0;
  return static_cast<int>(std::clamp(count, 0.0, 6.0));
}

std::string dual_text(const DimensionUnits& units, double millimetres, int decimals, bool trimming) {
  if (!units.dual) return "";
  const double other = millimetres / units.dual_factor;
  const int d = dual_decimals(units.unit, decimals);
  return " [" + (trimming ? trimmed_text(other, d) : fixed_text(other, d)) + "]";
}

std::string dual_signed_text(const DimensionUnits& units, double millimetres, int decimals) {
  if (!units.dual) return "";
  return " [" + signed_text(millimetres / units.dual_factor, dual_decimals(units.unit, decimals)) + "]";
}

// Both deviations share one count, the largest of the stated precision and what either needs, so a
// coarse precision does not round a tolerance away.
int deviation_decimals(std::optional<std::int32_t> precision, double upper, double lower) {
  const int z = precision ? std::max<std::int32_t>(*precision, 0) : 0;
  return std::max({z, decimals_needed(upper), decimals_needed(lower)});
}

// The result carries deviations, a reason, or neither when the tolerance is not a fit. Deviations
// are in millimetres, so callers must divide by the unit factor.
FitDeviations dimension_fit_deviations(const DimensionLabel& dimension) {
  FitDeviations fit;
  if (dimension.tolerance_type != "fit") return fit;
  if (!states_number(dimension)) {
    fit.reason = no_number;
    return fit;
  }
  const catalog::FitLookup lookup = catalog::lookup_fit(dimension.designation, *dimension.value);
  if (lookup.deviations) {
    fit.upper = lookup.deviations->upper;
    fit.lower = lookup.deviations->lower;
  } else if (lookup.refusal) {
    fit.reason = lookup.refusal->message;
  }
  return fit;
}

DimensionText dimension_label_text(const DimensionLabel& dimension) {
  const std::string prefix = dimension.kind == "radial" ? "R" : dimension.kind == "diameter" ? "\u2300" : "";
  const std::string suffix = dimension.kind == "angular" ? "\u00b0" : "";
  DimensionText label;
  if (!states_number(dimension)) {
    label.text = prefix + "?" + suffix;
    return label;
  }
  const DimensionUnits units = dimension_units(dimension);
  const double value = *dimension.value;
  const double r = value / units.factor;
  const double u = dimension.upper / units.factor;
  const double l = dimension.lower / units.factor;
  const bool trimming = !dimension.precision;
  // Without a stated precision the count is 2, and it then serves the dual text; the main number
  // is rounded to hundredths separately.
  const int p = dimension.precision ? std::max<std::int32_t>(*dimension.precision, 0) : 2;
  const std::string number = dimension.precision ? fixed_text(r, p) : plot::svg_number(rounded_to_hundredths(r));
  const std::string base = prefix + number + dual_text(units, value, p, trimming) + suffix;
  const int w = deviation_decimals(dimension.precision, u, l);
  const std::string& type = dimension.tolerance_type;

  if (type == "symmetric") {
    label.text = base + " \u00b1" + fixed_text(std::abs(u), w) + dual_text(units, std::abs(dimension.upper), w, false) +
                 suffix;
  } else if (type == "deviation") {
    label.text = base;
    label.stacked = label.reduced = true;
    label.upper = signed_text(u, w) + dual_signed_text(units, dimension.upper, w) + suffix;
    label.lower = signed_text(l, w) + dual_signed_text(units, dimension.lower, w) + suffix;
  } else if (type == "fit") {
    label.text = base + " " + dimension.designation;
    const FitDeviations fit = dimension_fit_deviations(dimension);
    // If the fit gives no deviations, the label still shows the value with its designation, just
    // without stacked lines.
    if (fit.upper && fit.lower) {
      const double up = *fit.upper / units.factor;
      const double low = *fit.lower / units.factor;
      const int wf = deviation_decimals(dimension.precision, up, low);
      label.stacked = label.reduced = true;
      label.upper = signed_text(up, wf) + dual_signed_text(units, *fit.upper, wf) + suffix;
      label.lower = signed_text(low, wf) + dual_signed_text(units, *fit.lower, wf) + suffix;
    }
  } else if (type == "limits") {
    // Without a precision the nominal's own decimals count too. For 25.4 with +0.1 and -0.05 the
    // count is 2, giving 25.50 over 25.35. The limits replace the nominal, so the text holds just
    // the prefix.
    const int wl = std::max(w, dimension.precision ? 0 : decimals_needed(rounded_to_hundredths(r)));
    label.text = prefix;
    label.stacked = true;
    label.upper = fixed_text(r + u, wl) + dual_text(units, value + dimension.upper, wl, false) + suffix;
    label.lower = fixed_text(r + l, wl) + dual_text(units, value + dimension.lower, wl, false) + suffix;
  } else {
    label.text = base;
  }
  return label;
}

}  // namespace kelvo::drawing
