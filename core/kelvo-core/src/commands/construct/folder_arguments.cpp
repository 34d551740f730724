#include "folder_arguments.hpp"

#include <string>

#include "bus/command/record_lookups.hpp"
#include "document/document.hpp"
#include "document/organisation.hpp"
#include "kelvo/entity_id.hpp"

namespace kelvo::bus {
namespace {

constexpr Refusal not_folder_id{
    ErrorCode::invalid_argument, "folder.not_folder_id", "`{argument}` is \"{id}\", which is not a folder ID.",
    "A folder is \"fd:<n>\", e.g. \"fd:1\". query.tree lists every one this document holds; doc.create_folder makes "
    "one."};

}  // namespace

std::variant<std::uint64_t, Outcome> read_folder_argument(const doc::Document& document, const json& value,
                                                          std::string_view argument) {
  const std::string text = value.is_string() ? value.get<std::string>() : std::string();
  const std::optional<doc::EntityId> parsed = doc::parse_entity_id(text);
  if (!parsed || parsed->kind != doc::EntityKind::folder || parsed->owner) {
    std::vector<std::string> entities;
    if (parsed) entities.push_back(text);
    return Outcome::failure(not_folder_id, {{"argument", std::string(argument)}, {"id", text}}, std::move(entities));
  }
  const doc::Folder* folder = document.find_folder(text);
  if (!folder) return unknown_record_refusal(doc::EntityKind::folder, text);
  return folder->number;
}

json folder_id_json(std::uint64_t number) {
  if (number == 0) return nullptr;
  return doc::format_entity_id(doc::make_entity_id(doc::EntityKind::folder, number));
}

}  // namespace kelvo::bus
