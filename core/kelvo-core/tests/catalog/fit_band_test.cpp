// A fit's band settled from what a request sent: the class's deviations at the nominal size, or
// the two numbers sent, and the refusal of every other combination, the first that applies.
#include <gtest/gtest.h>

#include "catalog/fit_band.hpp"
#include "kelvo/messages.hpp"

namespace kelvo::catalog {
namespace {

TEST(FitBand, ClassOrOwnDeviations) {
  const SettledFitBand hole = settle_fit_band({.nominal = 5, .designation = "H7"});
  ASSERT_TRUE(hole.band);
  // IT7 over 3 to 6 mm is 12 micrometres; H puts the band's lower end on nominal.
  EXPECT_EQ(hole.band->lower, 0.0);
  EXPECT_NEAR(hole.band->upper, 0.012, 1e-12);
  EXPECT_TRUE(hole.fit_class->hole);
  EXPECT_EQ(fit_band_text(*hole.band), "H7");

  const SettledFitBand own = settle_fit_band({.nominal = 5, .lower = -0.15, .upper = 0.05});
  ASSERT_TRUE(own.band);
  EXPECT_FALSE(own.fit_class);
  EXPECT_EQ(fit_band_text(*own.band), "-0.15 to 0.05");
}

TEST(FitBand, Refusals) {
  struct Case {
    const char* what;
    FitBandRequest request;
    const char* message_id;
    json args;
  };
  const std::vector<Case> cases = {
      {"class and lower", {.nominal = 5, .designation = "H7", .lower = 0}, "fit.fit_takes_band_from",
       {{"sent", "lower"}}},
      {"class and both", {.nominal = 5, .designation = "H7", .lower = 0, .upper = 0},
       "fit.fit_takes_band_from", {{"sent", "lower and upper"}}},
      {"only upper", {.nominal = 5, .upper = 0}, "fit.fit_band_two_ends", {{"lower", "other"}}},
      {"only lower", {.nominal = 5, .lower = 0}, "fit.fit_band_two_ends", {{"lower", "yes"}}},
      {"nothing", {.nominal = 5}, "fit.fit_needs_band_how", {{"nominal", "5"}}},
      {"a point", {.nominal = 5, .lower = -0.1, .upper = -0.1},
       "fit.lower_must_below_upper", {{"lower", "-0.1"}, {"upper", "-0.1"}}},
      {"no round left", {.nominal = 5, .lower = -5, .upper = 0.1},
       "fit.lower_allows_no_round", {{"lower", "-5"}, {"diameter", "0"}, {"nominal", "5"}}},
      {"a class the tables do not state", {.nominal = 5, .designation = "Q7"}, nullptr, nullptr},
      {"a size past the tables", {.nominal = 5000, .designation = "H7"}, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SettledFitBand settled = settle_fit_band(c.request);
    ASSERT_TRUE(settled.refusal);
    EXPECT_FALSE(settled.band);
    if (!c.message_id) {
      EXPECT_TRUE(settled.refusal->message_id.starts_with("fits.")) << settled.refusal->message_id;
      continue;
    }
    EXPECT_EQ(settled.refusal->message_id, c.message_id);
    EXPECT_EQ(settled.refusal->hint_id, std::string(c.message_id) + ".hint");
    EXPECT_EQ(message_arguments_json(settled.refusal->message_args), c.args);
  }
}

}  // namespace
}  // namespace kelvo::catalog
