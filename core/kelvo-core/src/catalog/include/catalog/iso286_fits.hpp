#pragma once
// The ISO 286 limits-and-fits vocabulary: what a tolerance class such as H7 or g6 means at a nominal
// size. Nothing here is ever copied into a document: a dimension or a fit stores the class text
// and asks again on every read. The tables are built once, on first use from any thread, and are
// read-only afterwards; every function is free of side effects.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kelvo/message_record.hpp"

namespace kelvo::catalog {

inline constexpr std::string_view kFitStandard = "ISO 286-1:2010";
inline constexpr std::size_t kFitSizeSteps = 13;
// Sizes run over 0 up to and including this, in millimetres.
inline constexpr double kFitLargestSize = 500.0;

// The upper bounds of the size steps the standard tolerances are tabulated on; a size belongs to
// the first step whose bound is not below it.
const std::array<double, kFitSizeSteps>& fit_size_steps();

struct ToleranceGradeRow {
  std::string_view grade;  // "01", "0", "1" ... "18"
  std::array<double, kFitSizeSteps> micrometres;
};

// What a fundamental-deviation row tabulates: the shaft's upper deviation (a to h), its lower
// deviation (k to z), or nothing (js, which is symmetric about the nominal).
enum class DeviationKind : std::uint8_t { es, ei, symmetric };

struct DeviationStep {
  double up_to = 0.0;        // mm: the step serves sizes up to and including this
  double micrometres = 0.0;  // the deviation there
};

struct DeviationRow {
  std::string_view letters;  // lower case: "a", "cd", "js"
  DeviationKind kind = DeviationKind::es;
  double stated_over = 0.0;  // mm: the class is stated only for sizes over this
  // The grades the value applies at (k: 4 to 7); empty on every other row.
  std::string_view grade_from;
  std::string_view grade_to;
  std::span<const DeviationStep> steps;  // ascending
};

// A hole class whose upper deviation the standard states apart from its rule at some sizes.
struct DeviationSpecialCase {
  std::string_view designation;
  double over = 0.0;   // mm, exclusive
  double up_to = 0.0;  // mm, inclusive
  double upper_micrometres = 0.0;
};

// The twenty grades 01, 0, 1 to 18 in that order; a grade's index is its place here.
const std::array<ToleranceGradeRow, 20>& standard_tolerance_table();
// The 24 shaft rows a, b, c, cd, d, e, ef, f, fg, g, h, js, k, m, n, p, r, s, t, u, v, x, y, z.
const std::vector<DeviationRow>& fundamental_deviation_table();
const std::vector<DeviationSpecialCase>& deviation_special_cases();
// By exact text; -1 for a grade the table does not hold ("07", "00", "19").
int tolerance_grade_index(std::string_view grade);
// The deviation table's letters in table order, separated by ", ".
std::string stated_shaft_letters();

// A refusal ready for a reply, carrying its ids, templates and arguments; its caller picks the code.
using FitRefusal = IdentifiedSentences;

struct FitClass {
  std::string letters;  // as written
  std::string grade;    // as written
  int grade_index = -1;
  bool hole = false;   // the letters hold no lower-case letter
  bool shaft = false;  // nor upper-case
  const DeviationRow* row = nullptr;
  std::optional<FitRefusal> refusal;  // set when the text is no class the table states
};

struct FitDeviations {
  std::string designation;  // as sent
  std::string letters;
  std::string grade;
  bool hole = false;
  double size = 0.0;   // mm
  double upper = 0.0;  // mm, signed; a zero is positive zero
  double lower = 0.0;
  double it = 0.0;  // the tolerance width at that size, upper minus lower
};

// Exactly one of the two.
struct FitLookup {
  std::optional<FitDeviations> deviations;
  std::optional<FitRefusal> refusal;
};

FitClass parse_fit_designation(std::string_view designation);
// The class's deviations at a nominal size in millimetres, or why the table states none there.
FitLookup lookup_fit(std::string_view designation, double size);
// Parses the class only, with no size: its refusal, or nothing when the table states the class.
std::optional<FitRefusal> check_fit_designation(std::string_view designation);

}  // namespace kelvo::catalog
