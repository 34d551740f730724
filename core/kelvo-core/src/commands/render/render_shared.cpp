/*
 * Turns a picture command's arguments into a render request and carries one such request through
 * the render router. describe_picture fills the request and the part of the reply that echoes it;
 * request_picture then sends the request and returns a deferred outcome. When the router delivers
 * the result, the completion adds the picture to that reply and answers the caller.
 */
#include <utility>

#include "bus/command/connection.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/id_field.hpp"
#include "bus/session/session.hpp"
#include "bus/session/session_work.hpp"
#include "render_commands.hpp"
#include "document_frame/view_states.hpp"
#include "document/assembly.hpp"
#include "document/assembly_records.hpp"
#include "document/camera.hpp"
#include "document/document.hpp"
#include "document/organisation.hpp"
#include "document/organisation_records.hpp"
#include "modelling/camera_json.hpp"

namespace kelvo::bus {

const std::vector<std::string>& picture_view_names() {
  // A function-local static, so the returned reference stays valid for callers that keep it.
  static const std::vector<std::string> names{"front", "back", "left", "right", "top", "bottom", "home", "iso"};
  return names;
}

const std::vector<std::string>& display_styles() {
  static const std::vector<std::string> styles{"shaded", "shaded_edges", "wireframe", "zebra", "curvature"};
  return styles;
}

// Either the view or the camera is set in the request, not both. On a refusal reply is left
// untouched, but wanted is already partly filled and should not be sent.
std::optional<Outcome> describe_picture(const json& args, const DocumentSlot& slot, std::optional<std::string> view,
                                        std::int64_t width, std::int64_t height, RenderCallState& wanted, json& reply) {
  if (view) {
    wanted.view = *view;
  } else {
    wanted.camera = doc::camera_to_json(slot.camera);
  }
  wanted.width = static_cast<std::int32_t>(width);
  wanted.height = static_cast<std::int32_t>(height);
  wanted.document_id = slot.document->id();
  if (auto refused = resolve_view_states(args, slot, wanted.explode, wanted.section)) return refused;
  reply = {{"view", view ? json(*view) : json(nullptr)},
           {"camera", wanted.camera ? *wanted.camera : json(nullptr)},
           {"explode", wanted.explode.is_null() ? json(nullptr) : wanted.explode["explodeState"]},
           {"section", wanted.section.is_null() ? json(nullptr) : wanted.section["sectionState"]}};
  return std::nullopt;
}

Outcome deferred_outcome(std::string label) {
  Outcome outcome;
  outcome.deferred = true;
  outcome.deferredAs = std::move(label);
  return outcome;
}

// Looks the slot up at the time of the call, so a result that arrives late counts the bodies of
// the document the client is on by then.
std::size_t caller_body_count(const Session& session, const std::string& client_id) {
  const DocumentSlot& slot = session.documents[session.slot_index_for(client_id)];
  return slot.document ? slot.document->bodies().size() : 0;
}

Outcome request_picture(Context& context, const RenderCallState& wanted, const RenderAsk& ask, json reply) {
  Session& session = *context.session;
  const std::string client_id = context.connection->client_id();
  // Captures the client id and not the context, since the result can arrive after the handler has
  // returned. The session is held by reference and must outlive the request.
  auto completion = [done = context.complete, &session, client_id, reply = std::move(reply)](const RenderResult& result) {
    if (!done) return;
    if (!result.ok) {
      done(Outcome::failure(result.error));
      return;
    }
    // The lambda is not mutable, so its captured reply is const and has to be copied before fields
    // are added.
    json answer = reply;
    answer["format"] = result.format;
    answer["width"] = result.width;
    answer["height"] = result.height;
    answer["bodyCount"] = caller_body_count(session, client_id);
    answer["provider"] = provider_json(result.provider);
    answer["data"] = result.data;
    done(Outcome::success(std::move(answer)));
  };
  Error refusal;
  std::string request_id;
  // A refused request is answered right here; an accepted one is labelled with the request id the
  // router wrote.
  if (!session.work().render_router.request(wanted, std::move(completion), refusal, &request_id, ask)) {
    return Outcome::failure(std::move(refusal));
  }
  return deferred_outcome(request_id);
}

}  // namespace kelvo::bus
