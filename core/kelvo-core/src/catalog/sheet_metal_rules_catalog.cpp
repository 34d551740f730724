/*
 * Merges a user's JSON document into a copy of the shipped folding rules, matched by id, and
 * gathers warnings for what it had to ignore. A known id is changed field by field, with each bad
 * value skipped by itself; an unknown id must be complete and sound in every required member or no
 * row is added. Both paths walk the same small table of numeric fields, so the checks and their
 * order are shared. A changed material, number or relief also drops the shipped ref unless the
 * entry gives one.
 */
#include "catalog/sheet_metal_rules_catalog.hpp"

#include <cmath>

namespace kelvo::catalog {

const OverlayScheme sheet_metal_rules_overlay{"The sheet-metal rules overlay", "every rule is the shipped one",
                                              "rules",  "id", "KELVO_SHEET_METAL_RULES_FILE",
                                              "sheet-metal-rules.json"};

namespace {

// Used for a new rule without a ref; the text after it is for a known rule whose numbers, material
// or relief were changed.
const char* const rule_names_no_ref =
    "Your own sheet-metal-rules.json, which names no published source for these numbers. Add a ref beside them to "
    "name your own.";
const char* const rule_replaced_ref =
    "Your own sheet-metal-rules.json replaced these numbers, so no published source is claimed for them. Add a ref "
    "beside them to name your own.";

const char* const mild_steel_ref =
    "typical air-bend practice, radius equal to thickness; K is a shop value - confirm it against your own press brake";
const char* const stainless_ref =
    "typical air-bend practice for austenitic stainless, which springs back further than mild steel; K is a shop "
    "value - confirm it against your own press brake";
const char* const aluminium_ref =
    "radius twice thickness because 6061 in a T temper cracks at the tighter radii mild steel takes; K is a shop value "
    "- confirm it against your own press brake";

// The three bend numbers in the order they are checked, with the check of each.
struct RuleNumber {
  // Names the JSON member, and must also appear in the list of required members that a new rule is
  // tested against.
  const char* key;
  // A pointer to member, so one loop can read and write the matching field of whichever rule it is
  // given.
  double SheetMetalRuleEntry::*field;
  std::string (*check)(const json&);
};

// Has the exact signature that the table's check pointer takes.
std::string check_rule_length(const json& value) { return check_positive_number(value); }

// The order decides which fault a new rule is refused for, since reading stops at the first bad
// number. A merge goes through all three and reports each bad one.
const RuleNumber rule_numbers[] = {
    {"thickness", &SheetMetalRuleEntry::thickness, check_rule_length},
    {"bendRadius", &SheetMetalRuleEntry::bendRadius, check_rule_length},
    {"kFactor", &SheetMetalRuleEntry::kFactor, check_k_factor},
};

// Gathers every missing member before refusing, so one warning names them all: an entry with only
// a material and a thickness is told about `bendRadius`, `kFactor` and `relief`. Label and ref may
// be left out.
std::optional<SheetMetalRuleEntry> read_new_sheet_metal_rule(const std::string& id, const json& entry,
                                                             Warnings& warnings) {
  std::string missing;
  for (const char* key : {"material", "thickness", "bendRadius", "kFactor", "relief"}) {
    if (find_member(entry, key) != nullptr) continue;
    if (!missing.empty()) missing += ", ";
    missing += std::string("`") + key + "`";
  }
  if (!missing.empty()) {
    report_entry(warnings, id,
                 "it is not a rule this build ships and it names no " + missing +
                     ", and a rule carries every number a bend needs.");
    return std::nullopt;
  }
  SheetMetalRuleEntry rule;
  rule.id = id;
  // The member is known to be present, so an empty result means it is not usable as a name.
  std::optional<std::string> material = read_nonempty_text(entry, "material");
  if (!material) {
    report_entry(warnings, entry_path(id, "material"), "it is not a name.");
    return std::nullopt;
  }
  rule.material = std::move(*material);
  for (const RuleNumber& number : rule_numbers) {
    // Dereferenced without a test because the list above has already proved the member present. A
    // key added to the number table but not to that list would make this a null dereference.
    const json& value = *find_member(entry, number.key);
    if (std::string reason = number.check(value); !reason.empty()) {
      report_entry(warnings, entry_path(id, number.key), reason);
      return std::nullopt;
    }
    rule.*number.field = value.get<double>();
  }
  if (std::string reason = read_bend_relief(*find_member(entry, "relief"), rule.relief); !reason.empty()) {
    report_entry(warnings, entry_path(id, "relief"), reason);
    return std::nullopt;
  }
  // Without a usable label the rule shows its id.
  rule.label = read_nonempty_text(entry, "label").value_or(id);
  rule.ref = read_nonempty_text(entry, "ref").value_or(rule_names_no_ref);
  rule.source = EntrySource::user;
  return rule;
}

// A non-empty text that differs replaces the field; any other value is ignored without a word.
bool replace_rule_text(std::string& field, const json& entry, std::string_view key) {
  std::optional<std::string> text = read_nonempty_text(entry, key);
  if (!text || *text == field) return false;
  field = std::move(*text);
  return true;
}

// Returns whether anything now differs, and keeps apart a new label from the changes that affect
// where the numbers came from. No field is recomputed from another: giving mild-steel-2mm a
// thickness of 2.5 leaves its bend radius at 2, its relief at 2 by 4 and its label at 2 mm.
bool merge_sheet_metal_rule_entry(SheetMetalRuleEntry& rule, const json& entry, Warnings& warnings) {
  const bool label = replace_rule_text(rule.label, entry, "label");
  // A new material counts as changed numbers, because the ref vouches for them in the old
  // material.
  bool numbers = replace_rule_text(rule.material, entry, "material");
  for (const RuleNumber& number : rule_numbers) {
    const json* value = find_member(entry, number.key);
    if (value == nullptr) continue;
    if (std::string reason = number.check(*value); !reason.empty()) {
      report_entry(warnings, entry_path(rule.id, number.key), reason);
    } else if (value->get<double>() != rule.*number.field) {
      rule.*number.field = value->get<double>();
      numbers = true;
    }
  }
  if (const json* value = find_member(entry, "relief")) {
    // The relief is replaced whole, never member by member. To widen a 2 by 4 rectangular relief
    // the entry must repeat its type and depth; a width alone is refused and the old relief stays.
    BendRelief relief;
    if (std::string reason = read_bend_relief(*value, relief); !reason.empty()) {
      report_entry(warnings, entry_path(rule.id, "relief"), reason);
    } else if (relief != rule.relief) {
      rule.relief = std::move(relief);
      numbers = true;
    }
  }
  bool ref = false;
  // Tests for a ref before trying to replace it, because the replacement also answers false when
  // the text is the same. Relying on that answer would overwrite a ref the user had deliberately
  // repeated.
  if (read_nonempty_text(entry, "ref")) {
    ref = replace_rule_text(rule.ref, entry, "ref");
  } else if (numbers) {
    // A new label says nothing about where the numbers came from, so it keeps the ref.
    rule.ref = rule_replaced_ref;
  }
  return label || numbers || ref;
}

}  // namespace

// Each row is written out in full, yet the numbers follow a pattern: steel and stainless fold at a
// radius of one thickness, aluminium at two. Where a relief is cut, its width is the thickness and
// its depth is thickness plus radius, as in 1.5 + 3.0 = 4.5. Nothing enforces this, so a change to
// one number means revisiting the others.
const std::vector<SheetMetalRuleEntry>& builtin_sheet_metal_rules() {
  static const std::vector<SheetMetalRuleEntry> rows{
      {"mild-steel-0.9mm", "Mild steel 0.9 mm", "Mild steel", 0.9, 0.9, 0.42, {"tear", std::nullopt, std::nullopt},
       mild_steel_ref},
      {"mild-steel-1.5mm", "Mild steel 1.5 mm", "Mild steel", 1.5, 1.5, 0.42, {"rectangular", 1.5, 3.0},
       mild_steel_ref},
      {"mild-steel-2mm", "Mild steel 2 mm", "Mild steel", 2.0, 2.0, 0.42, {"rectangular", 2.0, 4.0}, mild_steel_ref},
      {"mild-steel-3mm", "Mild steel 3 mm", "Mild steel", 3.0, 3.0, 0.42, {"rectangular", 3.0, 6.0}, mild_steel_ref},
      {"stainless-304-1.5mm", "Stainless steel 304, 1.5 mm", "Stainless steel 304", 1.5, 1.5, 0.45,
       {"round", 1.5, 3.0}, stainless_ref},
      {"stainless-304-2mm", "Stainless steel 304, 2 mm", "Stainless steel 304", 2.0, 2.0, 0.45, {"round", 2.0, 4.0},
       stainless_ref},
      {"aluminium-6061-1.5mm", "Aluminium 6061, 1.5 mm", "Aluminium 6061", 1.5, 3.0, 0.38, {"rectangular", 1.5, 4.5},
       aluminium_ref},
      {"aluminium-6061-3mm", "Aluminium 6061, 3 mm", "Aluminium 6061", 3.0, 6.0, 0.38, {"rectangular", 3.0, 9.0},
       aluminium_ref},
  };
  return rows;
}

// A copy the caller may alter, separate from the shared rows.
std::vector<SheetMetalRuleEntry> shipped_sheet_metal_rule_catalog() { return builtin_sheet_metal_rules(); }

std::filesystem::path sheet_metal_rules_overlay_path(const EnvSnapshot& env) {
  return overlay_path(env, sheet_metal_rules_overlay);
}

// Supplies an unaltered shipped load beside the apply function, which builds its own copy and
// never touches this one.
SheetMetalRulesLoad load_sheet_metal_rules(const std::filesystem::path& path) {
  return load_catalog_overlay(path, sheet_metal_rules_overlay,
                              SheetMetalRulesLoad{shipped_sheet_metal_rule_catalog(), {}},
                              apply_sheet_metal_rules_overlay);
}

// Warnings from both callbacks collect in the same load as the rows, which they reach by
// reference.
SheetMetalRulesLoad apply_sheet_metal_rules_overlay(const json& document) {
  SheetMetalRulesLoad load{shipped_sheet_metal_rule_catalog(), {}};
  const auto apply_entry = [&](const std::string& id, const json& entry) {
    merge_or_add(
        load.entries, id, [](const SheetMetalRuleEntry& row) -> const std::string& { return row.id; },
        [&](SheetMetalRuleEntry& row) { return merge_sheet_metal_rule_entry(row, entry, load.warnings); },
        [&] { return read_new_sheet_metal_rule(id, entry, load.warnings); });
  };
  apply_overlay_entries(document, sheet_metal_rules_overlay, load.warnings, apply_entry);
  return load;
}

// Both ends are excluded, so 0 and 1 are refused while 0.42 passes. Infinity and NaN are turned
// away earlier with a reason of their own.
std::string check_k_factor(const json& value) {
  if (!value.is_number()) return "it is not a number.";
  const double k = value.get<double>();
  if (!std::isfinite(k)) return "it is not a finite number.";
  if (!(k > 0.0 && k < 1.0)) {
    return "it is not strictly between 0 and 1, which is where across the thickness the neutral axis can sit.";
  }
  return {};
}

// Settles the type first, since it decides whether sizes are required or forbidden. The output is
// written only at the two successful ends, so a refusal leaves it as it was.
std::string read_bend_relief(const json& value, BendRelief& relief) {
  if (!value.is_object()) return "it is not an object with a type.";
  std::optional<std::string> type = read_nonempty_text(value, "type");
  if (!type) return "it names no `type`, and a relief is a shape before it is a size.";
  // Compared exactly, so `Round` is refused.
  if (*type != "rectangular" && *type != "round" && *type != "tear") {
    return "its type is `" + *type + "`, and a relief is rectangular, round or tear - there is no fourth.";
  }
  const json* width = find_member(value, "width");
  const json* depth = find_member(value, "depth");
  // A tear must not carry either size, even a valid one; the entry is refused rather than the size
  // dropped.
  if (*type == "tear") {
    if (width != nullptr || depth != nullptr) {
      return "a tear relief is a rip the material makes for itself rather than a cut-out, so it has no width and no "
             "depth to state.";
    }
    relief = BendRelief{"tear", std::nullopt, std::nullopt};
    return {};
  }
  if (width == nullptr || depth == nullptr) {
    return "a rectangular or round relief is a cut-out, so it states both a width and a depth.";
  }
  if (std::string reason = check_positive_number(width); !reason.empty()) return "its width is bad - " + reason;
  if (std::string reason = check_positive_number(depth); !reason.empty()) return "its depth is bad - " + reason;
  relief = BendRelief{std::move(*type), width->get<double>(), depth->get<double>()};
  return {};
}

}  // namespace kelvo::catalog
