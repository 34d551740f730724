// The words a dimension prints: its number, prefix, suffix, second-unit bracket and tolerance, and
// the deviations of a class at the measured size, as pure functions of the label record.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "drawing/dimension_label.hpp"

namespace kelvo::drawing {
namespace {

// Fields not passed keep the record's defaults, and the rows rely on that for millimetres, no set
// precision and no dual units. The upper and lower values are signed deviations from the value,
// not limits: 0.1 and -0.05 around 40 mean 40.1 and 39.95.
DimensionLabel label(const char* kind, std::optional<double> value, const char* type = "none", double upper = 0,
                     double lower = 0) {
  DimensionLabel d;
  d.kind = kind;
  d.value = value;
  d.tolerance_type = type;
  d.upper = upper;
  d.lower = lower;
  return d;
}

// The defaults describe a label without a stack, so a row that gives only the text also asserts
// that nothing is stacked or reduced.
struct Printed {
  std::string text;
  std::string upper = "";
  std::string lower = "";
  bool reduced = false;
};

void expect_printed(const DimensionLabel& d, const Printed& want, const char* what) {
  const DimensionText got = dimension_label_text(d);
  EXPECT_EQ(got.text, want.text) << what;
  // Whether a stack is expected follows from the upper text, so a stacked row has to give one.
  EXPECT_EQ(got.stacked, !want.upper.empty()) << what;
  EXPECT_EQ(got.upper, want.upper) << what;
  EXPECT_EQ(got.lower, want.lower) << what;
  EXPECT_EQ(got.reduced, want.reduced) << what;
}

// Two deviations share the decimals of the one that needs more: 0.1 beside -0.05 prints +0.10,
// while 0.1 beside 0 stays +0.1, and zero is a bare 0. The half in 0.125 is exact in binary, a
// true tie, which rounding to even would print as 0.12.
TEST(DimensionLabelText, NumbersTolerancesAndUnitsPrintAsAShopReadsThem) {
  struct Row {
    const char* what;
    DimensionLabel dimension;
    Printed printed;
  };
  // Takes the label by value and hands back the changed copy, so a row can set an extra field
  // inside the initializer list.
  auto with = [](DimensionLabel d, auto change) {
    change(d);
    return d;
  };
  // The brackets convert by 25.4, so 0.1 mm gives 0.0039 in and -0.05 mm gives -0.0020 in, at two
  // decimals more than the millimetres. Limits on a diameter leave just the sign in the text,
  // because both sizes move to the stack.
  const std::vector<Row> rows{
      {"two decimals at most", label("aligned", 12.346), {"12.35"}},
      {"a half rounds away from zero", label("aligned", 0.125), {"0.13"}},
      {"a whole number", label("aligned", 40), {"40"}},
      {"a large whole number takes the shortest form", label("aligned", 100000), {"1e+05"}},
      {"precision 2", with(label("aligned", 40), [](auto& d) { d.precision = 2; }), {"40.00"}},
      {"precision 0", with(label("aligned", 39.6), [](auto& d) { d.precision = 0; }), {"40"}},
      {"a negative that rounds to nothing", label("ordinate_x", -0.001), {"0"}},
      {"deviation", label("aligned", 40, "deviation", 0.1, -0.05), {"40", "+0.10", "-0.05", true}},
      {"deviation at precision 3",
       with(label("aligned", 40, "deviation", 0.1, -0.05), [](auto& d) { d.precision = 3; }),
       {"40.000", "+0.100", "-0.050", true}},
      {"a zero deviation", label("aligned", 40, "deviation", 0.1, 0), {"40", "+0.1", "0", true}},
      {"limits", label("aligned", 40, "limits", 0.1, -0.05), {"", "40.10", "39.95", false}},
      {"limits on a diameter", label("diameter", 40, "limits", 0.1, -0.05), {"\u2300", "40.10", "39.95", false}},
      {"symmetric on a radius", label("radial", 12, "symmetric", 0.1, -0.1), {"R12 \u00b10.1"}},
      {"symmetric on an angle", label("angular", 45, "symmetric", 0.5, -0.5), {"45\u00b0 \u00b10.5\u00b0"}},
      {"a fit", with(label("aligned", 40, "fit"), [](auto& d) { d.designation = "H7"; }),
       {"40 H7", "+0.025", "0", true}},
      {"a fit on a hole", with(label("diameter", 10, "fit"), [](auto& d) { d.designation = "H7"; }),
       {"\u230010 H7", "+0.015", "0", true}},
      {"a fit the table does not state there",
       with(label("aligned", 600, "fit"), [](auto& d) { d.designation = "H7"; }), {"600 H7"}},
      {"dual units on millimetres", with(label("aligned", 25.4), [](auto& d) { d.dual_units = true; }),
       {"25.4 [1]"}},
      {"dual units on inches",
       with(label("aligned", 25.4), [](auto& d) { d.dual_units = true, d.units = "in"; }), {"1 [25.4]"}},
      {"dual units on a deviation",
       with(label("aligned", 25.4, "deviation", 0.1, -0.05), [](auto& d) { d.dual_units = true; }),
       {"25.4 [1]", "+0.10 [+0.0039]", "-0.05 [-0.0020]", true}},
      {"an angle never brackets", with(label("angular", 30), [](auto& d) { d.dual_units = true; }),
       {"30\u00b0"}},
      {"a dangling radius", with(label("radial", 12), [](auto& d) { d.dangling = true; }), {"R?"}},
      {"no number on an angle", label("angular", std::nullopt), {"?\u00b0"}},
      {"a number that is not finite", label("diameter", std::nan("")), {"\u2300?"}},
      {"centimetres", with(label("aligned", 125), [](auto& d) { d.units = "cm"; }), {"12.5"}},
  };
  for (const Row& row : rows) expect_printed(row.dimension, row.printed, row.what);
}

TEST(DimensionLabelText, AFitsDeviationsComeFromTheMeasuredSize) {
  DimensionLabel bore = label("diameter", 40, "fit");
  bore.designation = "H7";
  // The deviations are not stored on the label but looked up from the class and the current value,
  // so changing the value alone changes the result.
  const FitDeviations at40 = dimension_fit_deviations(bore);
  EXPECT_EQ(at40.upper, 0.025);
  EXPECT_EQ(at40.lower, 0.0);
  EXPECT_EQ(at40.reason, "");
  bore.value = 10;
  EXPECT_EQ(dimension_fit_deviations(bore).upper, 0.015) << "a bore that shrinks keeps its class";

  // The value is still 10 here: dangling outweighs a number that is present, and both deviations
  // come back empty with a reason.
  bore.dangling = true;
  const FitDeviations gone = dimension_fit_deviations(bore);
  EXPECT_FALSE(gone.upper);
  EXPECT_FALSE(gone.lower);
  EXPECT_EQ(gone.reason, "The dimension states no number for the class to be read at.");

  bore.dangling = false;
  // Above the sizes covered for the class. The lookup gives no deviation, and its reason mentions
  // the 500 limit.
  bore.value = 600;
  EXPECT_FALSE(dimension_fit_deviations(bore).upper);
  EXPECT_NE(dimension_fit_deviations(bore).reason.find("500"), std::string::npos) << dimension_fit_deviations(bore).reason;

  // An empty reason means there is nothing to explain, as for a label whose tolerance is no fit.
  EXPECT_EQ(dimension_fit_deviations(label("aligned", 40, "deviation", 0.1, -0.1)).reason, "") << "no fit, nothing";
}

TEST(DimensionLabelText, NumberTexts) {
  EXPECT_EQ(fixed_text(40, 2), "40.00");
  // A negative that rounds to zero loses its minus sign. The fixed form keeps its decimals, while
  // the signed form below falls back to a bare 0.
  EXPECT_EQ(fixed_text(-0.004, 2), "0.00");
  EXPECT_EQ(fixed_text(std::nan(""), 2), "0");
  EXPECT_EQ(signed_text(0.1, 2), "+0.10");
  EXPECT_EQ(signed_text(-0.004, 2), "0");
  EXPECT_EQ(trimmed_text(12.500, 3), "12.5");
  EXPECT_EQ(trimmed_text(-0.0001, 2), "0");
  EXPECT_EQ(decimals_needed(0.025), 3);
  // A third never ends in decimals, so the count stops at 6. NaN needs none.
  EXPECT_EQ(decimals_needed(1.0 / 3.0), 6);
  EXPECT_EQ(decimals_needed(std::nan("")), 0);
  // The decimals of the bracket follow the size of the other unit: inches beside millimetres need
  // more, millimetres beside inches or feet need fewer.
  EXPECT_EQ(dual_decimals("mm", 2), 4);
  EXPECT_EQ(dual_decimals("in", 2), 1);
  EXPECT_EQ(dual_decimals("ft", 2), 0);
  DimensionLabel feet = label("aligned", 304.8);
  feet.units = "ft";
  // EXPECT_EQ compares doubles exactly, and this literal is not the double written 304.8.
  // Computing the factor another way can differ in the last bit and fail here.
  EXPECT_EQ(dimension_units(feet).factor, 304.79999999999995);
  EXPECT_EQ(dimension_units(feet).dual_factor, 1.0);
  // Degrees are not scaled by a length unit.
  EXPECT_EQ(dimension_units(label("angular", 1)).factor, 1.0);
}

}  // namespace
}  // namespace kelvo::drawing
