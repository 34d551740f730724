#pragma once
// The stock the system knows how to fold: a sheet of one material and thickness with the inside
// bend radius to fold it at, the K-factor that places the neutral axis, and the relief to cut where a
// bend meets an edge. A vocabulary, not a dependency: a body stores the four bend numbers of a rule,
// never a reference to a row, and nothing looks a rule up by id or material.
#include <string>
#include <vector>

#include "catalog/entry_source.hpp"
#include "kelvo/values.hpp"

namespace kelvo::catalog {

using BendRelief = doc::BendRelief;

struct SheetMetalRuleEntry {
  std::string id;  // the key, compared exactly
  std::string label;
  std::string material;  // spelled as a material's name, never looked up
  double thickness = 0.0;
  double bendRadius = 0.0;
  double kFactor = 0.0;
  BendRelief relief;
  std::string ref;
  EntrySource source = EntrySource::built_in;
};

// The eight shipped rows, without source; built on first use from any thread, shared and immutable.
const std::vector<SheetMetalRuleEntry>& builtin_sheet_metal_rules();
std::vector<SheetMetalRuleEntry> shipped_sheet_metal_rule_catalog();

}  // namespace kelvo::catalog
