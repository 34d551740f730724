// Reading a tolerance class and stating its deviations at a size. The hole classes are derived from
// the shaft rows by the standard's own rule rather than tabulated twice.
#include <algorithm>
#include <cmath>

#include "catalog/iso286_fits.hpp"

#include "kelvo/messages.hpp"

namespace kelvo::catalog {
namespace {

// Refuses a designation on its shape alone: no leading letters or more than two, or a tail that is
// empty, longer than two characters or not all digits. Whether the class exists is settled by the
// later refusals.
constexpr MessageTemplate not_a_class{"fits.not_a_class", "\"{designation}\" is not an ISO 286 tolerance class."};
constexpr MessageTemplate not_a_class_hint{
    "fits.not_a_class.hint",
    "A class is one or two letters and a grade: H7, g6, JS9, k5. Upper-case letters name a hole, lower-case a shaft; "
    "grades run 01, 0, 1 to 18."};
constexpr MessageTemplate mixed_case{"fits.mixed_case", "\"{designation}\" mixes upper- and lower-case letters."};
constexpr MessageTemplate mixed_case_hint{
    "fits.mixed_case.hint",
    "Upper-case letters name a hole (H7), lower-case a shaft (g6); js and JS are the two spellings of the symmetric "
    "class."};
constexpr MessageTemplate no_such_grade{"fits.no_such_grade", "\"{designation}\" names no standard tolerance grade."};
constexpr MessageTemplate no_such_grade_hint{"fits.no_such_grade.hint",
                                             "Grades run 01, 0, 1 to 18 - H7, not H07 or H19."};
// Raised once the grade is known to be good, so a designation with both a bad grade and an
// unstated letter is answered with the grade refusal.
constexpr MessageTemplate letter_not_stated{"fits.letter_not_stated",
                                            "\"{designation}\" uses a letter this table does not state."};
constexpr MessageTemplate letter_not_stated_hint{
    "fits.letter_not_stated.hint",
    "The table states the shafts {shafts} and the holes over the same letters in capitals (A to Z); j, za, zb and zc "
    "are not stated, and nor are J, ZA, ZB and ZC."};
constexpr MessageTemplate derived_from_grade_three{"fits.derived_from_grade_three", "{letters} is stated from grade 3."};
constexpr MessageTemplate derived_from_grade_three_hint{
    "fits.derived_from_grade_three.hint",
    "The hole deviations K to ZC are derived with \u0394 = IT(n) - IT(n-1), which {standard} tabulates from IT3."};
constexpr MessageTemplate k_through_grade_eight{"fits.k_through_grade_eight", "K is stated up to grade 8."};
constexpr MessageTemplate k_through_grade_eight_hint{
    "fits.k_through_grade_eight.hint",
    "{standard} Table 2 gives K for IT8 and finer; above that use H or JS, or a shaft class on the mating part."};
constexpr MessageTemplate size_out_of_range{"fits.size_out_of_range",
                                            "size must be a positive number of millimetres up to {limit}."};
constexpr MessageTemplate size_out_of_range_hint{
    "fits.size_out_of_range.hint",
    "{standard}'s tables here cover nominal sizes over 0 up to and including {limit} mm."};
constexpr MessageTemplate below_first_size{"fits.below_first_size", "{letters} is stated for sizes over {size} mm."};
constexpr MessageTemplate below_first_size_hint{
    "fits.below_first_size.hint",
    "Below that {standard} publishes no deviation for it; pick a neighbouring class."};
constexpr MessageTemplate above_last_size{"fits.above_last_size", "{letters} is stated for sizes up to {size} mm."};
constexpr MessageTemplate above_last_size_hint{
    "fits.above_last_size.hint",
    "Above that {standard} publishes no deviation for it; pick a neighbouring class."};

// Plain ASCII tests: a designation's bytes may be anything, and the C classifiers are undefined on
// the negative chars of UTF-8.
bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
char to_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// One set of arguments serves both the sentence and its hint, so a caller passes every placeholder
// that either of them uses.
FitRefusal refuse(const MessageTemplate& message, const MessageTemplate& hint, json args) {
  return identify_sentences(message, hint, std::move(args));
}

// Picks the first step whose upper limit is not below the size, so a limit belongs to the step it
// closes: with limits 18 and 30, a size of 18 falls in the first and 18.01 in the second. A size
// above the last limit would give an index past the end, so the size range must be checked first.
std::size_t size_step(double size) {
  const auto& steps = fit_size_steps();
  return static_cast<std::size_t>(std::lower_bound(steps.begin(), steps.end(), size) - steps.begin());
}

// In micrometres and without bounds checks: the grade index must not be -1 and the step must come
// from a size in range.
double standard_tolerance(int grade_index, std::size_t step) {
  return standard_tolerance_table()[static_cast<std::size_t>(grade_index)].micrometres[step];
}

// A deviation of zero is written as positive zero, whichever way the arithmetic reached it.
double millimetres(double micrometres) { return micrometres / 1000.0 + 0.0; }

}  // namespace

// The index is a position in the tolerance table, not the number in the grade's name. Grades are
// compared and stepped by it throughout, so the table must stay ordered from finest to coarsest
// with no gaps. The text must match exactly, which is why H07 finds nothing.
int tolerance_grade_index(std::string_view grade) {
  const auto& table = standard_tolerance_table();
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (table[i].grade == grade) return static_cast<int>(i);
  }
  return -1;
}

std::string stated_shaft_letters() {
  std::string text;
  for (const DeviationRow& row : fundamental_deviation_table()) {
    if (!text.empty()) text += ", ";
    text += row.letters;
  }
  return text;
}

// Splits off the leading letters, takes the rest as the grade, then tests shape, letter case,
// grade, letter and the limits of derived holes in that order; the first failure is the one
// reported. The row may already be set when a refusal is present, so callers must look at the
// refusal first.
FitClass parse_fit_designation(std::string_view designation) {
  FitClass parsed;
  const json named = {{"designation", std::string(designation)}};
  std::size_t letter_count = 0;
  while (letter_count < designation.size() && is_ascii_letter(designation[letter_count])) ++letter_count;
  parsed.letters = std::string(designation.substr(0, letter_count));
  parsed.grade = std::string(designation.substr(letter_count));
  // True for an empty grade as well, so the condition below tests for emptiness separately.
  const bool digits = std::all_of(parsed.grade.begin(), parsed.grade.end(), is_ascii_digit);
  if (letter_count < 1 || letter_count > 2 || parsed.grade.empty() || parsed.grade.size() > 2 || !digits) {
    parsed.refusal = refuse(not_a_class, not_a_class_hint, named);
    return parsed;
  }
  const bool any_lower = std::any_of(parsed.letters.begin(), parsed.letters.end(), is_lower);
  const bool any_upper = std::any_of(parsed.letters.begin(), parsed.letters.end(), [](char c) { return !is_lower(c); });
  if (any_lower && any_upper) {
    parsed.refusal = refuse(mixed_case, mixed_case_hint, named);
    return parsed;
  }
  // Exactly one of the two flags is true from here on, since mixed case has already returned.
  parsed.hole = !any_lower;
  parsed.shaft = !any_upper;
  parsed.grade_index = tolerance_grade_index(parsed.grade);
  if (parsed.grade_index < 0) {
    parsed.refusal = refuse(no_such_grade, no_such_grade_hint, named);
    return parsed;
  }
  std::string lowered = parsed.letters;
  std::transform(lowered.begin(), lowered.end(), lowered.begin(), to_lower);
  // Hole and shaft share one row, keyed by the lower-case letters. The address is kept after the
  // loop, so the table has to outlive every parsed class.
  for (const DeviationRow& row : fundamental_deviation_table()) {
    if (row.letters == lowered) parsed.row = &row;
  }
  if (!parsed.row) {
    parsed.refusal = refuse(letter_not_stated, letter_not_stated_hint,
                            {{"designation", std::string(designation)}, {"shafts", stated_shaft_letters()}});
    return parsed;
  }
  // Holes derived from lower-deviation shafts need the tolerance of the next finer grade.
  // Symmetric and upper-deviation rows do not, so JS and H pass here at any listed grade.
  if (parsed.hole && parsed.row->kind == DeviationKind::ei) {
    if (parsed.grade_index < tolerance_grade_index("3")) {
      parsed.refusal = refuse(derived_from_grade_three, derived_from_grade_three_hint,
                              {{"letters", parsed.letters}, {"standard", kFitStandard}});
    } else if (parsed.letters == "K" && parsed.grade_index > tolerance_grade_index("8")) {
      parsed.refusal = refuse(k_through_grade_eight, k_through_grade_eight_hint, {{"standard", kFitStandard}});
    }
  }
  return parsed;
}

// Judges the class without a size, so a class accepted here can still be refused by the lookup for
// a size its row does not cover.
std::optional<FitRefusal> check_fit_designation(std::string_view designation) {
  return parse_fit_designation(designation).refusal;
}

// Works in micrometres until the result is filled. A bad class is reported before a bad size.
FitLookup lookup_fit(std::string_view designation, double size) {
  FitLookup lookup;
  FitClass parsed = parse_fit_designation(designation);
  if (parsed.refusal) {
    lookup.refusal = std::move(parsed.refusal);
    return lookup;
  }
  const DeviationRow& row = *parsed.row;
  // NaN fails both comparisons, so it is caught only by the finiteness test. This check also keeps
  // the step index below within the tolerance table.
  if (!std::isfinite(size) || size <= 0.0 || size > kFitLargestSize) {
    lookup.refusal = refuse(size_out_of_range, size_out_of_range_hint,
                            {{"limit", plain_number_text(kFitLargestSize)}, {"standard", kFitStandard}});
    return lookup;
  }
  // The lower limit is exclusive: a row stated over 1 mm refuses exactly 1 and accepts 1.01.
  if (size <= row.stated_over) {
    lookup.refusal = refuse(below_first_size, below_first_size_hint,
                            {{"letters", parsed.letters},
                             {"size", plain_number_text(row.stated_over)},
                             {"standard", kFitStandard}});
    return lookup;
  }
  const std::size_t step = size_step(size);
  const double it = standard_tolerance(parsed.grade_index, step);
  double upper = 0.0;
  double lower = 0.0;
  // Half the tolerance lies on each side, unrounded: 21 micrometres gives 0.0105 and -0.0105 mm.
  if (row.kind == DeviationKind::symmetric) {
    upper = it * 0.5;
    lower = -it * 0.5;
  } else {
    // Deviation rows carry their own size steps, so the tolerance step cannot index them. The
    // search takes the first limit at or above the size and therefore needs the steps in ascending
    // order.
    const auto found = std::find_if(row.steps.begin(), row.steps.end(),
                                    [size](const DeviationStep& entry) { return entry.up_to >= size; });
    if (found == row.steps.end()) {
      lookup.refusal = refuse(above_last_size, above_last_size_hint,
                              {{"letters", parsed.letters},
                               {"size", plain_number_text(row.steps.empty() ? 0.0 : row.steps.back().up_to)},
                               {"standard", kFitStandard}});
      return lookup;
    }
    double value = found->micrometres;
    if (parsed.shaft) {
      // Outside the row's grade span the shaft's fundamental deviation is zero rather than a
      // refusal; an empty start means the row holds for every grade.
      if (!row.grade_from.empty() && (parsed.grade_index < tolerance_grade_index(row.grade_from) ||
                                      parsed.grade_index > tolerance_grade_index(row.grade_to))) {
        value = 0.0;
      }
      // The table value is signed and fixes one limit, and the tolerance gives the other. For an
      // upper-deviation row, -20 with a tolerance of 21 gives -20 and -41.
      upper = row.kind == DeviationKind::es ? value : value + it;
      lower = row.kind == DeviationKind::es ? value - it : value;
    } else if (row.kind == DeviationKind::es) {
      // The hole mirrors the shaft about zero: the same -20 and 21 give a lower limit of 20 and an
      // upper of 41.
      lower = -value;
      upper = it - value;
    } else {
      const bool kmn = parsed.letters == "K" || parsed.letters == "M" || parsed.letters == "N";
      const int limit_grade = tolerance_grade_index(kmn ? "8" : "7");
      // The correction is this grade's tolerance minus the next finer one's, up to grade 8 for K,
      // M and N and grade 7 for the other letters, and nothing at 3 mm or below. With 21 and 13 it
      // is 8, so a table value of 22 gives an upper limit of -14 and a lower of -35.
      const double delta = parsed.grade_index <= limit_grade && size > 3.0
                               ? it - standard_tolerance(parsed.grade_index - 1, step)
                               : 0.0;
      upper = delta - value;
      // Coarse N holes over 3 mm have their upper limit at zero; at 3 mm and below the negated
      // table value stands.
      if (parsed.letters == "N" && parsed.grade_index > tolerance_grade_index("8") && size > 3.0) upper = 0.0;
      // A listed exception replaces the derived upper limit outright, so it must come after the
      // steps above. The lower limit is taken from it afterwards, which keeps the width equal to
      // the tolerance.
      for (const DeviationSpecialCase& special : deviation_special_cases()) {
        if (special.designation == designation && size > special.over && size <= special.up_to) {
          upper = special.upper_micrometres;
        }
      }
      lower = upper - it;
    }
  }
  lookup.deviations = FitDeviations{.designation = std::string(designation),
                                    .letters = parsed.letters,
                                    .grade = parsed.grade,
                                    .hole = parsed.hole,
                                    .size = size,
                                    .upper = millimetres(upper),
                                    .lower = millimetres(lower),
                                    .it = millimetres(it)};
  return lookup;
}

}  // namespace kelvo::catalog
