// The limits-and-fits tables and their reading. The tables are typed in, so they are held to the
// standard's own regularities (a typo breaks one) and to one published value per deviation row; the
// hole rules are checked at the sizes and grades where each of them decides the answer.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "catalog/iso286_fits.hpp"
#include "kelvo/messages.hpp"

namespace kelvo::catalog {
namespace {

// Reads two typed-in tables, the grade widths and the letter deviations, directly and checks their
// shape, then runs lookup_fit on designations with a size in millimetres. A lookup gives either
// deviations or a refusal, and the last two tests check one outcome apiece. The tables hold
// micrometres while the lookups answer in millimetres, so an expected value of 0.021 matches a
// table entry of 21. The tests share no state and can run in any order, but a wrong table entry
// can also show up in the lookup tests.
TEST(Iso286Tables, StandardTolerancesRiseWithGradeAndSize) {
  const auto& table = standard_tolerance_table();
  for (std::size_t grade = 0; grade < table.size(); ++grade) {
    EXPECT_EQ(tolerance_grade_index(table[grade].grade), static_cast<int>(grade));
    for (std::size_t step = 0; step < kFitSizeSteps; ++step) {
      if (step > 0) EXPECT_GE(table[grade].micrometres[step], table[grade].micrometres[step - 1]) << "IT" << table[grade].grade;
      if (grade > 0) EXPECT_GT(table[grade].micrometres[step], table[grade - 1].micrometres[step]) << "IT" << table[grade].grade;
    }
  }
  // From grade 6 up, five grades further is ten times wider; the standard rounds one value away from it.
  for (int grade = tolerance_grade_index("6"); grade + 5 < static_cast<int>(table.size()); ++grade) {
    // Pairs a row with the one five places on, and the loop bound keeps that second row inside the
    // table. For grade 7 at step 0 the fine value is 10, so the coarse one must be 100.
    for (std::size_t step = 0; step < kFitSizeSteps; ++step) {
      const double coarse = table[static_cast<std::size_t>(grade + 5)].micrometres[step];
      const double fine = table[static_cast<std::size_t>(grade)].micrometres[step];
      // The exception is pinned to one cell, so a second departure from the rule still fails.
      // Grade 6 is 8 micrometres wide there (ef6 at 5 mm spans 0.008), and the plain rule would
      // ask for 80 instead of 75.
      const bool rounded = table[static_cast<std::size_t>(grade)].grade == "6" && step == 1;
      if (rounded) {
        EXPECT_EQ(coarse, 75.0);
      } else {
        EXPECT_EQ(coarse, 10.0 * fine) << "IT" << table[static_cast<std::size_t>(grade)].grade << " step " << step;
      }
    }
  }
  // The ratios above would still hold if a row and its partner were wrong by the same factor, so
  // one row is also compared value by value.
  EXPECT_EQ(table[tolerance_grade_index("7")].micrometres,
            (std::array<double, kFitSizeSteps>{10, 12, 15, 18, 21, 25, 30, 35, 40, 46, 52, 57, 63}));
  // The grade text must match exactly: a leading zero, a trailing space or an empty text gives -1,
  // which callers have to test before using the result as an index.
  for (const char* absent : {"07", "00", "19", "", "7 "}) EXPECT_EQ(tolerance_grade_index(absent), -1) << absent;
}

// Checks the rows one by one first, then across letters at one size after another. The second part
// relies on the first, because it takes a row's first step that reaches the size, which is right
// only if the bounds rise.
TEST(Iso286Tables, DeviationRowsAreOrderedAndEndWhereStated) {
  const auto& rows = fundamental_deviation_table();
  ASSERT_EQ(rows.size(), 24u);
  EXPECT_EQ(stated_shaft_letters(), "a, b, c, cd, d, e, ef, f, fg, g, h, js, k, m, n, p, r, s, t, u, v, x, y, z");
  for (const DeviationRow& row : rows) {
    SCOPED_TRACE(std::string(row.letters));
    // A symmetric row has no deviation of its own to list, since its limits are half the tolerance
    // either side of zero: js7 at 25 mm is 21 wide and so lies at plus and minus 10.5.
    if (row.kind == DeviationKind::symmetric) {
      EXPECT_TRUE(row.steps.empty());
      continue;
    }
    // This has to stop the test, because back() on an empty list is undefined.
    ASSERT_FALSE(row.steps.empty());
    const bool short_row = row.letters == "cd" || row.letters == "ef" || row.letters == "fg";
    EXPECT_EQ(row.steps.back().up_to, short_row ? 10.0 : 500.0);
    for (std::size_t i = 1; i < row.steps.size(); ++i) {
      EXPECT_GT(row.steps[i].up_to, row.steps[i - 1].up_to);
      // A deviation grows away from the nominal with size; neighbours that share a value are one step.
      EXPECT_GE(std::abs(row.steps[i].micrometres), std::abs(row.steps[i - 1].micrometres)) << row.steps[i].up_to;
      EXPECT_NE(row.steps[i].micrometres, row.steps[i - 1].micrometres) << row.steps[i].up_to;
    }
  }
  // At every size, each letter lies further along the alphabet than the one before it.
  for (double size = 0.5; size <= 500.0; size += 0.5) {
    double previous = -std::numeric_limits<double>::infinity();
    DeviationKind kind = DeviationKind::es;
    for (const DeviationRow& row : rows) {
      // The lower bound is exclusive and the upper one inclusive. A row that ends at 10 takes part
      // at 10 and drops out at 10.5, and its neighbours are then compared with each other
      // directly.
      if (row.kind == DeviationKind::symmetric || size <= row.stated_over || size > row.steps.back().up_to) continue;
      // The letters up to h state the upper limit of the zone and those from k on the lower one,
      // so values are compared only within a kind. At 25 mm the run is f -20, g -7, h 0, then
      // afresh k 2, m 8, n 15, p 22.
      if (row.kind != kind) previous = -std::numeric_limits<double>::infinity();
      kind = row.kind;
      double value = 0.0;
      for (const DeviationStep& step : row.steps) {
        // The first bound at or above the size wins, so a size equal to a bound belongs to the
        // step that ends there.
        if (step.up_to >= size) {
          value = step.micrometres;
          break;
        }
      }
      EXPECT_GT(value, previous) << row.letters << " at " << size;
      previous = value;
    }
  }
}

// Size and both limits are in millimetres; upper and lower are signed distances from the nominal
// size.
struct Stated {
  const char* designation;
  double size;
  double upper;
  double lower;
};

// One published value per deviation row, and the hole rules where each one decides: the rule's
// delta, its limit grades, its small sizes, N above grade 8, k's grade range and the M6 case.
TEST(Iso286Fits, DeviationsAtSizes) {
  // K7 at 25 mm shows the delta rule. Grade 7 is 21 wide and grade 6 is 13, so delta is 8; k's 2
  // changes sign and gains 8, giving an upper limit of 6 and a lower one of 6 - 21 = -15. P7
  // follows the same way: -22 + 8 = -14. F8 needs no delta: it mirrors f's -20 to a lower limit of
  // 20 and adds its width of 33.
  const Stated cases[] = {
      {"a11", 110, -0.410, -0.630},  {"b11", 60, -0.190, -0.380},  {"c11", 35, -0.120, -0.280},
      {"cd7", 8, -0.056, -0.071},    {"d9", 25, -0.065, -0.117},   {"e8", 25, -0.040, -0.073},
      {"ef6", 5, -0.014, -0.022},    {"f7", 25, -0.020, -0.041},   {"fg6", 8, -0.008, -0.017},
      {"g6", 25, -0.007, -0.020},    {"h7", 25, 0.0, -0.021},      {"js7", 25, 0.0105, -0.0105},
      {"k6", 25, 0.015, 0.002},      {"m6", 25, 0.021, 0.008},     {"n6", 25, 0.028, 0.015},
      {"p6", 25, 0.035, 0.022},      {"r6", 25, 0.041, 0.028},     {"s6", 25, 0.048, 0.035},
      {"t6", 25, 0.054, 0.041},      {"u6", 25, 0.061, 0.048},     {"v6", 16, 0.050, 0.039},
      {"x6", 20, 0.067, 0.054},      {"y6", 20, 0.076, 0.063},     {"z6", 25, 0.101, 0.088},
      {"H7", 25, 0.021, 0.0},        {"K7", 25, 0.006, -0.015},    {"P7", 25, -0.014, -0.035},
      {"JS7", 25, 0.0105, -0.0105},  {"k9", 25, 0.052, 0.0},
      {"M6", 300, -0.009, -0.041},   {"M6", 250, -0.008, -0.037},  {"N9", 8, 0.0, -0.036},
      {"N9", 2, -0.004, -0.029},     {"P7", 3, -0.006, -0.016},    {"F8", 25, 0.053, 0.020},
      {"H7", 500, 0.063, 0.0},       {"S7", 100, -0.058, -0.093},
  };
  for (const Stated& stated : cases) {
    SCOPED_TRACE(::testing::Message() << stated.designation << " at " << stated.size);
    const FitLookup lookup = lookup_fit(stated.designation, stated.size);
    // Stops here on a refusal, since the lines below dereference the deviations, and prints the
    // refusal's message as the cause.
    ASSERT_TRUE(lookup.deviations) << (lookup.refusal ? lookup.refusal->message : "");
    EXPECT_NEAR(lookup.deviations->upper, stated.upper, 1e-12);
    EXPECT_NEAR(lookup.deviations->lower, stated.lower, 1e-12);
    EXPECT_NEAR(lookup.deviations->it, stated.upper - stated.lower, 1e-12);
    // A zero deviation is positive zero, never the negative zero a subtraction leaves.
    if (stated.upper == 0.0) EXPECT_FALSE(std::signbit(lookup.deviations->upper));
    // The near comparison cannot see this, because -0.0 equals 0.0; the sign bit is what tells
    // them apart.
    if (stated.lower == 0.0) EXPECT_FALSE(std::signbit(lookup.deviations->lower));
  }
  const FitDeviations g6 = *lookup_fit("g6", 25).deviations;
  // These compare exactly, unlike the loop above: the results must be the very doubles the
  // literals give. Subtracting two limits in millimetres could miss 0.013 in the last bit.
  EXPECT_EQ(g6.upper, -0.007);
  EXPECT_EQ(g6.lower, -0.02);
  EXPECT_EQ(g6.it, 0.013);
  EXPECT_FALSE(g6.hole);
  EXPECT_EQ(g6.letters, "g");
  EXPECT_EQ(g6.grade, "6");
  EXPECT_TRUE(lookup_fit("JS7", 25).deviations->hole);
}

struct Refused {
  std::string designation;
  double size;
  const char* message_id;
  json args;  // null: not compared
};

TEST(Iso286Fits, Refusals) {
  const std::string shafts = "a, b, c, cd, d, e, ef, f, fg, g, h, js, k, m, n, p, r, s, t, u, v, x, y, z";
  const json out_of_range = {{"limit", "500"}, {"standard", "ISO 286-1:2010"}};
  // Some rows fix which refusal wins when two apply: K9 and Hg7 at 600 mm are refused for the
  // designation, not the size. T7 at 20 mm reports the letter in the case it was typed and the
  // bound, 24, that the size has to exceed. The literal before "7" is split because 7 is a hex
  // digit and would otherwise join the escape.
  const Refused cases[] = {
      {"K9", 25, "fits.k_through_grade_eight", {{"standard", "ISO 286-1:2010"}}},
      {"K9", 600, "fits.k_through_grade_eight", nullptr},
      {"H7", 500.0001, "fits.size_out_of_range", out_of_range},
      {"H7", 0, "fits.size_out_of_range", out_of_range},
      {"H7", -1, "fits.size_out_of_range", out_of_range},
      {"H7", std::numeric_limits<double>::quiet_NaN(), "fits.size_out_of_range", out_of_range},
      {"H7", std::numeric_limits<double>::infinity(), "fits.size_out_of_range", out_of_range},
      {"a11", 1, "fits.below_first_size", {{"letters", "a"}, {"size", "1"}, {"standard", "ISO 286-1:2010"}}},
      {"T7", 20, "fits.below_first_size", {{"letters", "T"}, {"size", "24"}, {"standard", "ISO 286-1:2010"}}},
      {"cd9", 12, "fits.above_last_size", {{"letters", "cd"}, {"size", "10"}, {"standard", "ISO 286-1:2010"}}},
      {"H07", 25, "fits.no_such_grade", {{"designation", "H07"}}},
      {"h19", 25, "fits.no_such_grade", {{"designation", "h19"}}},
      {"Hg7", 600, "fits.mixed_case", {{"designation", "Hg7"}}},
      {"j6", 25, "fits.letter_not_stated", {{"designation", "j6"}, {"shafts", shafts}}},
      {"J7", 25, "fits.letter_not_stated", nullptr},
      {"ZA7", 25, "fits.letter_not_stated", nullptr},
      {"H", 25, "fits.not_a_class", {{"designation", "H"}}},
      {"7", 25, "fits.not_a_class", nullptr},
      {"H7 ", 25, "fits.not_a_class", nullptr},
      {"HHH7", 25, "fits.not_a_class", nullptr},
      {"", 25, "fits.not_a_class", nullptr},
      {"H123", 25, "fits.not_a_class", nullptr},
      {"\xc3\x89" "7", 25, "fits.not_a_class", nullptr},
      {"H\xff", 25, "fits.not_a_class", nullptr},
      {"P2", 25, "fits.derived_from_grade_three", {{"letters", "P"}, {"standard", "ISO 286-1:2010"}}},
  };
  for (const Refused& refused : cases) {
    SCOPED_TRACE(::testing::Message() << refused.designation << " at " << refused.size);
    const FitLookup lookup = lookup_fit(refused.designation, refused.size);
    ASSERT_TRUE(lookup.refusal);
    EXPECT_FALSE(lookup.deviations);
    EXPECT_EQ(lookup.refusal->message_id, refused.message_id);
    EXPECT_EQ(lookup.refusal->hint_id, std::string(refused.message_id) + ".hint");
    if (!refused.args.is_null()) EXPECT_EQ(message_arguments_json(lookup.refusal->message_args), refused.args);
    // The designation check knows no size, so it must refuse exactly the cases whose fault is in
    // the designation. The test tells them apart by the word "size" in the message id, so a new id
    // has to keep to that naming.
    EXPECT_EQ(check_fit_designation(refused.designation).has_value(),
              std::string(refused.message_id).find("size") == std::string::npos);
  }
  // Compares the finished sentences once, as the loop above looks at ids and arguments.
  const FitRefusal size = *lookup_fit("H7", 600).refusal;
  EXPECT_EQ(size.message, "size must be a positive number of millimetres up to 500.");
  EXPECT_EQ(size.hint, "ISO 286-1:2010's tables here cover nominal sizes over 0 up to and including 500 mm.");
  EXPECT_EQ(lookup_fit("Hg7", 25).refusal->message, "\"Hg7\" mixes upper- and lower-case letters.");
  EXPECT_FALSE(check_fit_designation("H7"));
}

}  // namespace
}  // namespace kelvo::catalog
