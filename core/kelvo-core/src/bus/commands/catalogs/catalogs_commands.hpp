#pragma once
// The engineering catalogs and standards: the listings of the tables the core ships and of the
// catalogs the session holds with the user's overlay files laid over them.
namespace kelvo::bus {

class Registry;

// query.hole_standards, query.sheet_sizes and query.design_rules.
void register_catalogs_commands(Registry& registry);

}  // namespace kelvo::bus
