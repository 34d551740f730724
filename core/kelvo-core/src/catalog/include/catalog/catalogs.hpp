#pragma once
// The four catalogs a session holds. Each starts with its shipped rows, so it is complete before
// its overlay file is read and whenever that file cannot be used; start-up lays the overlays over
// them once, and afterwards they are only read.
#include <string>
#include <vector>

#include "base/build_info.hpp"
#include "catalog/design_rule_entries.hpp"
#include "catalog/hole_standard_entries.hpp"
#include "catalog/material_entries.hpp"
#include "catalog/sheet_metal_rule_entries.hpp"

namespace kelvo::catalog {

struct Catalogs {
  std::vector<HoleStandardEntry> hole_standards = shipped_hole_standard_catalog();
  std::vector<MaterialEntry> materials = shipped_material_catalog();
  std::vector<SheetMetalRuleEntry> sheet_metal_rules = shipped_sheet_metal_rule_catalog();
  std::vector<DesignRuleEntry> design_rules = shipped_design_rule_catalog();
};

// Loads the overlays the environment names, in the order hole standards, materials, sheet-metal
// rules, design rules, putting each result in place of the catalog; the warnings in the order they
// arose, each a sentence for the log and the console.
std::vector<std::string> load_catalogs(const EnvSnapshot& env, Catalogs& catalogs);

}  // namespace kelvo::catalog
