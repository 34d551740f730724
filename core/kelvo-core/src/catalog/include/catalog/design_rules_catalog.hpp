#pragma once
// The manufacturability limits a part can be reviewed against. Each rule belongs to a process
// profile (a profile is no record: it is the rows that name it), is about one category and carries
// the one threshold of its category; severity orders findings and refuses nothing. An overlay entry
// is always a whole rule: one that names a shipped id replaces that row whole.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/build_info.hpp"
#include "catalog/catalog_overlay.hpp"
#include "kelvo/json.hpp"

namespace kelvo::catalog {

struct DesignRuleEntry {
  std::string id;  // the key, compared exactly
  std::string label;
  std::string profile;   // any word: "fdm-0.4mm", "general"
  std::string category;  // "thickness", "overhang", "sketch" or "fit"
  std::string severity;  // "info", "warning" or "critical"
  // Exactly the one of the category is present: absent means the rule is not about that, and 0 is a
  // real threshold.
  std::optional<double> minThickness;        // millimetres
  std::optional<double> maxOverhang;         // degrees from the build direction
  std::optional<std::int32_t> maxDof;        // degrees of freedom
  std::optional<double> maxFitError;         // millimetres of diameter
  std::string ref;
  EntrySource source = EntrySource::built_in;
};

// One category with its threshold, in the order an entry's thresholds are examined.
struct DesignRuleCategory {
  std::string_view category;
  std::string_view threshold_key;
  std::string (*check)(const json& value);
};
const std::vector<DesignRuleCategory>& design_rule_categories();

using DesignRulesLoad = CatalogLoad<DesignRuleEntry>;

extern const OverlayScheme design_rules_overlay;

// The nine shipped rows, without source; built on first use from any thread, shared and immutable.
const std::vector<DesignRuleEntry>& builtin_design_rules();
std::vector<DesignRuleEntry> shipped_design_rule_catalog();

std::filesystem::path design_rules_overlay_path(const EnvSnapshot& env);
DesignRulesLoad load_design_rules(const std::filesystem::path& path);
DesignRulesLoad apply_design_rules_overlay(const json& document);

// Agree in everything but the id and the source.
bool design_rules_equal(const DesignRuleEntry& a, const DesignRuleEntry& b);

// Empty when acceptable, else the reason for the entry report.
std::string check_overhang_angle(const json& value);
// A whole number beyond the 32-bit range is refused as not whole: it is no count a sketch can have.
std::string check_dof_count(const json& value);

}  // namespace kelvo::catalog
