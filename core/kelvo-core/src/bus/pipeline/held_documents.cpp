/*
 * Turns away a journaled, changing command whose client stands on a held slot and answers nullopt
 * for the rest. The guard reads the slot and changes nothing, so run_in_process can ask it before
 * the handler runs.
 */
#include "pipeline/held_documents.hpp"

#include "bus/command/ai_control.hpp"
#include "bus/schema/registry.hpp"
#include "bus/session/session.hpp"

namespace kelvo::bus {
namespace held_documents_detail {

constexpr Refusal read_only{
    ErrorCode::invalid_argument, "held_document.read_only",
    "{held, select, yes {{id} is a model Kelvo is holding only while a video is drawn, so {command} cannot change "
    "it.} other {This is a model Kelvo is holding only while a video is drawn, so {command} cannot change it.}}",
    "Switch back to an open document with core.switch_document (query.documents lists them) and run it there."};

}  // namespace held_documents_detail

std::optional<Error> held_document_guard(const Session& session, std::string_view client_id, const CommandDef& command) {
  using namespace held_documents_detail;
  if (command.readOnly) return std::nullopt;
  const DocumentSlot& slot = session.documents[session.slot_index_for(client_id)];
  // A command that isn't read-only but isn't journaled either still runs on a held slot.
  if (!slot.held || !is_journaled_command(command)) return std::nullopt;
  const std::string* id = slot.document_id();
  // Without a document id the message takes its other wording, while "this" still fills documentId
  // in the details.
  const std::string shown = id ? *id : std::string("this");
  Error error = make_error(read_only, json{{"held", id ? "yes" : "no"}, {"id", shown}, {"command", command.name}});
  return with_details(std::move(error), json{{"documentId", shown}});
}

}  // namespace kelvo::bus
