#pragma once
// A successful answer holds a number wherever it says it does. The number writer can only write a
// NaN or an infinity as null, so an answer holding one would read as success with no figure: the
// pipeline refuses it instead, before anything of the command is kept.
#include <optional>
#include <string>
#include <string_view>

#include "bus/command/outcome.hpp"

namespace kelvo::bus {

// The place of the first number that is not finite in the outcome's result (its members' paths, as a
// schema violation names them) or in an event's payload ("events[i]." and the place in it).
std::optional<std::string> first_non_finite_place(const Outcome& outcome);

// RESULT_INVALID, naming the command and the place.
Error non_finite_result_refusal(std::string_view command, const std::string& place);

}  // namespace kelvo::bus
