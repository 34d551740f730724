#pragma once
// What the folder commands share: reading an argument that names a browser folder, and the id of
// a folder rebuilt from its number (null for the top of the document).
#include <cstdint>
#include <string_view>
#include <variant>

#include "bus/command/outcome.hpp"
#include "kelvo/json.hpp"

namespace kelvo::doc {
class Document;
}

namespace kelvo::bus {

// The folder's number, or the refusal: not a folder id, or no such folder.
std::variant<std::uint64_t, Outcome> read_folder_argument(const doc::Document& document, const json& value,
                                                          std::string_view argument);
json folder_id_json(std::uint64_t number);

}  // namespace kelvo::bus
