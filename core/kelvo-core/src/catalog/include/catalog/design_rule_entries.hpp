#pragma once
// The manufacturability limits a part can be reviewed against. Each rule belongs to a process
// profile (a profile is no record: it is the rows that name it), is about one category and carries
// the one threshold of its category; severity orders findings and refuses nothing.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "catalog/entry_source.hpp"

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

// The nine shipped rows, without source; built on first use from any thread, shared and immutable.
const std::vector<DesignRuleEntry>& builtin_design_rules();
std::vector<DesignRuleEntry> shipped_design_rule_catalog();

// Agree in everything but the id and the source.
bool design_rules_equal(const DesignRuleEntry& a, const DesignRuleEntry& b);

}  // namespace kelvo::catalog
