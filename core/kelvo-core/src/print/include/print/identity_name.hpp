#pragma once
// The rule every printer and material name of a fit calibration meets. A calibration is found again
// by its names compared byte for byte, so a name is taken exactly as given and never trimmed.
#include <string_view>

#include "kelvo/reason.hpp"

namespace kelvo::print {

// Empty when the name is acceptable; `field` is the argument's name as the caller shows it.
Reason check_identity_name(std::string_view name, std::string_view field);

}  // namespace kelvo::print
