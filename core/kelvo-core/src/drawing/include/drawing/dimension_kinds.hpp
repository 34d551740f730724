#pragma once
// What follows from a dimension's kind: its family (what it measures: two corners, one circular
// edge, three corners), how many entities it stores, and the words its refusals use for them.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "document/drawing.hpp"

namespace kelvo::drawing {

// Decided by `dimension_measure_class` alone, so the ordinate kinds are linear.
enum class DimensionFamily : std::uint8_t { linear, circular, angular };

DimensionFamily dimension_family(doc::DimensionKind kind);
// 2 linear, 1 circular, 3 angular.
std::size_t dimension_entity_count(doc::DimensionKind kind);
// "linear", "circular", "angular".
std::string_view dimension_family_name(doc::DimensionKind kind);
// The example list the refusals print: ["vx:1.0", "vx:1.4"], ["eg:1.3"], ["vx:1.0", "vx:1.1", "vx:1.4"].
std::string_view dimension_entities_example(doc::DimensionKind kind);


}  // namespace kelvo::drawing
