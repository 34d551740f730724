#pragma once
// The tab half of the document family: which documents are open and which one each connection is on.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "bus/command/outcome.hpp"
#include "document_frame/open_documents.hpp"

namespace kelvo::bus {

class Registry;
class Session;
class Connection;
struct DocumentSlot;

void register_tabs_commands(Registry& registry);

// The slot of the open document with this id that the caller may see: never a held slot, except
// for a headless render provider, which draws the documents the video export holds.
std::optional<std::size_t> find_visible_slot(const Session& session, const Connection& caller, std::string_view id);
// "{id} is not an open document." with the hint the command names.
Outcome refuse_not_open_document(std::string_view id, bool hint_names_doc_open);

}  // namespace kelvo::bus
