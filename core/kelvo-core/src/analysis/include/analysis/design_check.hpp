#pragma once
// A body or a sketch reviewed against design rules: walls too thin, faces leaning too far from the
// build direction, sketches left loose, and round holes and pins that a calibrated printer would
// print off their size. Every finding carries what was measured and what the rule asks; what could
// not be judged is listed apart with the sentence that says why, never passed. Severity only
// orders the findings.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/design_rule_entries.hpp"
#include "catalog/fit_band.hpp"
#include "kelvo/geometry.hpp"
#include "kelvo/message_template.hpp"
#include "print/fit_calibration.hpp"

namespace kelvo::doc {
struct Body;
class Document;
}  // namespace kelvo::doc

namespace kelvo::sketch {
struct Sketch;
}

namespace kelvo::analysis {

// What the caller asked for, already checked: an empty text filters nothing.
struct DesignCheckRequest {
  std::string profile;
  std::string category;
  std::optional<Vec3> build_direction;  // as sent; its length does not matter
  // The calibration the fit rules judge against, matched in the store; fit rules are skipped
  // without one.
  std::optional<print::FitCalibration> calibration;
};

struct DesignFinding {
  const catalog::DesignRuleEntry* rule = nullptr;  // the catalog outlives the report
  std::string entity_id;
  double measured = 0;
  double threshold = 0;
  std::optional<double> nominal;
  std::optional<double> predicted;
  std::string fit_feature;  // "ft:<n>" of the fit whose band judged the round; empty otherwise
  std::optional<double> target;
  std::optional<double> suggested;  // may be infinite: a calibration whose line is flat
};

struct DesignSkip {
  std::string rule_id;
  const MessageTemplate* reason = nullptr;
};

struct UnmeasuredFace {
  std::string entity_id;
  std::string_view category;  // "thickness" or "overhang"
};

struct DesignCheckReport {
  std::vector<DesignFinding> findings;  // most severe first, production order within a severity
  std::vector<DesignSkip> skipped;      // in rule order
  std::vector<UnmeasuredFace> unmeasured;
};

inline constexpr MessageTemplate skip_no_build_direction{
    "design_check_skip.no_build_direction",
    "This rule is about how the part leans against the build direction, and no buildDirection was given. Send one to "
    "have it judged."};
inline constexpr MessageTemplate skip_sketch_unsolved{
    "design_check_skip.sketch_unsolved",
    "Nothing has solved this sketch since it last changed, so its degrees of freedom are not known yet. Call "
    "sketch.constrain, or open it in the window, and ask again."};
inline constexpr MessageTemplate skip_no_calibration{
    "design_check_skip.no_calibration",
    "This rule compares round holes and pins with what a fit calibration predicts they print at, and no calibration "
    "was given. Send calibration - a printer, material and nozzle from query.fit_calibrations - to have it judged."};
inline constexpr MessageTemplate skip_no_hole_readings{
    "design_check_skip.no_hole_readings",
    "This body has round holes, and the calibration named recorded no hole readings, so it predicts nothing about "
    "them. Measure the coupon's holes and record them with core.set_fit_calibration."};
inline constexpr MessageTemplate skip_no_pin_readings{
    "design_check_skip.no_pin_readings",
    "This body has round pins, and the calibration named recorded no pin readings, so it predicts nothing about them. "
    "Measure the coupon's pins and record them with core.set_fit_calibration."};
inline constexpr MessageTemplate skip_fit_class_unstated{
    "design_check_skip.fit_class_unstated",
    "A feature.fit on this body names an ISO 286 class this build's table cannot state at its nominal, so those "
    "rounds were judged against their drawn size instead. query.fits says what the table states; feature.edit the "
    "fit to a class it does."};

// "critical" 0, "warning" 1, "info" 2, anything else 3.
int severity_rank(std::string_view severity);
bool is_design_rule_category(std::string_view category);
bool catalog_has_profile(const std::vector<catalog::DesignRuleEntry>& rules, std::string_view profile);

// The rules that apply, in catalog order: a body takes the thickness, overhang and fit rules, a
// sketch every other.
std::vector<const catalog::DesignRuleEntry*> select_design_rules(const std::vector<catalog::DesignRuleEntry>& rules,
                                                                 const DesignCheckRequest& request, bool body);

// Each per-face reading is made at most once, and only when a kept rule needs it.
DesignCheckReport check_body_design(const doc::Document& document, const doc::Body& body,
                                    const std::vector<catalog::DesignRuleEntry>& rules,
                                    const DesignCheckRequest& request);
DesignCheckReport check_sketch_design(const sketch::Sketch& sketch, const std::vector<catalog::DesignRuleEntry>& rules,
                                      const DesignCheckRequest& request);

// The first calibration in store order with exactly this identity (numbers compared as numbers).
const print::FitCalibration* match_fit_calibration(const std::vector<print::FitCalibration>& store,
                                                   std::string_view printer, std::string_view material, double nozzle);
// "no calibrations at all", or every calibration as "printer / material / nozzle mm" joined by "; ".
std::string calibration_roster(const std::vector<print::FitCalibration>& store);

// What a recorded fit states of its band, each member as recorded where it is of its kind.
struct RecordedFit {
  std::optional<double> nominal;
  std::optional<std::string> designation;
  std::optional<double> lower;
  std::optional<double> upper;
};
// The band a recorded fit states; none when it states none (no nominal, a class the table cannot
// state there, or neither a class nor both deviations).
std::optional<catalog::FitBand> fit_band(const RecordedFit& fit);

}  // namespace kelvo::analysis
