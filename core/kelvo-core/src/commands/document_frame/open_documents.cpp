/*
 * Finds the open document whose held lock covers a given file, and shapes a lock holder's identity
 * for replies.
 */
#include "document_frame/open_documents.hpp"

#include <system_error>

#include "bus/session/session.hpp"

namespace kelvo::bus {

const DocumentSlot* slot_holding(const Session& session, const DocumentSlot& caller, const std::filesystem::path& path) {
  for (const DocumentSlot& slot : session.documents) {
    if (&slot == &caller || !slot.lock.held()) continue;
    std::error_code error;
    // Equal paths match even when the file is gone; equivalent() adds links and other spellings,
    // and with an error_code it answers false instead of throwing.
    if (slot.lock.document_path() == path || std::filesystem::equivalent(slot.lock.document_path(), path, error)) {
      return &slot;
    }
  }
  return nullptr;
}

json lock_holder_json(const std::string& host, const std::string& user, const std::string& opened_at) {
  return host.empty() ? json(nullptr) : json{{"host", host}, {"user", user}, {"openedAt", opened_at}};
}

}  // namespace kelvo::bus
