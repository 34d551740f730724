#pragma once
// The slot that already holds a file, and who holds a document's file lock, as replies show it.
#include <filesystem>
#include <string>

#include "kelvo/json.hpp"

namespace kelvo::bus {

class Session;
struct DocumentSlot;

// The tab of this process, other than the caller's, that holds the lock of the file at `path`.
const DocumentSlot* slot_holding(const Session& session, const DocumentSlot& caller, const std::filesystem::path& path);
// A lock's holder as replies name it ({host, user, openedAt}); null when it names no host.
json lock_holder_json(const std::string& host, const std::string& user, const std::string& opened_at);

}  // namespace kelvo::bus
