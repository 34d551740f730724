/*
 * Loads and saves measured hole and pin sizes per printer, material and nozzle, and predicts from
 * them how a printed joint will fit. Loading checks each entry and drops those that break a rule,
 * while members it does not know are kept and written back on saving. For a prediction, fit_line
 * reduces the hole readings and the pin readings to one straight line each, and fit_clearance
 * combines the two. Hole and pin lines must not be swapped, since one is inverted and the other
 * applied directly.
 */
#include "print/fit_calibration.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "kelvo/messages.hpp"
#include "print/identity_name.hpp"
#include "kept_members.hpp"
#include "kept_store.hpp"
#include "stores/store_files.hpp"

namespace kelvo::print {

namespace fs = std::filesystem;

namespace {

// Zero is out and the upper bound is in. NaN fails the comparisons and is refused too.
bool in_range(double value, double most) { return value > 0 && value <= most; }

// The readings of an entry's "holes" or "pins": empty when the member is missing, none when it is
// not an array or any reading breaks the rules.
std::optional<std::vector<FitReading>> read_fit_readings(const json& entry, std::string_view member) {
  std::vector<FitReading> readings;
  const auto list = entry.find(member);
  // A missing list is not an error, so an entry with only holes or only pins can still load.
  if (list == entry.end()) return readings;
  if (!list->is_array()) return std::nullopt;
  for (const json& item : *list) {
    if (!item.is_object()) return std::nullopt;
    const auto nominal = item.find("nominal");
    const auto measured = item.find("measured");
    if (nominal == item.end() || !nominal->is_number() || measured == item.end() || !measured->is_number()) {
      return std::nullopt;
    }
    const FitReading reading{nominal->get<double>(), measured->get<double>()};
    // One bad reading refuses the whole list, and through read_calibration the whole entry, so a
    // line is never fitted to part of what was recorded.
    if (!in_range(reading.nominal, most_fit_diameter) || !in_range(reading.measured, most_fit_diameter)) {
      return std::nullopt;
    }
    readings.push_back(reading);
  }
  return readings;
}

json fit_readings_json(const std::vector<FitReading>& readings) {
  json list = json::array();
  for (const FitReading& reading : readings) {
    list.push_back({{"nominal", static_cast<double>(reading.nominal)}, {"measured", static_cast<double>(reading.measured)}});
  }
  return list;
}


constexpr MessageTemplate not_saved{
    "fit_calibration_store.not_saved",
    "Your fit calibrations could not be saved to {path} ({reason}). Check that the folder is writable."};


// Rebuilds one calibration from JSON, or returns nothing at the first broken rule. Types are
// checked before any value is read out, and the names and nozzle are checked before the readings.
std::optional<FitCalibration> read_calibration(const json& entry) {
  if (!entry.is_object()) return std::nullopt;
  const auto printer = entry.find("printer");
  const auto material = entry.find("material");
  const auto nozzle = entry.find("nozzle");
  if (printer == entry.end() || !printer->is_string() || material == entry.end() || !material->is_string() ||
      nozzle == entry.end() || !nozzle->is_number()) {
    return std::nullopt;
  }
  FitCalibration calibration;
  calibration.printer = printer->get<std::string>();
  calibration.material = material->get<std::string>();
  calibration.nozzle = nozzle->get<double>();
  // An empty result from the name check means the name is accepted.
  if (!check_identity_name(calibration.printer, "printer").empty()) return std::nullopt;
  if (!check_identity_name(calibration.material, "material").empty()) return std::nullopt;
  if (!in_range(calibration.nozzle, most_nozzle)) return std::nullopt;
  std::optional<std::vector<FitReading>> holes = read_fit_readings(entry, "holes");
  std::optional<std::vector<FitReading>> pins = read_fit_readings(entry, "pins");
  // Either list may be empty, but not both: an entry without readings has nothing to fit.
  if (!holes || !pins || (holes->empty() && pins->empty())) return std::nullopt;
  calibration.holes = std::move(*holes);
  calibration.pins = std::move(*pins);
  // Whatever is not one of the five known members is set aside here, and
  // fit_calibrations_json_text puts it back. A new member read above must be added to this test,
  // or it would be kept twice.
  json extra = json::object();
  for (const auto& [key, value] : entry.items()) {
    if (key != "printer" && key != "material" && key != "nozzle" && key != "holes" && key != "pins") {
      extra[key] = value;
    }
  }
  calibration.extra = keep_members(std::move(extra));
  return calibration;
}

}  // namespace

// The nozzle is compared exactly, so 0.4 and 0.4001 are different identities although their labels
// both read 0.4 mm.
bool FitCalibration::same_identity(std::string_view other_printer, std::string_view other_material,
                                   double other_nozzle) const {
  return printer == other_printer && material == other_material && nozzle == other_nozzle;
}

FitCalibrationFile load_fit_calibrations(const fs::path& path) {
  settings::KeptStoreRead store = settings::read_kept_store(path, "calibrations");
  FitCalibrationFile file{.extra = keep_members(std::move(store.extra)), .understood = store.understood, .readable = store.readable};
  for (const json& entry : store.entries) {
    if (std::optional<FitCalibration> calibration = read_calibration(entry)) {
      file.calibrations.push_back(std::move(*calibration));
    }
  }
  return file;
}

std::string fit_calibrations_json_text(const FitCalibrationFile& file) {
  json entries = json::array();
  for (const FitCalibration& calibration : file.calibrations) {
    // Starts from the kept members and writes the known ones over them, so current values win if a
    // name occurs in both. The root object is built the same way.
    json entry = kept_json(calibration.extra);
    entry["printer"] = calibration.printer;
    entry["material"] = calibration.material;
    entry["nozzle"] = static_cast<double>(calibration.nozzle);
    entry["holes"] = fit_readings_json(calibration.holes);
    entry["pins"] = fit_readings_json(calibration.pins);
    entries.push_back(std::move(entry));
  }
  json root = kept_json(file.extra);
  root["calibrations"] = std::move(entries);
  root["version"] = 1;
  return dump_json(root, 2) + "\n";
}

Reason save_fit_calibrations(const FitCalibrationFile& file, const fs::path& path) {
  return save_kept_store(path, fit_calibrations_json_text(file), not_saved);
}

std::optional<FitLine> fit_line(const std::vector<FitReading>& readings) {
  if (readings.empty()) return std::nullopt;
  const double n = static_cast<double>(readings.size());
  double nominal_sum = 0;
  double measured_sum = 0;
  for (const FitReading& reading : readings) {
    nominal_sum += reading.nominal;
    measured_sum += reading.measured;
  }
  const double mean_nominal = nominal_sum / n;
  const double mean_measured = measured_sum / n;
  FitLine line;
  const bool one_size = std::all_of(readings.begin(), readings.end(),
                                    [&](const FitReading& reading) { return reading.nominal == readings[0].nominal; });
  // With one nominal size the spread is 0 and a slope would be 0 / 0. The scale is taken as 1 and
  // only the offset is measured: 5 read as 4.8 and 4.9 gives -0.15. scaleMeasured tells callers
  // which case applied.
  if (one_size) {
    line.scale = 1;
    line.offset = mean_measured - mean_nominal;
    line.scaleMeasured = false;
  } else {
    double across = 0;
    double spread = 0;
    for (const FitReading& reading : readings) {
      across += (reading.measured - mean_measured) * (reading.nominal - mean_nominal);
      spread += (reading.nominal - mean_nominal) * (reading.nominal - mean_nominal);
    }
    line.scale = across / spread;
    line.offset = mean_measured - line.scale * mean_nominal;
    line.scaleMeasured = true;
  }
  for (const FitReading& reading : readings) {
    // The largest miss of any reading from the line, in either direction.
    line.worstResidual =
        std::max(line.worstResidual, std::abs(reading.measured - (line.scale * reading.nominal + line.offset)));
  }
  return line;
}

// True when drawing a larger size does not give a larger measurement. A missing line gives false,
// so absence has to be tested separately.
bool printed_smaller(const std::optional<FitLine>& line) { return line && line->scale <= 0; }

// Three decimals with trailing zeros removed: 0.4 prints as "0.400" and becomes "0.4".
std::string format_fixed3(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.3f", value);
  std::string text(buffer);
  while (!text.empty() && text.back() == '0') text.pop_back();
  // The point stops the loop above, so 100.000 loses its decimals but keeps its whole zeros; the
  // point itself goes here.
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

std::string fit_calibration_label(std::string_view printer, std::string_view material, double nozzle) {
  return std::string(printer) + " / " + std::string(material) + " / " + format_fixed3(nozzle) + " mm";
}

// An empty file still fills both arguments, with "none" and "(none)".
MessageArguments fit_roster_args(const FitCalibrationFile& file) {
  std::string roster;
  for (const FitCalibration& calibration : file.calibrations) {
    if (!roster.empty()) roster += ", ";
    roster += fit_calibration_label(calibration.printer, calibration.material, calibration.nozzle);
  }
  return {{"any", std::string(file.calibrations.empty() ? "none" : "some")},
          {"roster", roster.empty() ? std::string("(none)") : roster}};
}

// Finds the socket size to draw so that a tongue drawn at size prints with gap on each side. The
// hole scale must not be 0, because it is the divisor.
FitClearance fit_clearance(const FitLine& holes, const FitLine& pins, double size, double gap) {
  FitClearance fit;
  fit.predictedTongue = pins.scale * size + pins.offset;
  // The hole line solved for its nominal size. With scales of 1, a pin offset of 0.1, a hole
  // offset of -0.2, size 10 and gap 0.15, the tongue prints at 10.1, the socket is drawn at 10.6
  // and prints at 10.4, leaving 0.15 per side.
  fit.drawnSocket = (2 * gap + fit.predictedTongue - holes.offset) / holes.scale;
  fit.predictedSocket = holes.scale * fit.drawnSocket + holes.offset;
  // Clearance per side as drawn, not as printed: 0.3 in the same example.
  fit.clearance = (fit.drawnSocket - size) * 0.5;
  return fit;
}

}  // namespace kelvo::print
