#pragma once
// The words a dimension is printed with: its number with prefix ("R", "⌀"), suffix ("°"),
// second-unit bracket and tolerance, and the deviations an ISO 286 class means at the measured
// size. The view geometry answers them and the sheet plotter draws them from the one record, so
// the printed label and the answered label are always the same text. Everything here is a pure
// function of its arguments and never refuses: a missing number prints as "?".
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kelvo/geometry.hpp"

namespace kelvo::drawing {

// One dimension as the label writer and the plotter read it: the view geometry fills it from the
// record and what it measured; the sheet composer fills the same record from a view's reply.
struct DimensionLabel {
  std::string kind;  // "aligned" ... "ordinate_y"; any other text prints like aligned
  double x = 0.0;    // the label point, view millimetres
  double y = 0.0;
  std::vector<Vec2> points;  // view millimetres, by kind (see the view geometry's rows)
  std::optional<double> value;  // millimetres, or degrees on an angle; signed on an ordinate
  bool dangling = false;
  // A diameter whose circle the view sees on edge, as a turned part's side view sees its steps: it
  // is measured across the part's side, between extension lines, as a length is.
  bool edge_on = false;
  std::string tolerance_type = "none";
  double upper = 0.0;  // millimetres (degrees on an angle); a symmetric amount here, its negative below
  double lower = 0.0;
  std::string designation;  // the ISO 286 class of a fit
  std::optional<std::int32_t> precision;
  std::string units = "mm";  // the document's length unit; "cm", "m", "in" and "ft" are told apart
  bool dual_units = false;

  bool operator==(const DimensionLabel&) const = default;
};

struct DimensionText {
  std::string text;  // the main label
  bool stacked = false;
  std::string upper;  // the two stacked lines, empty unless stacked
  std::string lower;
  bool reduced = false;  // stacked lines in the small style: deviations and fits, not limits
};

// Both deviations (millimetres), or neither and the reason.
struct FitDeviations {
  std::optional<double> upper;
  std::optional<double> lower;
  std::string reason;
};

struct DimensionUnits {
  double factor = 1.0;  // millimetres per printed unit
  bool dual = false;
  double dual_factor = 25.4;  // millimetres per unit of the other system
  std::string unit = "mm";
};

DimensionUnits dimension_units(const DimensionLabel& dimension);
DimensionText dimension_label_text(const DimensionLabel& dimension);
// Nothing unless the tolerance is a fit.
FitDeviations dimension_fit_deviations(const DimensionLabel& dimension);

// Number texts: a point as separator, no grouping, never "-0".
std::string fixed_text(double x, int decimals);
std::string signed_text(double x, int decimals);   // "+0.10", "-0.05"; what rounds to nothing is "0"
std::string trimmed_text(double x, int decimals);  // trailing zeros and a bare point dropped
std::string dual_text(const DimensionUnits& units, double millimetres, int decimals, bool trimming);
std::string dual_signed_text(const DimensionUnits& units, double millimetres, int decimals);
int decimals_needed(double x);  // 0 to 6
int dual_decimals(std::string_view unit, int decimals);
// The decimals a tolerance prints to: the precision, or as many as write the two deviations
// (already in the printed unit) exactly.
int deviation_decimals(std::optional<std::int32_t> precision, double upper, double lower);

}  // namespace kelvo::drawing
