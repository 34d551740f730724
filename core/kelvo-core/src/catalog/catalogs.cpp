/*
 * Loads the four catalogs one after another into the caller's Catalogs and gathers their warnings
 * in a single list, in load order.
 */
#include "catalog/catalogs.hpp"

#include "catalog/design_rules_catalog.hpp"
#include "catalog/hole_standard_catalog.hpp"
#include "catalog/materials_catalog.hpp"
#include "catalog/sheet_metal_rules_catalog.hpp"

namespace kelvo::catalog {

namespace {

// The loaded rows replace what `rows` held, so a second load leaves no old entries behind, while
// warnings are appended to those of the catalogs before.
template <typename Load, typename Rows>
void take_load(Load load, Rows& rows, std::vector<std::string>& warnings) {
  rows = std::move(load.entries);
  for (std::string& warning : load.warnings) warnings.push_back(std::move(warning));
}

}  // namespace

std::vector<std::string> load_catalogs(const EnvSnapshot& env, Catalogs& catalogs) {
  std::vector<std::string> warnings;
  take_load(load_hole_standards(hole_standards_overlay_path(env)), catalogs.hole_standards, warnings);
  take_load(load_materials(materials_overlay_path(env)), catalogs.materials, warnings);
  take_load(load_sheet_metal_rules(sheet_metal_rules_overlay_path(env)), catalogs.sheet_metal_rules, warnings);
  take_load(load_design_rules(design_rules_overlay_path(env)), catalogs.design_rules, warnings);
  return warnings;
}

}  // namespace kelvo::catalog
