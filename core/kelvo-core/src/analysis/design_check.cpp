/*
 * Judges a body or a sketch against a catalog of design rules and reports findings, skipped rules
 * and unmeasured faces. Rules are first narrowed by the request's profile and category and by
 * whether they concern bodies. For a body, the measurements those rules need are taken once and
 * then shared by every rule; a sketch is judged on its recorded degrees of freedom. Findings hold
 * pointers into the caller's rule list, so that list must outlive the report. The remaining
 * functions find a printer calibration and turn a recorded fit into a tolerance band.
 */
#include "analysis/design_check.hpp"

#include <algorithm>
#include <cmath>

#include "analysis/face_reads.hpp"
#include "document/document.hpp"
#include "document/feature_faces.hpp"
#include "kelvo/entity_id.hpp"
#include "kernel/cylindrical_faces.hpp"
#include "sketch/sketch.hpp"

namespace kelvo::analysis {

namespace {

// A fit's band as it was recorded.
RecordedFit recorded_fit(const doc::FitParameters& fit) { return {fit.nominal, fit.designation, fit.lower, fit.upper}; }

using catalog::DesignRuleEntry;

// Lets the body check avoid measuring anything that no kept rule will read.
bool any_of_category(const std::vector<const DesignRuleEntry*>& rules, std::string_view category) {
  return std::any_of(rules.begin(), rules.end(), [&](const DesignRuleEntry* rule) { return rule->category == category; });
}

void sort_by_severity(std::vector<DesignFinding>& findings) {
  // The sort is stable, so findings of equal severity keep rule order and, within a rule, face
  // order.
  std::stable_sort(findings.begin(), findings.end(), [](const DesignFinding& a, const DesignFinding& b) {
    return severity_rank(a.rule->severity) < severity_rank(b.rule->severity);
  });
}

// What the fit rules share for one body. Holes and pins have separate calibration lines, and
// either may be missing.
struct FitReads {
  std::optional<print::FitLine> holes;
  std::optional<print::FitLine> pins;
  std::vector<kernel::CylindricalFace> rounds;
};

// One fit rule over every round of the body; the rule's own skips follow its findings.
void judge_fit_rule(const DesignRuleEntry& rule, const doc::Document& document, const doc::Body& body,
                    const FitReads& reads, DesignCheckReport& report) {
  // A rule without a limit is dropped silently, even for faces whose recorded fit would give a
  // band of its own.
  if (!rule.maxFitError) return;
  bool no_hole_readings = false;
  bool no_pin_readings = false;
  bool class_unstated = false;
  // The index doubles as the face index passed to face_id, so entries that are not present must
  // keep their slot in the list.
  for (std::size_t i = 0; i < reads.rounds.size(); ++i) {
    const kernel::CylindricalFace& round = reads.rounds[i];
    if (!round.present) continue;
    const std::optional<print::FitLine>& line = round.bore ? reads.holes : reads.pins;
    // Without a line for this kind of round nothing can be predicted. The flag is raised here and
    // reported once after the loop, however many faces it affects.
    if (!line) {
      (round.bore ? no_hole_readings : no_pin_readings) = true;
      continue;
    }
    // The calibration line maps a modelled diameter to the printed one: with scale 0.99 and offset
    // -0.1, a diameter of 10 prints at 9.8.
    const double predicted = line->scale * round.diameter + line->offset;
    const std::string face = body.face_id(i);
    if (const doc::Feature* fit = doc::fit_feature_of_face(document, face)) {
      const std::optional<doc::FitParameters> recorded = doc::fit_parameters(*fit);
      // A face with a usable band is judged against that band instead of the rule's general limit.
      if (const std::optional<catalog::FitBand> band = recorded ? fit_band(recorded_fit(*recorded)) : std::nullopt) {
        // The deviations are relative to the nominal. For nominal 10, lower 0 and upper 0.2, the
        // target is 10.1 and half the band is 0.1; a predicted 9.8 is 0.3 away and becomes a
        // finding.
        const double target = band->nominal + (band->lower + band->upper) / 2;
        const double half = (band->upper - band->lower) / 2;
        const double distance = std::abs(predicted - target);
        if (distance > half) {
          // The suggested diameter runs the calibration line backwards from the target: (10.1 +
          // 0.1) / 0.99 is about 10.303, which would print at 10.1.
          report.findings.push_back(
              {.rule = &rule,
               .entity_id = face,
               .measured = distance,
               .threshold = half,
               .nominal = round.diameter,
               .predicted = predicted,
               .fit_feature = doc::format_entity_id(doc::make_entity_id(doc::EntityKind::feature, fit->number)),
               .target = target,
               .suggested = (target - line->offset) / line->scale});
        }
        // Keeps a face inside its band from being judged a second time by the general limit.
        continue;
      }
      // The face has a fit feature but no band could be had from it. It falls through to the
      // general limit, and the report also notes the reason.
      class_unstated = true;
    }
    const double distance = std::abs(predicted - round.diameter);
    if (distance > *rule.maxFitError) {
      report.findings.push_back({.rule = &rule,
                                 .entity_id = face,
                                 .measured = distance,
                                 .threshold = *rule.maxFitError,
                                 .nominal = round.diameter,
                                 .predicted = predicted});
    }
  }
  // At most one entry per reason for this rule. The reasons are held by address because the report
  // stores a pointer to them.
  for (const auto& [noted, reason] : {std::pair{no_hole_readings, &skip_no_hole_readings},
                                      std::pair{no_pin_readings, &skip_no_pin_readings},
                                      std::pair{class_unstated, &skip_fit_class_unstated}}) {
    if (noted) report.skipped.push_back({rule.id, reason});
  }
}


}  // namespace

int severity_rank(std::string_view severity) {
  if (severity == "critical") return 0;
  if (severity == "warning") return 1;
  if (severity == "info") return 2;
  // An unknown severity sorts after all the known ones.
  return 3;
}

bool is_design_rule_category(std::string_view category) {
  return category == "thickness" || category == "overhang" || category == "sketch" || category == "fit";
}

bool catalog_has_profile(const std::vector<DesignRuleEntry>& rules, std::string_view profile) {
  return std::any_of(rules.begin(), rules.end(), [&](const DesignRuleEntry& rule) { return rule.profile == profile; });
}

// Empty profile or category text in the request means no filter on it. The result points into the
// given rules, so that vector must not be changed or destroyed while the pointers are in use.
std::vector<const DesignRuleEntry*> select_design_rules(const std::vector<DesignRuleEntry>& rules,
                                                        const DesignCheckRequest& request, bool body) {
  std::vector<const DesignRuleEntry*> kept;
  for (const DesignRuleEntry& rule : rules) {
    if (!request.profile.empty() && rule.profile != request.profile) continue;
    if (!request.category.empty() && rule.category != request.category) continue;
    // Every category other than these three counts as a sketch rule, including one the catalog
    // check does not recognise.
    const bool about_bodies = rule.category == "thickness" || rule.category == "overhang" || rule.category == "fit";
    if (about_bodies == body) kept.push_back(&rule);
  }
  return kept;
}

DesignCheckReport check_body_design(const doc::Document& document, const doc::Body& body,
                                    const std::vector<DesignRuleEntry>& rules, const DesignCheckRequest& request) {
  const std::vector<const DesignRuleEntry*> kept = select_design_rules(rules, request, true);
  // These stay empty when no kept rule needs them or when the request lacks the input, and the
  // loops below then find nothing to judge.
  std::vector<FaceWallRow> walls;
  std::vector<FaceDraftRow> drafts;
  FitReads fits;
  if (any_of_category(kept, "thickness")) walls = face_walls(body);
  if (request.build_direction && any_of_category(kept, "overhang")) drafts = face_drafts(body, *request.build_direction);
  if (request.calibration && any_of_category(kept, "fit")) {
    fits.holes = print::fit_line(request.calibration->holes);
    fits.pins = print::fit_line(request.calibration->pins);
    fits.rounds = kernel::find_cylindrical_faces(body.brep_solid().shape);
  }

  DesignCheckReport report;
  for (const DesignRuleEntry* rule : kept) {
    if (rule->category == "fit") {
      // Tested before the rule's own limit, so a fit rule is listed as skipped even if it has no
      // limit. Overhang rules treat a missing build direction the same way.
      if (!request.calibration) {
        report.skipped.push_back({rule->id, &skip_no_calibration});
      } else {
        judge_fit_rule(*rule, document, body, fits, report);
      }
    } else if (rule->category == "thickness") {
      if (!rule->minThickness) continue;
      for (const FaceWallRow& row : walls) {
        // The comparison is strict: with a minimum of 1.2, a wall of exactly 1.2 passes and 1.19
        // does not. An undefined measurement is no finding; it is listed after the loop.
        if (row.wall.defined && *rule->minThickness > row.wall.min_thickness) {
          report.findings.push_back({.rule = rule,
                                     .entity_id = row.face_id,
                                     .measured = row.wall.min_thickness,
                                     .threshold = *rule->minThickness});
        }
      }
    } else if (rule->category == "overhang") {
      if (!request.build_direction) {
        report.skipped.push_back({rule->id, &skip_no_build_direction});
        continue;
      }
      if (!rule->maxOverhang) continue;
      for (const FaceDraftRow& row : drafts) {
        if (row.draft.defined && row.draft.max_angle > *rule->maxOverhang) {
          report.findings.push_back({.rule = rule,
                                     .entity_id = row.face_id,
                                     .measured = row.draft.max_angle,
                                     .threshold = *rule->maxOverhang});
        }
      }
    }
  }
  // Done outside the rule loop so that a face is listed once per kind of measurement, not once for
  // each rule that wanted it.
  for (const FaceWallRow& row : walls) {
    if (!row.wall.defined) report.unmeasured.push_back({row.face_id, "thickness"});
  }
  for (const FaceDraftRow& row : drafts) {
    if (!row.draft.defined) report.unmeasured.push_back({row.face_id, "overhang"});
  }
  sort_by_severity(report.findings);
  return report;
}

DesignCheckReport check_sketch_design(const sketch::Sketch& sketch, const std::vector<DesignRuleEntry>& rules,
                                      const DesignCheckRequest& request) {
  DesignCheckReport report;
  // Passing false selects the rules that are not about bodies. Only the degrees of freedom limit
  // is read from them, so a rule without one is ignored.
  for (const DesignRuleEntry* rule : select_design_rules(rules, request, false)) {
    if (!rule->maxDof) continue;
    // Without a solve record there is no count to compare, so the rule is reported as skipped
    // rather than passed.
    if (!sketch.solve_record) {
      report.skipped.push_back({rule->id, &skip_sketch_unsolved});
    } else if (sketch.solve_record->dof > *rule->maxDof) {
      report.findings.push_back({.rule = rule,
                                 .entity_id = sketch::sketch_id_text(sketch),
                                 .measured = static_cast<double>(sketch.solve_record->dof),
                                 .threshold = static_cast<double>(*rule->maxDof)});
    }
  }
  sort_by_severity(report.findings);
  return report;
}

// Returns a pointer into the store, or null when nothing matches; the first match wins. All three
// values must be equal, and the nozzle is compared exactly, with no tolerance.
const print::FitCalibration* match_fit_calibration(const std::vector<print::FitCalibration>& store,
                                                   std::string_view printer, std::string_view material, double nozzle) {
  for (const print::FitCalibration& calibration : store) {
    if (calibration.printer == printer && calibration.material == material && calibration.nozzle == nozzle) {
      return &calibration;
    }
  }
  return nullptr;
}

std::string calibration_roster(const std::vector<print::FitCalibration>& store) {
  // The text is meant to be placed in a message, so an empty store gets words instead of an empty
  // string.
  if (store.empty()) return "no calibrations at all";
  std::string roster;
  for (const print::FitCalibration& calibration : store) {
    if (!roster.empty()) roster += "; ";
    roster += calibration.printer + " / " + calibration.material + " / " + print::format_fixed3(calibration.nozzle) +
              " mm";
  }
  return roster;
}

// Gives no band without a nominal size. A designation takes precedence over recorded deviations.
std::optional<catalog::FitBand> fit_band(const RecordedFit& fit) {
  if (!fit.nominal) return std::nullopt;
  catalog::FitBand band{.nominal = *fit.nominal};
  if (fit.designation) {
    band.designation = *fit.designation;
    const catalog::FitLookup looked = catalog::lookup_fit(band.designation, *fit.nominal);
    // A designation that the lookup cannot resolve ends here; recorded lower and upper values are
    // not used in its place.
    if (!looked.deviations) return std::nullopt;
    band.lower = looked.deviations->lower;
    band.upper = looked.deviations->upper;
    return band;
  }
  // Without a designation both limits are required, since one alone bounds no band.
  if (!fit.lower || !fit.upper) return std::nullopt;
  band.lower = *fit.lower;
  band.upper = *fit.upper;
  return band;
}

}  // namespace kelvo::analysis
