/*
 * Turns a stored recipe back into bodies, definitions and placements, replaying it only when no
 * equal build is kept. A request becomes a text key, and the process-wide store is searched under
 * its mutex; a miss replays the steps into a scratch session and flattens the resulting document
 * into lists linked by index. A hit and a successful replay end in the same copying step, which
 * gives the caller its own copy of each non-empty exact shape. The mutex covers only lookup and
 * insertion, so neither the replay nor the shape copying holds up other sessions.
 */
#include "component_build.hpp"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/session.hpp"
#include "document/assembly_records.hpp"
#include "document/document.hpp"
#include "kernel/tessellation.hpp"
#include "replay/journal_replay.hpp"

namespace kelvo::bus {
namespace component_build_detail {

// Several sessions may build at once (a test's, a server's); the builds themselves run unlocked.
// Keyed by the recipe's hash and the rest of what the build depends on; the recipe itself is
// compared on a hit, so two recipes that share a hash never share a build. Hashing walks the
// recipe without writing it out, which matters for recipes that embed whole files.
struct KeptBuild {
  json recipe;
  ComponentBuild build;
};
struct KeptBuilds {
  std::mutex mutex;
  // A multimap, because recipes with colliding hashes share a key, and because two sessions that
  // miss at the same moment may each store the same build.
  std::multimap<std::string, KeptBuild> builds;
};

// The function-local static is created once, on the first call, and C++ guards that creation
// against concurrent callers.
KeptBuilds& kept() {
  static KeptBuilds store;
  return store;
}

std::string build_key(const json& recipe, const std::string& name, const std::string& units, const Context& context,
                      const Registry& registry) {
  // The registry is told apart by its address, so a build is reused only with the very registry
  // object that replayed it.
  json key = {{"recipe", std::hash<json>{}(recipe)},
              {"name", name},
              {"units", units},
              {"client", context.caller_id()},
              {"registry", reinterpret_cast<std::uintptr_t>(&registry)}};
  json preferences = json::object();
  for (const auto& [preference, value] : context.session->preferences.values) preferences[preference] = value;
  key["preferences"] = std::move(preferences);
  // With the replace handler, invalid UTF-8 in a name or a preference is substituted; the default
  // strict handler would throw here.
  return key.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Malformed input is passed on rather than refused here: anything but an array gives no records,
// and a step without a text command or object args still yields a record with that field left at
// its default.
std::vector<journal::Record> recipe_records(const json& recipe, const std::string& client) {
  std::vector<journal::Record> records;
  if (!recipe.is_array()) return records;
  records.reserve(recipe.size());
  for (const json& step : recipe) {
    journal::Record& record = records.emplace_back();
    // Read after emplace_back, so numbering starts at 1: the first step gets 1, the third gets 3.
    record.seq = records.size();
    record.clientId = client;
    const auto command = step.is_object() ? step.find("command") : step.end();
    if (step.is_object() && command != step.end() && command->is_string()) record.command = command->get<std::string>();
    const auto args = step.is_object() ? step.find("args") : step.end();
    if (step.is_object() && args != step.end() && args->is_object()) record.args = *args;
  }
  return records;
}

doc::ResultBody result_body(const doc::Body& body) {
  doc::ResultBody result;
  result.shape_text = body.shape_text;
  result.face_names = body.face_names;
  result.name = body.name;
  result.segments = body.segments;
  // Triangles win over an exact shape, and a body with neither triangles nor a "brep"
  // representation leaves both fields unset.
  if (const mesh::Triangles* triangles = body.mesh_triangles()) {
    result.mesh = *triangles;
    result.mesh_self_intersection = body.mesh_self_intersection;
  } else if (body.representation == "brep") {
    result.shape = body.shape;
  }
  return result;
}

// The built document's position (1-based) of each placement, in document order, so that a nested
// placement's parent always comes before it.
ComponentBuild take_build(const doc::Document& built) {
  ComponentBuild build;
  build.metadata = built.metadata();
  std::map<std::uint64_t, std::uint64_t> component_index;
  for (const doc::Component& component : built.components()) {
    // The size before the push is the 0-based index of the new definition: components numbered 4
    // and 7 become 0 and 1.
    component_index[component.number] = build.import.definitions.size();
    build.import.definitions.push_back({component.name, component.source, component.metadata});
  }
  std::map<std::uint64_t, std::uint64_t> position;
  for (const doc::Occurrence& occurrence : built.occurrences()) {
    doc::ImportedOccurrence& imported = build.import.occurrences.emplace_back();
    const auto found = component_index.find(occurrence.component.value);
    // An unknown component gets the index one past the last definition, since 0 would name a real
    // one.
    imported.component_index = found == component_index.end() ? build.import.definitions.size() : found->second;
    const auto parent = position.find(occurrence.parent.value);
    imported.parent_index = parent == position.end() ? 0 : parent->second;
    imported.grounded = occurrence.grounded;
    // The entry is already appended, so positions start at 1 and 0 is free to mean no parent. If
    // occurrence 5 sits inside occurrence 3, they get positions 1 and 2, and the second has
    // parent_index 1.
    position[occurrence.number] = build.import.occurrences.size();
  }
  for (const doc::Body& body : built.bodies()) {
    build.bodies.push_back(result_body(body));
    const auto owner = position.find(body.occurrence);
    // Pushed once per body, so this list stays in step with build.bodies; 0 marks a body in no
    // placement.
    build.import.body_occurrences.push_back(owner == position.end() ? 0 : owner->second);
  }
  return build;
}

ComponentBuild replay_build(const json& recipe, const std::string& name, const std::string& units, Context& context,
                            const Registry& registry) {
  std::unique_ptr<Session> scratch = make_scratch_session(*context.session);
  scratch->documents.front().put_document(doc::Document(name, units));
  const journal::ReplayResult replayed =
      journal::replay(recipe_records(recipe, context.caller_id()), registry, *scratch);
  // One refused step fails the whole build: what the other steps made is dropped with the scratch
  // session, and only the first failure is reported.
  if (replayed.refused > 0) {
    ComponentBuild failed;
    failed.failure_sentence = replayed.firstFailure.empty() ? "a recipe step was refused" : replayed.firstFailure;
    failed.failure = replayed.firstFailurePayload.is_object() ? replayed.firstFailurePayload
                                                              : json{{"message", failed.failure_sentence}};
    return failed;
  }
  const std::optional<doc::Document>& built = scratch->documents.front().document;
  return built ? take_build(*built) : ComponentBuild{};
}

// The build with every exact shape copied, so that each placement owns its topology.
ComponentBuild handed_out(const ComponentBuild& kept_build) {
  // This copy still shares its shape pointers with kept_build; the loop replaces them one by one
  // in the copy, leaving the kept build as it was.
  ComponentBuild build = kept_build;
  for (doc::ResultBody& body : build.bodies) {
    if (!body.shape || body.shape->empty()) continue;
    kernel::Solid copy{kernel::placed_copy(body.shape->shape, build.copy_error), body.shape->face_labels};
    if (build.copy_error.reports_failure()) {
      build.bodies.clear();
      return build;
    }
    body.shape = std::make_shared<const kernel::Solid>(std::move(copy));
  }
  return build;
}

}  // namespace component_build_detail

using namespace component_build_detail;

ComponentBuild build_component_from_recipe(const json& recipe, const std::string& name, Context& context,
                                           const Registry& registry) {
  const std::string units = context.document_slot().document ? context.document_slot().document->units() : "mm";
  const std::string key = build_key(recipe, name, units, context, registry);
  KeptBuilds& store = kept();
  // Held by value: once the lock is released another session may clear the store, and a reference
  // into it would dangle.
  std::optional<ComponentBuild> hit;
  {
    std::lock_guard lock(store.mutex);
    const auto [first, last] = store.builds.equal_range(key);
    for (auto found = first; found != last && !hit; ++found) {
      if (found->second.recipe == recipe) hit = found->second.build;  // shapes shared, copied below
    }
  }
  if (hit) return handed_out(*hit);
  ComponentBuild build = replay_build(recipe, name, units, context, registry);
  if (build.failure_sentence.empty()) {
    std::lock_guard lock(store.mutex);
    // With a limit of 64, the 65th stored build empties the store first and becomes its only
    // entry. Builds already handed out are unaffected.
    if (store.builds.size() >= kept_component_builds) store.builds.clear();
    store.builds.emplace(key, KeptBuild{recipe, build});
  }
  return handed_out(build);
}

}  // namespace kelvo::bus
