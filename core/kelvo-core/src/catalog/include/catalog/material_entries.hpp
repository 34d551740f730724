#pragma once
// The materials the system knows: a name, a density, where the density came from, and a default
// look. A vocabulary, not a dependency: a body stores the numbers of a material, never a reference
// to a row, so a saved model's mass never depends on which machine opened it.
#include <optional>
#include <string>
#include <vector>

#include "catalog/entry_source.hpp"
#include "kelvo/values.hpp"

namespace kelvo::catalog {

// Three fractions from 0 to 1: the one colour spelling the system accepts here.
using RgbColour = doc::Colour;

struct MaterialEntry {
  std::string name;  // the key, compared exactly
  double density = 0.0;  // g/cm3, finite and above zero; never converted or rounded
  std::string ref;
  std::optional<RgbColour> appearance;  // absent never means black
  EntrySource source = EntrySource::built_in;
};

// The twelve shipped rows, without source; built on first use from any thread, shared and immutable.
const std::vector<MaterialEntry>& builtin_materials();
std::vector<MaterialEntry> shipped_material_catalog();

}  // namespace kelvo::catalog
