/*
 * Builds the optional tolerance argument, whose schema admits only numbers greater than zero.
 */
#include "tolerance_field.hpp"

namespace kelvo::bus {

NumberField tolerance_field(std::string description) {
  return NumberField("tolerance", json{{"type", "number"}, {"exclusiveMinimum", 0}, {"description", std::move(description)}},
                     false);
}

}  // namespace kelvo::bus
