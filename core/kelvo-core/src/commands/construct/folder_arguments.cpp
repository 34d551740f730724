/*
 * Builds the two replies folder commands share: the refusal for text that is no folder id, which
 * quotes the argument name and the text received, and the JSON form of a folder number.
 */
#include "folder_arguments.hpp"

#include <string>

#include "document/organisation.hpp"
#include "kelvo/entity_id.hpp"

namespace kelvo::bus {
namespace folder_arguments_detail {

constexpr Refusal not_folder_id{
    ErrorCode::invalid_argument, "folder.not_folder_id", "`{argument}` is \"{id}\", which is not a folder ID.",
    "A folder is \"fd:<n>\", e.g. \"fd:1\". query.tree lists every one this document holds; doc.create_folder makes "
    "one."};

}  // namespace folder_arguments_detail

using namespace folder_arguments_detail;

Outcome NamedFolder::malformed(std::string_view argument, const std::string& text, bool is_an_id) {
  return Outcome::failure(not_folder_id, {{"argument", argument}, {"id", text}}, id_entities(text, is_an_id));
}

json folder_id_json(std::uint64_t number) {
  // Number 0 is no folder, so it becomes JSON null; 3 becomes "fd:3".
  if (number == 0) return nullptr;
  return doc::format_entity_id(doc::make_entity_id(doc::EntityKind::folder, number));
}

}  // namespace kelvo::bus
