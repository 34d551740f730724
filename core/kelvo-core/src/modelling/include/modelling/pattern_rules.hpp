#pragma once
// What every pattern command shares: instances numbered from the thing patterned (instance 0,
// never made) to `count` minus 1; the `skipInstances` argument that leaves copies out without
// moving the others; the refusal of a path too short for its copies; and the short number text
// those refusals print.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bus/command/outcome.hpp"
#include "kelvo/json.hpp"

namespace kelvo::bus {

// Instances 1 to `maximum`, at least one, each once; `suffix` ends the description.
json skip_instances_schema(std::uint64_t maximum, const std::string& suffix);

struct SkipInstances {
  std::vector<bool> skipped;  // per instance number; instance 0 never set
  std::uint64_t copies_left = 0;
};
// The mask of the `skipInstances` argument against `count` instances, or the refusal of the first
// entry that is outside the copies or named twice, or of a list that leaves no copy.
std::optional<Outcome> check_skip_instances(const json& args, std::uint64_t count, SkipInstances& skip);

// The last instance would sit `span` mm along a path only `total` mm long.
Outcome refuse_path_overrun(double span, double total, std::vector<std::string> entities);

// "%f" without its trailing zeros, nor a point left bare: 12.5 "12.5", 100 "100", 1e-7 "0".
std::string format_number_trimmed(double value);

}  // namespace kelvo::bus
