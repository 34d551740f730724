/*
 * Holds the shipped design rules and lays the user's rules over them. load_design_rules gives
 * load_catalog_overlay the shipped rows together with apply_design_rules_overlay, which reads each
 * entry as a complete rule and then appends it, puts it in place of the row with the same id, or
 * drops it with a warning. The table in design_rule_categories ties each category to one threshold
 * key and its check, and the reader follows that table. Fields are not merged one by one, so an
 * entry that changes a shipped rule must still name its profile, category, severity and threshold.
 */
#include "catalog/design_rules_catalog.hpp"

#include <algorithm>
#include <cmath>

namespace kelvo::catalog {

const OverlayScheme design_rules_overlay{"The design rules overlay", "every rule is the shipped one", "rules", "id",
                                         "KELVO_DESIGN_RULES_FILE",  "design-rules.json"};

namespace {

// The fallback ref for an entry whose id is already in the table; the shipped citation must not
// stay beside a number it was not written for.
const char* const design_rule_replaced_ref =
    "Your own design-rules.json replaced this rule, so no published source is claimed for it. Add a ref beside it to "
    "name your own.";
// The fallback ref for an entry with a new id, where no rule was replaced.
const char* const design_rule_names_no_ref =
    "Your own design-rules.json, which names no published source for this number. Add a ref beside it to name your "
    "own.";

// The category table stores functions that take one json reference, and this wrapper has exactly
// that signature.
std::string check_design_length(const json& value) { return check_positive_number(value); }

// The value must have passed the check of its category row; for maxDof that check also keeps the
// cast within 32 bits. The last branch takes whatever key is left, so a further category needs a
// branch of its own or its number lands in maxFitError.
void set_threshold(DesignRuleEntry& rule, std::string_view key, const json& value) {
  if (key == "minThickness") rule.minThickness = value.get<double>();
  else if (key == "maxOverhang") rule.maxOverhang = value.get<double>();
  else if (key == "maxDof") rule.maxDof = static_cast<std::int32_t>(value.get<double>());
  else rule.maxFitError = value.get<double>();
}

// Stops at the first problem, so a refused entry leaves exactly one warning and an accepted one
// leaves none.
std::optional<DesignRuleEntry> read_design_rule(const std::string& id, const json& entry, std::string_view default_ref,
                                                Warnings& warnings) {
  DesignRuleEntry rule;
  rule.id = id;
  std::optional<std::string> profile = read_nonempty_text(entry, "profile");
  if (!profile) {
    report_entry(warnings, id, "it names no `profile`, and a rule belongs to the process profile it is written for.");
    return std::nullopt;
  }
  rule.profile = std::move(*profile);
  std::optional<std::string> category = read_nonempty_text(entry, "category");
  if (!category) {
    report_entry(warnings, id, "it names no `category`, and a rule is a category before it is a number.");
    return std::nullopt;
  }
  // Once the category is known to be in this table, the loop further down is certain to meet its
  // row and set one threshold.
  const std::vector<DesignRuleCategory>& categories = design_rule_categories();
  if (std::none_of(categories.begin(), categories.end(),
                   [&](const DesignRuleCategory& row) { return row.category == *category; })) {
    report_entry(warnings, entry_path(id, "category"),
                 "it is `" + *category + "`, and a rule is about thickness, overhang, sketch or fit - there is no "
                 "fifth.");
    return std::nullopt;
  }
  rule.category = std::move(*category);
  std::optional<std::string> severity = read_nonempty_text(entry, "severity");
  // A missing, empty or unknown severity gets the same message. The comparison is exact, so
  // "Warning" is refused.
  if (!severity || (*severity != "info" && *severity != "warning" && *severity != "critical")) {
    report_entry(warnings, entry_path(id, "severity"),
                 "it is not info, warning or critical - those three and no fourth. Severity orders findings and "
                 "refuses nothing.");
    return std::nullopt;
  }
  rule.severity = std::move(*severity);
  // All rows are visited, not just the rule's own, so that a threshold of another category is
  // noticed. A thickness rule with minThickness 0.8 and maxDof 2 has its minThickness stored,
  // passes the overhang row because maxOverhang is absent, and is then refused as a whole at
  // maxDof.
  for (const DesignRuleCategory& row : categories) {
    const json* value = find_member(entry, row.threshold_key);
    const std::string place = entry_path(id, row.threshold_key);
    if (row.category != rule.category) {
      // Only true absence is passed over; a foreign threshold set to null still refuses the rule.
      if (value == nullptr) continue;
      report_entry(warnings, place,
                   "a " + rule.category + " rule carries no `" + std::string(row.threshold_key) + "` - that is the " +
                       std::string(row.category) + " threshold.");
      return std::nullopt;
    }
    if (value == nullptr) {
      report_entry(warnings, place,
                   "a " + rule.category + " rule carries it, and this one carries no threshold to compare against.");
      return std::nullopt;
    }
    if (std::string reason = row.check(*value); !reason.empty()) {
      report_entry(warnings, place, reason);
      return std::nullopt;
    }
    set_threshold(rule, row.threshold_key, *value);
  }
  // A replacement does not keep the shipped label: the rule is the entry's, whole.
  rule.label = read_nonempty_text(entry, "label").value_or(id);
  rule.ref = read_nonempty_text(entry, "ref").value_or(std::string(default_ref));
  return rule;
}

}  // namespace

// The row order is also the order in which read_design_rule looks at thresholds, so it decides
// which problem of an entry is reported. The table is built on first use and lives until the
// program ends, so references to it stay valid.
const std::vector<DesignRuleCategory>& design_rule_categories() {
  static const std::vector<DesignRuleCategory> categories{
      {"thickness", "minThickness", check_design_length},
      {"overhang", "maxOverhang", check_overhang_angle},
      {"sketch", "maxDof", check_dof_count},
      {"fit", "maxFitError", check_design_length},
  };
  return categories;
}

const std::vector<DesignRuleEntry>& builtin_design_rules() {
  const char* const wall_04_ref =
      "one 0.4 mm extrusion width; a wall thinner than the nozzle is not sliced at all, so the geometry silently "
      "leaves the print rather than printing badly";
  const char* const overhang_ref =
      "the 45-degree rule of thumb: each layer is supported by about half the one below it, and past 45 degrees from "
      "the build direction the edge curls - confirm it against your own machine and cooling";
  // The four values after the severity are minThickness, maxOverhang, maxDof and maxFitError, and
  // a row fills just the one its category calls for: "fdm-0.4mm-wall" has 0.4 and then three empty
  // ones. Overlay entries find rows by id, so renaming an id here would turn a user's replacement
  // of that rule into an added rule.
  static const std::vector<DesignRuleEntry> rows{
      {"general-sketch-fully-constrained", "Sketch is fully constrained", "general", "sketch", "info", std::nullopt,
       std::nullopt, 0, std::nullopt,
       "a fully constrained sketch has zero degrees of freedom; anything above it can move when a parameter changes, "
       "so the drawing has not finished saying what it means"},
      {"fdm-0.4mm-wall", "FDM 0.4 mm nozzle: wall thinner than one extrusion", "fdm-0.4mm", "thickness", "critical",
       0.4, std::nullopt, std::nullopt, std::nullopt, wall_04_ref},
      {"fdm-0.4mm-overhang", "FDM 0.4 mm nozzle: overhang past 45 degrees", "fdm-0.4mm", "overhang", "warning",
       std::nullopt, 45, std::nullopt, std::nullopt, overhang_ref},
      {"fdm-0.4mm-fit", "FDM 0.4 mm nozzle: round hole or pin prints more than 0.1 mm off size", "fdm-0.4mm", "fit",
       "warning", std::nullopt, std::nullopt, std::nullopt, 0.1,
       "a common clearance budget: 0.1 mm on a diameter is about the gap between a press fit and a slip fit, so an "
       "error past it changes which one you get - confirm it against the fits your own parts need"},
      {"fdm-0.6mm-wall", "FDM 0.6 mm nozzle: wall thinner than one extrusion", "fdm-0.6mm", "thickness", "critical",
       0.6, std::nullopt, std::nullopt, std::nullopt,
       "one 0.6 mm extrusion width; a wall thinner than the nozzle is not sliced at all, so the geometry silently "
       "leaves the print rather than printing badly"},
      {"fdm-0.6mm-overhang", "FDM 0.6 mm nozzle: overhang past 45 degrees", "fdm-0.6mm", "overhang", "warning",
       std::nullopt, 45, std::nullopt, std::nullopt, overhang_ref},
      {"fdm-0.6mm-fit", "FDM 0.6 mm nozzle: round hole or pin prints more than 0.15 mm off size", "fdm-0.6mm", "fit",
       "warning", std::nullopt, std::nullopt, std::nullopt, 0.15,
       "the 0.4 mm nozzle's 0.1 mm clearance budget widened with the bead: a coarser nozzle cannot hold a finer fit, "
       "so a part meant for one is usually designed looser - confirm it against the fits your own parts need"},
      {"resin-msla-wall", "Resin (MSLA): wall thinner than 1 mm", "resin-msla", "thickness", "warning", 1.0,
       std::nullopt, std::nullopt, std::nullopt,
       "a common MSLA minimum for a wall that stands on its own; thinner cures and prints but cups and flexes as it "
       "finishes - confirm it against your own resin"},
      {"cnc-3axis-wall", "3-axis CNC: wall thinner than 0.8 mm", "cnc-3axis", "thickness", "warning", 0.8,
       std::nullopt, std::nullopt, std::nullopt,
       "a common machining-service minimum for a metal wall; thinner chatters and deflects away from the cutter "
       "rather than being cut - confirm it against your own machine, material and wall height"},
  };
  return rows;
}

// Returns a copy, which the overlay can edit without touching the shared shipped rows.
std::vector<DesignRuleEntry> shipped_design_rule_catalog() { return builtin_design_rules(); }

std::filesystem::path design_rules_overlay_path(const EnvSnapshot& env) {
  return overlay_path(env, design_rules_overlay);
}

DesignRulesLoad load_design_rules(const std::filesystem::path& path) {
  return load_catalog_overlay(path, design_rules_overlay, DesignRulesLoad{shipped_design_rule_catalog(), {}},
                              apply_design_rules_overlay);
}

// Starts from the shipped rows at each call, so the result depends on the document alone and not
// on an overlay applied earlier.
DesignRulesLoad apply_design_rules_overlay(const json& document) {
  DesignRulesLoad load{shipped_design_rule_catalog(), {}};
  apply_overlay_entries(document, design_rules_overlay, load.warnings, [&](const std::string& id, const json& entry) {
    // The search also covers rows appended by earlier entries, so a repeated new id replaces the
    // user's first rule instead of adding a second row with that id.
    auto row = std::find_if(load.entries.begin(), load.entries.end(),
                            [&](const DesignRuleEntry& existing) { return existing.id == id; });
    const bool found = row != load.entries.end();
    // `row` stays valid during this call because reading an entry adds to the warnings and leaves
    // the entries alone.
    std::optional<DesignRuleEntry> rule =
        read_design_rule(id, entry, found ? design_rule_replaced_ref : design_rule_names_no_ref, load.warnings);
    if (!rule) return;
    if (!found) {
      rule->source = EntrySource::user;
      load.entries.push_back(std::move(*rule));
    } else if (!design_rules_equal(*rule, *row)) {
      // The fresh rule takes over the old row's source before it is marked: a shipped row becomes
      // built_in_overridden, while a row the user added earlier remains `user`.
      rule->source = row->source;
      mark_overridden(rule->source);
      *row = std::move(*rule);
    }
  });
  return load;
}

// Id and source are left out: the caller has already matched the id, and the source is not
// something an entry states. Numbers are compared exactly. An entry that repeats a shipped rule's
// numbers but omits its label still differs, since the label then falls back to the id.
bool design_rules_equal(const DesignRuleEntry& a, const DesignRuleEntry& b) {
  return a.label == b.label && a.profile == b.profile && a.category == b.category && a.severity == b.severity &&
         a.minThickness == b.minThickness && a.maxOverhang == b.maxOverhang && a.maxDof == b.maxDof &&
         a.maxFitError == b.maxFitError && a.ref == b.ref;
}

// Zero is allowed here, unlike for a length, and the upper end is open: 0 and 89.9 pass, 90 does
// not.
std::string check_overhang_angle(const json& value) {
  if (!value.is_number()) return "it is not a number.";
  const double angle = value.get<double>();
  if (!std::isfinite(angle)) return "it is not a finite number.";
  if (angle < 0.0 || angle >= 90.0) {
    return "it is not at least 0 and less than 90 degrees, which is the lean query.draft can report - 0 is a wall "
           "along the build direction and 90 a face square to it.";
  }
  return {};
}

std::string check_dof_count(const json& value) {
  if (!value.is_number()) return "it is not a number.";
  const double count = value.get<double>();
  const std::string not_whole = "it is not a whole number, and a degree of freedom is one.";
  // Wholeness is tested before the sign, so -1.5 is reported as not whole and -1 as negative.
  if (!std::isfinite(count) || std::trunc(count) != count) return not_whole;
  if (count < 0.0) return "it is negative, and a sketch cannot have fewer than zero.";
  // What can still fail here is a count above 2147483647, which the 32-bit maxDof could not hold.
  if (!is_whole_number(value)) return not_whole;
  return {};
}

}  // namespace kelvo::catalog
