#pragma once
// The tab half of the document family: which documents are open and which one each connection is on.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "bus/command/outcome.hpp"

namespace kelvo::bus {

class Registry;
class Session;
class Connection;
struct DocumentSlot;

void register_tabs_commands(Registry& registry);

// The slot of the open document with this id that the caller may see: never a held slot, except
// for a headless render provider, which draws the documents the video export holds.
std::optional<std::size_t> find_visible_slot(const Session& session, const Connection& caller, std::string_view id);
// The tab of this process, other than the caller's, that holds the lock of the file at `path`.
const DocumentSlot* slot_holding(const Session& session, const DocumentSlot& caller, const std::filesystem::path& path);
// A lock's holder as replies name it ({host, user, openedAt}); null when it names no host.
json lock_holder_json(const std::string& host, const std::string& user, const std::string& opened_at);
// "{id} is not an open document." with the hint the command names.
Outcome refuse_not_open_document(std::string_view id, bool hint_names_doc_open);

}  // namespace kelvo::bus
