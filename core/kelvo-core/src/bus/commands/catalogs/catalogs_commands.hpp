#pragma once
// The engineering catalogs and standards: the listings of the tables the core ships and of the
// catalogs the session holds with the user's overlay files laid over them. Each registration adds
// one command; the registry builder calls them in its fixed order.
namespace kelvo::bus {

class Registry;

void register_hole_standards_command(Registry& registry);  // query.hole_standards
void register_sheet_sizes_command(Registry& registry);     // query.sheet_sizes
void register_design_rules_command(Registry& registry);    // query.design_rules

}  // namespace kelvo::bus
