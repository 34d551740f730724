#pragma once
// The sheet-metal rules' overlay file, laid over the shipped rules at start-up.
#include <filesystem>
#include <string>
#include <vector>

#include "base/build_info.hpp"
#include "catalog/catalog_overlay.hpp"
#include "catalog/sheet_metal_rule_entries.hpp"
#include "kelvo/json.hpp"

namespace kelvo::catalog {

using SheetMetalRulesLoad = CatalogLoad<SheetMetalRuleEntry>;

extern const OverlayScheme sheet_metal_rules_overlay;

std::filesystem::path sheet_metal_rules_overlay_path(const EnvSnapshot& env);
SheetMetalRulesLoad load_sheet_metal_rules(const std::filesystem::path& path);
SheetMetalRulesLoad apply_sheet_metal_rules_overlay(const json& document);

// Empty when acceptable, else the reason: strictly between 0 and 1.
std::string check_k_factor(const json& value);
// Fills `relief` only when the value reads.
std::string read_bend_relief(const json& value, BendRelief& relief);

}  // namespace kelvo::catalog
