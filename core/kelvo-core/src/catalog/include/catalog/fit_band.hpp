#pragma once
// The band a fit allows: an ISO 286 class at a nominal size, or two deviations of one's own, and
// the refusals of a band that says too much, too little or nothing a round could land in.
#include <optional>
#include <string>

#include "catalog/iso286_fits.hpp"

namespace kelvo::catalog {

struct FitBand {
  double nominal = 0.0;  // mm, the mating size
  double lower = 0.0;    // mm, signed deviation of the lowest diameter allowed
  double upper = 0.0;
  std::string designation;  // the class as sent; empty for deviations of one's own
};

// "H7"; "-0.15 to 0.05" when the band has no class.
std::string fit_band_text(const FitBand& band);

// What a request sent.
struct FitBandRequest {
  double nominal = 0.0;
  std::optional<std::string> designation;
  std::optional<double> lower;
  std::optional<double> upper;
};

// Exactly one of the band (with the class it came from, when it came from one) and the refusal.
struct SettledFitBand {
  std::optional<FitBand> band;
  std::optional<FitDeviations> fit_class;
  std::optional<FitRefusal> refusal;
};
SettledFitBand settle_fit_band(const FitBandRequest& request);

}  // namespace kelvo::catalog
