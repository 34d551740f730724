/*
 * Checks the tolerance sent with a dimension and turns it into the stored form, or into a refusal
 * that carries a message, a hint and the values to fill them with. check_tolerance judges the
 * tolerance by itself: which fields go with its type, then whether their numbers make sense.
 * refuse_fit_not_on_size is a separate step because it also needs the kind of dimension. The
 * sentences are templates filled by name, so the keys passed with a refusal have to match the
 * placeholders in its text.
 */
#include "drawing/dimension_tolerance.hpp"

#include <cmath>
#include <mutex>
#include <set>
#include <string>

#include "catalog/iso286_fits.hpp"
#include "drawing/vocabulary.hpp"
#include "kelvo/messages.hpp"

// The forms every tolerance shape hint ends with; the apostrophes quote the braces.
#define KELVO_TOLERANCE_FORMS                                                                                          \
  "'{type: \"none\"}' states the number alone; '{type: \"symmetric\", value: 0.1}' writes \u00b10.1 after it; "       \
  "'{type: \"deviation\", upper: 0.1, lower: -0.05}' stacks the two deviations after it; '{type: \"limits\", upper: " \
  "0.1, lower: -0.05}' writes the two limits the deviations give, stacked, with no nominal beside them; '{type: "     \
  "\"fit\", designation: \"H7\"}' states an ISO 286 class and derives its deviations from the size the dimension "    \
  "measures (query.fits answers them). Deviations are in the dimension''s own unit - millimetres, or degrees on an "  \
  "angle."

namespace kelvo::drawing {
namespace dimension_tolerance_detail {

using Template = MessageTemplate;

constexpr Template shape_hint{"drawing_dimension.tolerance_shape.hint", KELVO_TOLERANCE_FORMS};
constexpr Template designation_alone{"drawing_dimension.tolerance_designation_fit_alone",
                                     "`tolerance.designation` goes with type fit alone."};
// Adjacent string literals join with nothing between them, so the sentence before the shared forms
// has to end in its own space.
constexpr Template designation_alone_hint{
    "drawing_dimension.tolerance_designation_fit_alone.hint",
    "An ISO 286 class is a tolerance of type fit: '{type: \"fit\", designation: \"H7\"}'. " KELVO_TOLERANCE_FORMS};
constexpr Template none_no_value{"drawing_dimension.none_carries_no_value",
                                 "A tolerance of type none carries no value, upper or lower."};
constexpr Template none_no_value_hint{
    "drawing_dimension.none_carries_no_value.hint",
    "Send '{type: \"none\"}' alone to state the number by itself, or name the type the numbers belong to. "
    KELVO_TOLERANCE_FORMS};
constexpr Template symmetric_value_only{"drawing_dimension.symmetric_carries_value_only",
                                        "A symmetric tolerance carries `value` and neither upper nor lower."};
constexpr Template symmetric_value_only_hint{
    "drawing_dimension.symmetric_carries_value_only.hint",
    "Send '{type: \"symmetric\", value: 0.1}' for \u00b10.1; a pair that differs is a deviation tolerance. "
    KELVO_TOLERANCE_FORMS};
constexpr Template value_positive{"drawing_dimension.tolerance_value_positive_number",
                                  "`tolerance.value` is not a positive number."};
constexpr Template value_positive_hint{
    "drawing_dimension.tolerance_value_positive_number.hint",
    "A symmetric tolerance is the one amount the number may miss by either way, so it is positive; \u00b10 is no "
    "tolerance, which is {example}."};
// The select compares `type` with the literal word limits; another word, such as deviation, takes
// the other branch. The key therefore depends on what tolerance_kind_name returns.
constexpr Template pair_upper_lower{
    "drawing_dimension.pair_tolerance_carries_upper_lower",
    "{type, select, limits {A limits} other {A deviation}} tolerance carries `upper` and `lower` and no `value`."};
constexpr Template pair_upper_lower_hint{
    "drawing_dimension.pair_tolerance_carries_upper_lower.hint",
    "Send {example} - the two deviations from the number, signed, upper first. " KELVO_TOLERANCE_FORMS};
constexpr Template deviations_bounded{
    "drawing_dimension.deviations_finite_bounded",
    "`tolerance.upper` and `tolerance.lower` must be finite numbers no larger than {maximum}."};
constexpr Template deviations_bounded_hint{
    "drawing_dimension.deviations_finite_bounded.hint",
    "They are deviations from the number, in its own unit: a bracket 40 wide allowed to come out between 39.95 and "
    "40.10 has upper 0.1 and lower -0.05."};
constexpr Template upper_below{"drawing_dimension.tolerance_upper_below_tolerance",
                               "`tolerance.upper` is below `tolerance.lower`."};
constexpr Template upper_below_hint{
    "drawing_dimension.tolerance_upper_below_tolerance.hint",
    "The upper deviation is the larger of the two - for 40 +0.1/-0.05 send upper 0.1 and lower -0.05. Two equal "
    "deviations are allowed and print as one."};
constexpr Template both_zero{"drawing_dimension.both_deviations_zero_tolerance",
                             "Both deviations are zero, which is no tolerance."};
constexpr Template both_zero_hint{"drawing_dimension.both_deviations_zero_tolerance.hint",
                                  "Send {example} to state the number by itself."};
constexpr Template fit_designation_only{"drawing_dimension.fit_carries_designation_only",
                                        "A fit carries `designation` and nothing else."};
constexpr Template fit_designation_only_hint{
    "drawing_dimension.fit_carries_designation_only.hint",
    "Send '{type: \"fit\", designation: \"H7\"}' - the ISO 286 class, upper-case letters for a hole and lower-case "
    "for a shaft; its deviations are derived. " KELVO_TOLERANCE_FORMS};
// Kinds that need "an" have their own branch; the rest fall to other, which prints the kind's name
// after "a". A new kind starting with a vowel needs a branch here.
constexpr Template fit_not_on_size{
    "drawing_dimension.fit_not_on_size",
    "A fit is stated on a size, and {kind, select, angular {an angular} ordinate_x {an ordinate_x} ordinate_y {an "
    "ordinate_y} other {a {kind}}} dimension is not one."};
// The advice turns on `ordinate`, sent as yes or no, because a position and a size call for
// different replacements.
constexpr Template fit_not_on_size_hint{
    "drawing_dimension.fit_not_on_size.hint",
    "{ordinate, select, yes {ISO 286 applies a class to a diameter or a width, and an ordinate is a position: use "
    "kind horizontal or vertical between the two faces the class governs, or state a deviation tolerance on this "
    "one. query.fits answers what the class means at a size.} other {ISO 286 applies a class to a diameter or a "
    "width: use kind diameter for a hole or a boss, or state a deviation tolerance on this one. query.fits answers "
    "what the class means at a size.}}"};

// This goes in as an argument value and not as template text, so its braces are not quoted with
// apostrophes.
constexpr const char* none_example = "{type: \"none\"}";

// Builds a result that holds nothing but the refusal, so no half-read tolerance travels with it.
ToleranceArgument refused(const Template& message, const Template& hint, MessageArguments args = {}) {
  ToleranceArgument read;
  read.refusal = DrawingRefusal{ErrorCode::invalid_argument, message, hint, std::move(args), {}};
  return read;
}

// False for an absent value, NaN and infinity as well as for a magnitude over the bound. The bound
// itself passes, and the sign is left for the caller to judge.
bool is_bounded_number(const std::optional<double>& value) {
  return value && std::isfinite(*value) && std::abs(*value) <= max_tolerance_magnitude;
}

// The class parser's hint ids are held as text; a refusal names its sentences by views that must
// outlive it, so each distinct id is kept once for the life of the process (a few dozen at most).
std::string_view lasting_text(const std::string& text) {
  static std::mutex guard;
  static std::set<std::string, std::less<>> kept;
  const std::lock_guard<std::mutex> lock(guard);
  // Inserting an id that is already kept returns the existing element. Set elements do not move as
  // the set grows and none is erased here, so the view stays valid after the lock is released.
  return *kept.insert(text).first;
}

}  // namespace dimension_tolerance_detail

using namespace dimension_tolerance_detail;

// Nothing sent is not an error: the default result comes back without `given` being set to true,
// which tells it apart from an explicit type none.
ToleranceArgument check_tolerance(const std::optional<ToleranceSent>& sent) {
  if (!sent) return {};
  const doc::ToleranceKind kind = sent->type;
  const std::optional<double>& value = sent->value;
  const std::optional<double>& upper = sent->upper;
  const std::optional<double>& lower = sent->lower;
  const std::optional<std::string>& designation = sent->designation;
  // Tested ahead of the switch, so the cases other than fit need not look at the designation.
  if (designation && kind != doc::ToleranceKind::fit) return refused(designation_alone, designation_alone_hint);

  ToleranceArgument read;
  read.given = true;
  read.value.kind = kind;
  switch (kind) {
    case doc::ToleranceKind::none:
      if (value || upper || lower) return refused(none_no_value, none_no_value_hint);
      return read;
    case doc::ToleranceKind::symmetric:
      // A missing value gets the same refusal as a stray upper or lower, since both break the rule
      // of value alone.
      if (upper || lower || !value) return refused(symmetric_value_only, symmetric_value_only_hint);
      // The presence test inside is_bounded_number comes first, which makes the dereference after
      // it valid. Zero is refused here too.
      if (!is_bounded_number(value) || !(*value > 0.0)) {
        return refused(value_positive, value_positive_hint, {{"example", none_example}});
      }
      // The single amount is stored as a signed pair in the same fields a deviation uses: 0.1
      // becomes upper 0.1 and lower -0.1.
      read.value.upper = *value;
      read.value.lower = -read.value.upper;
      return read;
    case doc::ToleranceKind::deviation:
    case doc::ToleranceKind::limits: {
      // The same word picks the branch in the message and completes the example, so the hint shows
      // the type the caller chose.
      const std::string word(tolerance_kind_name(kind));
      if (!upper || !lower || value) {
        return refused(pair_upper_lower, pair_upper_lower_hint,
                       {{"type", word}, {"example", "{type: \"" + word + "\", upper: 0.1, lower: -0.05}"}});
      }
      // This has to precede the ordering test below: a comparison with NaN is false, so a NaN
      // would pass there unnoticed.
      if (!is_bounded_number(upper) || !is_bounded_number(lower)) {
        return refused(deviations_bounded, deviations_bounded_hint, {{"maximum", std::int64_t{1000000}}});
      }
      read.value.upper = *upper;
      read.value.lower = *lower;
      // Both deviations may lie on one side of the nominal: -0.1 over -0.3 passes, and so does an
      // equal pair such as 0.2 and 0.2. Only the order is checked here.
      if (read.value.upper < read.value.lower) return refused(upper_below, upper_below_hint);
      if (read.value.upper == 0.0 && read.value.lower == 0.0) {
        return refused(both_zero, both_zero_hint, {{"example", none_example}});
      }
      return read;
    }
    case doc::ToleranceKind::fit: {
      if (!designation || value || upper || lower) return refused(fit_designation_only, fit_designation_only_hint);
      if (const std::optional<catalog::FitRefusal> why = catalog::check_fit_designation(*designation)) {
        // `why` ends with this block, so the hint id it holds as text goes through lasting_text
        // before the refusal refers to it.
        ToleranceArgument refusal;
        refusal.refusal = DrawingRefusal{ErrorCode::invalid_argument,
                                         {why->message_id, why->message_template},
                                         {lasting_text(why->hint_id), why->hint_template},
                                         why->message_args,
                                         {}};
        return refusal;
      }
      // Just the class is recorded. No deviations are worked out here, because the measured size
      // is not known to this check.
      read.value.designation = *designation;
      return read;
    }
  }
  // Reached only by a kind value that none of the cases above names.
  return read;
}

// Returns nothing when the pair is acceptable. A tolerance that is not a fit passes on any
// dimension; a fit on a radial, angular or ordinate dimension is refused, while one on a diameter,
// horizontal or vertical dimension passes.
std::optional<DrawingRefusal> refuse_fit_not_on_size(doc::DimensionKind kind, const doc::DimensionTolerance& tolerance) {
  if (tolerance.kind != doc::ToleranceKind::fit) return std::nullopt;
  using K = doc::DimensionKind;
  if (kind != K::radial && kind != K::angular && !is_ordinate_dimension(kind)) return std::nullopt;
  return DrawingRefusal{ErrorCode::invalid_argument,
                        fit_not_on_size,
                        fit_not_on_size_hint,
                        {{"kind", dimension_kind_name(kind)}, {"ordinate", is_ordinate_dimension(kind) ? "yes" : "no"}},
                        {}};
}

}  // namespace kelvo::drawing

#undef KELVO_TOLERANCE_FORMS
