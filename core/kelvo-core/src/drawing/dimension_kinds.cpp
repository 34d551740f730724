/*
 * Maps a dimension kind to its family, and from the family to the entity count, the name and the
 * example list. The last three go through dimension_family, so a measure class other than 1 or 2
 * counts as linear in each of them.
 */
#include "drawing/dimension_kinds.hpp"

#include "drawing/vocabulary.hpp"

namespace kelvo::drawing {

DimensionFamily dimension_family(doc::DimensionKind kind) {
  switch (dimension_measure_class(kind)) {
    case 1: return DimensionFamily::circular;
    case 2: return DimensionFamily::angular;
    default: return DimensionFamily::linear;
  }
}

std::size_t dimension_entity_count(doc::DimensionKind kind) {
  switch (dimension_family(kind)) {
    case DimensionFamily::circular: return 1;
    case DimensionFamily::angular: return 3;
    default: return 2;
  }
}

std::string_view dimension_family_name(doc::DimensionKind kind) {
  switch (dimension_family(kind)) {
    case DimensionFamily::circular: return "circular";
    case DimensionFamily::angular: return "angular";
    default: return "linear";
  }
}

// Each list is as long as dimension_entity_count says, so changing a count means changing its
// example too.
std::string_view dimension_entities_example(doc::DimensionKind kind) {
  switch (dimension_family(kind)) {
    case DimensionFamily::circular: return R"(["eg:1.3"])";
    case DimensionFamily::angular: return R"(["vx:1.0", "vx:1.1", "vx:1.4"])";
    default: return R"(["vx:1.0", "vx:1.4"])";
  }
}

}  // namespace kelvo::drawing
