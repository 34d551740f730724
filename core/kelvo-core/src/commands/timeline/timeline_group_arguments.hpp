#pragma once
// What the timeline group commands share: the features a request names, the group an argument
// names, and ids rebuilt from numbers.
#include <cstdint>
#include <string_view>
#include <variant>
#include <vector>

#include "bus/command/outcome.hpp"
#include "kelvo/json.hpp"

namespace kelvo::doc {
class Document;
}

namespace kelvo::bus {

// The numbers of the features the `features` member names (as sent; null when absent), each once in
// the order first named.
std::variant<std::vector<std::uint64_t>, Outcome> read_group_features(const doc::Document& document,
                                                                      const json* features);
std::variant<std::uint64_t, Outcome> read_timeline_group_argument(const doc::Document& document, const json& value,
                                                                  std::string_view argument);
std::string feature_id_text(std::uint64_t number);
// "tg:<n>", or null for 0.
json timeline_group_id_json(std::uint64_t number);

}  // namespace kelvo::bus
