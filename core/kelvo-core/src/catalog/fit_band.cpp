/*
 * Settles the band of a fit from one of two forms, an ISO 286 designation or a signed lower and
 * upper deviation. settle_fit_band first sorts out which form was sent, refusing a mixture, a lone
 * end or nothing at all, and checks the numbers only after that. Its result carries either a band
 * or a refusal, and a band found by designation comes with the deviations that were looked up.
 */
#include "catalog/fit_band.hpp"

#include <cmath>

#include "kelvo/messages.hpp"

namespace kelvo::catalog {

namespace {

constexpr MessageTemplate both_forms{
    "fit.fit_takes_band_from",
    "A fit takes its band from designation OR from lower and upper, and this call sent designation and {sent}."};
constexpr MessageTemplate both_forms_hint{
    "fit.fit_takes_band_from.hint",
    "Send designation alone for an ISO 286 class (\"H7\"), or lower and upper alone for your own deviations from "
    "nominal."};
// The argument `lower` is a flag here, not a number: "yes" picks the first wording and anything
// else the second.
constexpr MessageTemplate one_end{
    "fit.fit_band_two_ends",
    "A fit's band has two ends, and this call sent only {lower, select, yes {lower.} other {upper.}}"};
constexpr MessageTemplate one_end_hint{
    "fit.fit_band_two_ends.hint",
    "Send lower and upper together - the lowest and highest printed diameter allowed, as signed deviations from "
    "nominal."};
constexpr MessageTemplate not_below{
    "fit.lower_must_below_upper",
    "lower ({lower}) must be below upper ({upper}) - a band no wider than a point is one no printer can land in."};
constexpr MessageTemplate not_below_hint{"fit.lower_must_below_upper.hint",
                                         "Give the lowest allowed deviation in lower and the highest in upper."};
constexpr MessageTemplate no_round{"fit.lower_allows_no_round",
                                   "lower ({lower}) would allow a diameter of {diameter} mm, which is no round at all."};
constexpr MessageTemplate no_round_hint{
    "fit.lower_allows_no_round.hint",
    "A deviation is measured from nominal ({nominal} mm); keep nominal + lower above zero."};
constexpr MessageTemplate no_band{
    "fit.fit_needs_band_how",
    "A fit needs its band - how far from {nominal} mm the printed diameter may land - and this call sent none."};
constexpr MessageTemplate no_band_hint{
    "fit.fit_needs_band_how.hint",
    "Send designation (an ISO 286 class such as \"H7\" for a hole or \"p6\" for a pin), or lower and upper as signed "
    "deviations from nominal in millimetres."};

// Leaves band and deviations empty, so a refusal cannot be mistaken for a settled band.
SettledFitBand refused(const MessageTemplate& message, const MessageTemplate& hint, json args) {
  return {std::nullopt, std::nullopt, identify_sentences(message, hint, std::move(args))};
}

}  // namespace

// An empty designation is the mark of a band sent as two numbers.
std::string fit_band_text(const FitBand& band) {
  if (!band.designation.empty()) return band.designation;
  return format_number(band.lower) + " to " + format_number(band.upper);
}

SettledFitBand settle_fit_band(const FitBandRequest& request) {
  const std::string nominal = format_number(request.nominal);
  const bool lower_sent = request.lower.has_value();
  const bool upper_sent = request.upper.has_value();
  if (request.designation) {
    if (lower_sent || upper_sent) {
      // At least one end was sent at this point, so the last choice can only mean upper alone.
      const char* sent = lower_sent && upper_sent ? "lower and upper" : lower_sent ? "lower" : "upper";
      return refused(both_forms, both_forms_hint, {{"sent", sent}});
    }
    FitLookup lookup = lookup_fit(*request.designation, request.nominal);
    if (lookup.refusal) return {std::nullopt, std::nullopt, std::move(lookup.refusal)};
    // The deviations are read here before the next line moves them away. lookup_fit has to supply
    // them whenever it gives no refusal.
    FitBand band{request.nominal, lookup.deviations->lower, lookup.deviations->upper, *request.designation};
    return {band, std::move(lookup.deviations), std::nullopt};
  }
  // After this line both ends are present or both are absent, so testing lower alone is enough.
  if (lower_sent != upper_sent) return refused(one_end, one_end_hint, {{"lower", lower_sent ? "yes" : "other"}});
  if (!lower_sent) return refused(no_band, no_band_hint, {{"nominal", nominal}});
  const double lower = *request.lower;
  const double upper = *request.upper;
  // Equal ends are refused too. The finite tests are needed because minus infinity would pass as
  // less than upper.
  if (!std::isfinite(lower) || !std::isfinite(upper) || !(lower < upper)) {
    return refused(not_below, not_below_hint, {{"lower", format_number(lower)}, {"upper", format_number(upper)}});
  }
  // With nominal 3, a lower of -2.5 leaves 0.5 and passes, while -3 leaves 0 and is refused.
  if (!(request.nominal + lower > 0.0)) {
    return refused(no_round, no_round_hint,
                   {{"lower", format_number(lower)}, {"diameter", format_number(request.nominal + lower)},
                    {"nominal", nominal}});
  }
  return {FitBand{request.nominal, lower, upper, ""}, std::nullopt, std::nullopt};
}

}  // namespace kelvo::catalog
