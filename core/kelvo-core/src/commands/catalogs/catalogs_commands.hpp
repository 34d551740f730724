#pragma once
// The engineering catalogs and standards: the listings of the tables the core ships and of the
// catalogs the session holds with the user's overlay files laid over them, the materials and
// sheet-metal rules bodies carry, limits and fits, and the tolerance stack.
namespace kelvo::bus {

class Registry;

// query.hole_standards, query.sheet_sizes, query.design_rules, query.materials, doc.set_material,
// query.sheet_metal_rules, doc.set_sheet_metal_rule, query.fits and query.tolerance_stack.
void register_catalogs_commands(Registry& registry);

}  // namespace kelvo::bus
