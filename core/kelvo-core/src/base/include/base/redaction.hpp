#pragma once
// Secrets a person hands the core (printer keys and access codes, tokens) never reach a log or a
// journal in the clear: every dump of command arguments for either passes through here.
#include <string>
#include <string_view>
#include <vector>

#include "kelvo/json.hpp"

namespace kelvo {

inline constexpr std::string_view redacted_text = "<redacted>";

// Members that carry a secret in the arguments of every command, whatever it declares.
bool is_always_secret_member(std::string_view member);

// A copy of the arguments in which the value of every secret-bearing member, at whatever depth, is
// "<redacted>": the always-secret ones and the command's own `secret_members`.
json redact_secrets(const json& args, const std::vector<std::string>& secret_members = {});

}  // namespace kelvo
