#pragma once
// What the folder commands share: reading an argument that names a browser folder, and the id of
// a folder rebuilt from its number (null for the top of the document).
#include <cstdint>
#include <string_view>
#include <variant>

#include "bus/command/id_field.hpp"
#include "bus/command/outcome.hpp"
#include "kelvo/json.hpp"

namespace kelvo::bus {

// A folder named by its id, refused in the words of every command that names one.
struct NamedFolder : OfKind<doc::EntityKind::folder>, RecordLookup<doc::Folder> {
  static Outcome malformed(std::string_view argument, const std::string& text, bool is_an_id);
};
using FolderField = IdField<doc::Folder, NamedFolder>;
json folder_id_json(std::uint64_t number);

}  // namespace kelvo::bus
