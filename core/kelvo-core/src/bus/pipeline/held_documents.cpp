#include "pipeline/held_documents.hpp"

#include "bus/registry.hpp"
#include "bus/session.hpp"
#include "pipeline/ai_control.hpp"

namespace kelvo::bus {

std::optional<Error> held_document_guard(const Session& session, std::string_view client_id, const CommandDef& command) {
  if (command.readOnly) return std::nullopt;
  const DocumentSlot& slot = session.documents[session.slot_index_for(client_id)];
  if (!slot.held || !is_journaled_command(command)) return std::nullopt;
  const std::string* id = slot.document_id();
  const std::string shown = id ? *id : std::string("this");
  Error error = make_error(
      ErrorCode::invalid_argument,
      {"held_document.read_only",
       "{held, select, yes {{id} is a model Kelvo is holding only while a video is drawn, so {command} cannot change "
       "it.} other {This is a model Kelvo is holding only while a video is drawn, so {command} cannot change it.}}"},
      {"held_document.read_only.hint",
       "Switch back to an open document with core.switch_document (query.documents lists them) and run it there."},
      json{{"held", id ? "yes" : "no"}, {"id", shown}, {"command", command.name}});
  return with_details(std::move(error), json{{"documentId", shown}});
}

}  // namespace kelvo::bus
