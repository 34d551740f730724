#pragma once
// Readers of what a printer answers over HTTP or MQTT, which is JSON of the printer's own making:
// they never fail, so a printer that answers something else reads as one that said nothing.
#include <optional>
#include <string>
#include <string_view>

#include "kelvo/json.hpp"
#include "kelvo/message_template.hpp"

namespace kelvo::print {

// A file sent that the printer started, whichever way it was sent.
inline constexpr MessageTemplate started_printing{"printer_send_detail.started",
                                                  "Sent {file} to {name}, and it started printing."};

// The member, or a shared null when the value is not an object or has none; a number member
// (integer or not) as a double; a string member that is not empty.
const json& json_member(const json& value, std::string_view key);
std::optional<double> json_number_member(const json& value, std::string_view key);
std::optional<std::string> json_text_member(const json& value, std::string_view key);

}  // namespace kelvo::print
