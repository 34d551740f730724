/*
 * Looks up open documents by ID on behalf of a caller and words the refusal for an ID that is not
 * open. The lookup asks the session's render router whether the caller is a headless provider, and
 * that answer decides whether held slots count. The refusal has one sentence and two hints, chosen
 * by the command that refuses.
 */
#include "tabs_commands.hpp"

#include <algorithm>
#include <system_error>

#include "bus/command/connection.hpp"
#include "bus/session/session.hpp"
#include "bus/session/session_work.hpp"
#include "kelvo/messages.hpp"

namespace kelvo::bus {

namespace tabs_shared_detail {

constexpr MessageTemplate not_open_document{"tab.not_open_document", "{id} is not an open document."};
constexpr MessageTemplate not_open_document_hint{
    "tab.not_open_document.hint", "Call query.documents for the doc: IDs that are open, or doc.open to open a file."};
constexpr MessageTemplate not_open_document_hint_tab{"tab.not_open_document.hint_tab",
                                                     "Call query.documents for the doc: IDs that are open."};

bool is_headless_provider(const Session& session, const std::string& client_id) {
  // A client that is no provider gives an empty optional, which reads as false, so ordinary
  // connections do not see held slots.
  const std::optional<ProviderInfo> provider = session.work().render_router.find_provider(client_id);
  return provider && provider->kind == ProviderKind::headless;
}

}  // namespace tabs_shared_detail

std::optional<std::size_t> find_visible_slot(const Session& session, const Connection& caller, std::string_view id) {
  using namespace tabs_shared_detail;
  // Asked once before the loop, as it depends on the caller and not on the slot.
  const bool sees_held = is_headless_provider(session, caller.client_id());
  for (std::size_t i = 0; i < session.documents.size(); ++i) {
    const DocumentSlot& slot = session.documents[i];
    if (slot.document && slot.document->id() == id && (!slot.held || sees_held)) return i;
  }
  return std::nullopt;
}

Outcome refuse_not_open_document(std::string_view id, bool hint_names_doc_open) {
  using namespace tabs_shared_detail;
  return Outcome::failure(make_error(ErrorCode::invalid_argument, not_open_document,
                                     hint_names_doc_open ? not_open_document_hint : not_open_document_hint_tab,
                                     {{"id", id}}));
}

}  // namespace kelvo::bus
