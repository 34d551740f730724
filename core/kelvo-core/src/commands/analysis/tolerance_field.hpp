#pragma once
// The tolerance argument the geometric reads share: one positive length, in millimetres, each
// read describing what it compares within it and what leaving it out means.
#include <string>

#include "bus/command/arguments.hpp"

namespace kelvo::bus {

NumberField tolerance_field(std::string description);

}  // namespace kelvo::bus
