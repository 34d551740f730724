#pragma once
// The design rules' overlay file, read once at start-up and laid over the shipped rules. An overlay
// entry is always a whole rule: one that names a shipped id replaces that row whole.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/build_info.hpp"
#include "catalog/catalog_overlay.hpp"
#include "catalog/design_rule_entries.hpp"
#include "kelvo/json.hpp"

namespace kelvo::catalog {

// One category with its threshold, in the order an entry's thresholds are examined.
struct DesignRuleCategory {
  std::string_view category;
  std::string_view threshold_key;
  std::string (*check)(const json& value);
};
const std::vector<DesignRuleCategory>& design_rule_categories();

using DesignRulesLoad = CatalogLoad<DesignRuleEntry>;

extern const OverlayScheme design_rules_overlay;

std::filesystem::path design_rules_overlay_path(const EnvSnapshot& env);
DesignRulesLoad load_design_rules(const std::filesystem::path& path);
DesignRulesLoad apply_design_rules_overlay(const json& document);

// Empty when acceptable, else the reason for the entry report.
std::string check_overhang_angle(const json& value);
// A whole number beyond the 32-bit range is refused as not whole: it is no count a sketch can have.
std::string check_dof_count(const json& value);

}  // namespace kelvo::catalog
