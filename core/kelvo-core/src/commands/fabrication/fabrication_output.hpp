#pragma once
// What the fabrication outputs share: the checks of `path`, `preview` and `open` before anything is
// read, and the atomic write of the finished bytes with the reply's `path`, `message` and opening.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bus/command/outcome.hpp"
#include "kelvo/json.hpp"

namespace kelvo::bus {

struct OutputRequest {
  bool preview = false;
  bool open = false;
  std::string path;
};

// The shared export checks in their order for a file of `extension`, `openable` the extensions
// `open` may hand the desktop; `sent` is what the command's own fields read.
std::optional<Outcome> read_output_request(const json& args, const OutputRequest& sent, std::string_view extension,
                                           const std::vector<std::string>& openable, OutputRequest& request);
// A flag given as true; anything else is off.
bool flag_sent(const json* value);

// Writes the bytes as every export does (6 attempts, 20 ms doubling, a stamped file beside a target
// that stays locked): the failure refusal for `holder`, or `result` with where the bytes landed.
Outcome write_output(const OutputRequest& request, const std::string& bytes, json result, std::string_view holder);

// The most characters a page's `title` holds, which its schema states.
inline constexpr std::size_t most_title_characters = 200;

// The schema of `title`: a string of at most most_title_characters.
json title_schema(std::string_view description);

// Today's UTC date, "%Y-%m-%d".
std::string utc_date_today();

}  // namespace kelvo::bus
