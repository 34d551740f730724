#pragma once
// Fit calibrations: how one printer prints round holes and pins in one material with one nozzle,
// measured off a printed coupon, kept in their own settings file beside the documents. The lines
// fitted through the readings predict the printed size of a joint.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kelvo/message_record.hpp"
#include "kelvo/reason.hpp"

namespace kelvo::print {

struct KeptMembers;

struct FitReading {
  double nominal = 0;   // mm, as designed
  double measured = 0;  // mm, as printed
};

struct FitCalibration {
  std::string printer;
  std::string material;
  double nozzle = 0;  // mm
  std::vector<FitReading> holes;
  std::vector<FitReading> pins;
  std::shared_ptr<const KeptMembers> extra;  // members of the entry this build does not know, kept as read

  // Printer and material equal byte for byte and the nozzles equal as numbers: nothing is trimmed,
  // folded or rounded.
  bool same_identity(std::string_view other_printer, std::string_view other_material, double other_nozzle) const;
};

struct FitCalibrationFile {
  std::vector<FitCalibration> calibrations;
  std::shared_ptr<const KeptMembers> extra;
  // False when the file carries a version this build does not read.
  bool understood = true;
  // False when a file is there but could not be read or parsed: it lists nothing, and a change
  // must not replace what a person can still mend by hand.
  bool readable = true;
};

// A reading's diameters lie in (0, 1000] mm, a nozzle's in (0, 5] mm.
inline constexpr double most_fit_diameter = 1000;
inline constexpr double most_nozzle = 5;

FitCalibrationFile load_fit_calibrations(const std::filesystem::path& path);
// The whole text of the file: version 1, members in byte order, numbers as floating point.
std::string fit_calibrations_json_text(const FitCalibrationFile& file);
// Empty when saved; else "fit_calibration_store.not_saved", the file left as it was.
Reason save_fit_calibrations(const FitCalibrationFile& file, const std::filesystem::path& path);


// measured = offset + scale x nominal, through one list of readings.
struct FitLine {
  double offset = 0;
  double scale = 1;
  bool scaleMeasured = false;  // false when every reading had one nominal: the scale is 1 by assumption
  double worstResidual = 0;
};

// None for an empty list.
std::optional<FitLine> fit_line(const std::vector<FitReading>& readings);
// A bigger size printed smaller: a line whose scale is 0 or less. An absent line passes.
bool printed_smaller(const std::optional<FitLine>& line);

// "%.3f" without trailing zeros or a trailing point: 0.4 "0.4", 5 "5", 0.0004 "0".
std::string format_fixed3(double value);
// "Prusa MK4 / PLA / 0.4 mm".
std::string fit_calibration_label(std::string_view printer, std::string_view material, double nozzle);
// {any: "none" | "some", roster: the labels joined by ", ", or "(none)"}.
MessageArguments fit_roster_args(const FitCalibrationFile& file);

// What a joint prints as, from the hole line (its socket) and the pin line (its tongue).
struct FitClearance {
  double clearance = 0;  // mm a side to draw
  double drawnSocket = 0;
  double predictedSocket = 0;
  double predictedTongue = 0;
};
FitClearance fit_clearance(const FitLine& holes, const FitLine& pins, double size, double gap);

}  // namespace kelvo::print
