#include <utility>

#include "bus/command/connection.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/id_field.hpp"
#include "bus/command/session.hpp"
#include "render_commands.hpp"
#include "document/assembly.hpp"
#include "document/assembly_records.hpp"
#include "document/camera.hpp"
#include "document/document.hpp"
#include "document/organisation.hpp"
#include "document/organisation_records.hpp"

namespace kelvo::bus {

namespace render_shared_detail {

constexpr Refusal explode_state_id{ErrorCode::invalid_argument, "render.explode_state_id",
                                   "\"{state}\" is not an explode state ID.",
                                   "An explode state is \"ex:<n>\", e.g. \"ex:1\". query.explode_states lists every "
                                   "one this document holds."};
constexpr Refusal section_state_id{ErrorCode::invalid_argument, "render.section_state_id",
                                   "\"{state}\" is not a section state ID.",
                                   "A section state is \"sx:<n>\", e.g. \"sx:1\". query.section_states lists every "
                                   "one this document holds."};

json xyz(const Vec3& v) { return {{"x", v.x}, {"y", v.y}, {"z", v.z}}; }

// The state's id when the text is one of that kind; else the refusal, naming the text as an entity
// only when it is an id of some other kind.
std::optional<Outcome> check_state_id(const json& given, doc::EntityKind kind, const Refusal& malformed, std::string& id) {
  id = given.is_string() ? given.get<std::string>() : std::string();
  const std::optional<doc::EntityId> parsed = doc::parse_entity_id(id);
  if (parsed && parsed->kind == kind) return std::nullopt;
  return Outcome::failure(malformed, {{"state", id}}, parsed ? std::vector<std::string>{id} : std::vector<std::string>{});
}

json resolved_explode(const doc::Document& document, const doc::ExplodeState& state) {
  json offsets = json::array();
  for (const doc::ExplodeOffset& offset : state.offsets) {
    // A body deleted since the state was made has nothing left to pull apart.
    const doc::Body* body = document.find(offset.body);
    if (!body) continue;
    offsets.push_back({{"body", body->id}, {"offset", xyz(offset.offset)}});
  }
  return {{"explodeState", state.id}, {"offsets", std::move(offsets)}};
}

}  // namespace render_shared_detail

const std::vector<std::string>& picture_view_names() {
  static const std::vector<std::string> names{"front", "back", "left", "right", "top", "bottom", "home", "iso"};
  return names;
}

const std::vector<std::string>& display_styles() {
  static const std::vector<std::string> styles{"shaded", "shaded_edges", "wireframe", "zebra", "curvature"};
  return styles;
}

std::optional<Outcome> resolve_view_states(const json& args, const DocumentSlot& slot, json& explode, json& section) {
  using namespace render_shared_detail;
  const doc::Document& document = *slot.document;
  std::string id;
  if (auto given = args.find("explode"); given != args.end()) {
    if (auto refused = check_state_id(*given, doc::EntityKind::explode_state, explode_state_id, id)) return refused;
    const doc::ExplodeState* state = RecordLookup<doc::ExplodeState>::find(document, id);
    if (!state) return RecordLookup<doc::ExplodeState>::unknown(id);
    explode = resolved_explode(document, *state);
  }
  if (auto given = args.find("section"); given != args.end()) {
    if (auto refused = check_state_id(*given, doc::EntityKind::section_state, section_state_id, id)) return refused;
    const doc::SectionState* state = RecordLookup<doc::SectionState>::find(document, id);
    if (!state) return RecordLookup<doc::SectionState>::unknown(id);
    section = {{"sectionState", state->id}, {"plane", {{"origin", xyz(state->origin)}, {"normal", xyz(state->normal)}}}};
  }
  return std::nullopt;
}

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

std::size_t caller_body_count(const Session& session, const std::string& client_id) {
  const DocumentSlot& slot = session.documents[session.slot_index_for(client_id)];
  return slot.document ? slot.document->bodies().size() : 0;
}

Outcome request_picture(Context& context, const RenderCallState& wanted, const RenderAsk& ask, json reply) {
  Session& session = *context.session;
  const std::string client_id = context.connection->client_id();
  auto completion = [done = context.complete, &session, client_id, reply = std::move(reply)](const RenderResult& result) {
    if (!done) return;
    if (!result.ok) {
      done(Outcome::failure(result.error));
      return;
    }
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
  if (!session.render_router.request(wanted, std::move(completion), refusal, &request_id, ask)) {
    return Outcome::failure(std::move(refusal));
  }
  return deferred_outcome(request_id);
}

}  // namespace kelvo::bus
