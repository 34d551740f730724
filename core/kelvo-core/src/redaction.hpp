#pragma once
// Secrets a person hands the core (printer keys and access codes, tokens) never reach a log or a
// journal in the clear: every dump of command arguments for either passes through here.
#include <string_view>

#include "kelvo/json.hpp"

namespace kelvo {

inline constexpr std::string_view redacted_text = "<redacted>";

// Whether a member of this command's arguments carries a secret, at whatever depth it sits.
bool is_secret_member(std::string_view command, std::string_view member);

// A copy of the arguments in which the value of every secret-bearing member is "<redacted>".
json redact_secrets(std::string_view command, const json& args);

}  // namespace kelvo
