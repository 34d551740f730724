/*
 * Turns a replayed scratch document into a ComponentBuild and keeps finished builds in one
 * process-wide cache. A lookup hands out a copy with solids of its own, so a caller can work on it
 * without touching the cached one. On a miss the replay runs, and its result is stored if it did
 * not fail, can be copied, and no file read by path was noted meanwhile. Thread face ids are
 * cached beside the builds under a key extended by the radius.
 */
#include "assembly/component_build.hpp"

#include <algorithm>
#include <atomic>
#include <memory>

#include "document/document.hpp"
#include "document/recipe_json.hpp"
#include "kelvo/messages.hpp"
#include "kernel/tessellation.hpp"

namespace kelvo::assembly {
namespace {

// Keeps neighbouring key fields apart, so that "ab" with "c" and "a" with "bc" give different
// keys.
constexpr char key_separator = '\x1f';

// Bumped by every read of a file by its path on this thread; a build compares it before and after.
thread_local std::uint64_t files_read_by_path = 0;
std::atomic<std::uint64_t> replays_run{0};

// Indent -1 writes everything on one line, and the replace handler substitutes invalid UTF-8 where
// dump would otherwise throw.
std::string compact(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

doc::ResultBody result_body(const doc::Body& body) {
  doc::ResultBody result;
  result.shape_text = "placement";
  result.face_names = body.face_names;
  result.name = body.name;
  result.segments = body.segments;
  // An exact body whose solid is missing or empty falls through to the mesh branch; with no mesh
  // either, the result carries names and segments but no geometry.
  if (body.representation == "brep" && body.find_brep_solid() && !body.find_brep_solid()->empty()) {
    result.shape = body.shape;
  } else if (const mesh::Triangles* triangles = body.mesh_triangles()) {
    // Carried whole: a placed mesh part that arrived empty would silently lose its geometry.
    result.mesh = *triangles;
    result.mesh_self_intersection = body.mesh_self_intersection;
  }
  return result;
}

// Empties bodies and import so that a failed build never carries half a result; the failure text
// and its recorded details are rendered from the same args.
void fail_on_body(const doc::Body& body, ComponentBuild& build) {
  const json args = {{"name", body.name}, {"representation", body.representation}};
  constexpr std::string_view id = "component_build.body_not_carried";
  constexpr std::string_view text =
      "{name} is a {representation} body, and a component carries only exact and mesh bodies";
  build.failure = render_message(text, args);
  build.failure_details = doc::recorded(message_payload(build.failure, id, args));
  build.bodies.clear();
  build.import = {};
}

}  // namespace

// Fills the import's definitions and occurrences and returns the occurrence numbers in document
// order. A number's position in that list is what the indexes in the import refer to.
std::vector<std::uint64_t> capture_components(const doc::Document& document, ComponentBuild& build) {
  std::vector<std::uint64_t> components;
  for (const doc::Component& component : document.components()) {
    build.import.definitions.push_back({component.name, component.source, component.metadata});
    components.push_back(component.number);
  }
  std::vector<std::uint64_t> captured;
  for (const doc::Occurrence& occurrence : document.occurrences()) {
    doc::ImportedOccurrence placement;
    const auto component = std::find(components.begin(), components.end(), occurrence.component.value);
    // Component indexes count from 0, unlike parent indexes, which count from 1.
    placement.component_index = component == components.end() ? 0 : std::uint64_t(component - components.begin());
    const auto parent = occurrence.parent.value == 0
                            ? captured.end()
                            : std::find(captured.begin(), captured.end(), occurrence.parent.value);
    // Zero means no parent. With captured {4, 9} and parent 9 the position is 1 and the index 2. A
    // parent is found only if it was captured before its child, so document order matters here.
    placement.parent_index = parent == captured.end() ? 0 : std::uint64_t(parent - captured.begin()) + 1;
    placement.grounded = occurrence.grounded;
    build.import.occurrences.push_back(placement);
    captured.push_back(occurrence.number);
  }
  return captured;
}

void collect_component_build(const doc::Document& scratch, ComponentBuild& build) {
  build.metadata = scratch.metadata();
  const std::vector<std::uint64_t> captured = capture_components(scratch, build);
  for (const doc::Body& body : scratch.bodies()) {
    // These two kinds cannot be carried; the first one met fails the whole build and ends the
    // collection.
    if (body.representation == "subdiv" || body.representation == "field") {
      fail_on_body(body, build);
      return;
    }
    const auto placement = body.occurrence == 0 ? captured.end()
                                                : std::find(captured.begin(), captured.end(), body.occurrence);
    // Pushed in step with build.bodies, so entry i tells where body i belongs: 0 for no placement,
    // otherwise position plus one.
    build.import.body_occurrences.push_back(placement == captured.end() ? 0
                                                                        : std::uint64_t(placement - captured.begin()) + 1);
    build.bodies.push_back(result_body(body));
  }
}

// Returns nullopt when a solid cannot be duplicated, never a copy that still shares one.
std::optional<ComponentBuild> copy_component_build(const ComponentBuild& build) {
  ComponentBuild copy;
  copy.failure = build.failure;
  copy.failure_details = build.failure_details;
  copy.import = build.import;
  copy.metadata = build.metadata;
  copy.skipped_solids = build.skipped_solids;
  copy.bodies.reserve(build.bodies.size());
  for (const doc::ResultBody& body : build.bodies) {
    // This copy still points at the source's solid; the steps below swap in an independent one.
    // Bodies without exact geometry need nothing more.
    doc::ResultBody& copied = copy.bodies.emplace_back(body);
    if (!body.shape || body.shape->empty()) continue;
    try {
      auto solid = std::make_shared<kernel::Solid>();
      solid->shape = kernel::independent_copy(body.shape->shape);
      solid->face_labels = body.shape->face_labels;
      if (!solid->shape) return std::nullopt;
      copied.shape = std::move(solid);
    } catch (...) {
      // Whatever the kernel threw, this build cannot be handed out without sharing its solids.
      return std::nullopt;
    }
  }
  return copy;
}

// Joins everything that tells one build from another. Recipe "[]", name "Bolt", units "mm", two
// empty fields and registry 3 become "[]", "Bolt", "mm", "", "", "3", with a separator between
// neighbours. Empty fields keep their separator, so later ones do not shift.
std::string component_build_key(std::string_view recipe, std::string_view name, const BuildCaller& caller) {
  std::string key(recipe);
  for (std::string_view field : {name, std::string_view(caller.units), std::string_view(caller.connection_id),
                                 std::string_view(caller.preferences)}) {
    key += key_separator;
    key += field;
  }
  key += key_separator;
  key += std::to_string(caller.registry);
  return key;
}

std::optional<ComponentBuild> ComponentBuildCache::copy_of(const std::string& key) const {
  std::lock_guard lock(mutex_);
  const auto found = builds_.find(key);
  if (found == builds_.end()) return std::nullopt;
  // Copied under the lock, since another thread could otherwise replace or clear the entry midway.
  // Nullopt covers both a missing key and a build that cannot be copied.
  return copy_component_build(found->second);
}

void ComponentBuildCache::store(const std::string& key, ComponentBuild build) {
  std::lock_guard lock(mutex_);
  // A full cache is emptied as a whole before a new key goes in; overwriting a present key evicts
  // nothing.
  if (builds_.size() >= capacity && !builds_.contains(key)) builds_.clear();
  builds_.insert_or_assign(key, std::move(build));
}

std::size_t ComponentBuildCache::size() const {
  std::lock_guard lock(mutex_);
  return builds_.size();
}

bool ComponentBuildCache::holds(const std::string& key) const {
  std::lock_guard lock(mutex_);
  return builds_.contains(key);
}

void ComponentBuildCache::clear() {
  std::lock_guard lock(mutex_);
  builds_.clear();
  thread_faces_.clear();
}

std::optional<std::vector<std::string>> ComponentBuildCache::thread_faces_of(const std::string& key) const {
  std::lock_guard lock(mutex_);
  const auto found = thread_faces_.find(key);
  if (found == thread_faces_.end()) return std::nullopt;
  return found->second;
}

void ComponentBuildCache::store_thread_faces(const std::string& key, std::vector<std::string> ids) {
  std::lock_guard lock(mutex_);
  if (thread_faces_.size() >= capacity && !thread_faces_.contains(key)) thread_faces_.clear();
  thread_faces_.insert_or_assign(key, std::move(ids));
}

ComponentBuildCache& component_build_cache() {
  static ComponentBuildCache cache;
  return cache;
}

ComponentBuild cached_component_build(const std::string& key, const std::function<ComponentBuild()>& replay) {
  ComponentBuildCache& cache = component_build_cache();
  if (std::optional<ComponentBuild> hit = cache.copy_of(key)) return std::move(*hit);
  // Must be read before the replay, as the comparison afterwards is what reveals a file read.
  const std::uint64_t reads_before = files_read_by_path;
  ++replays_run;
  // No lock is held here, so two threads missing the same key may both replay, and the later store
  // wins.
  ComponentBuild fresh = replay();
  // The key does not cover what such a file contains, so a stored result could go stale when the
  // file changes.
  if (fresh.failed() || files_read_by_path != reads_before) return fresh;
  std::optional<ComponentBuild> copy = copy_component_build(fresh);
  if (!copy) return fresh;
  // The original goes into the cache and the copy to the caller.
  cache.store(key, std::move(fresh));
  return std::move(*copy);
}

std::vector<std::string> cached_thread_faces(const std::string& key, double thread_radius,
                                             const std::function<std::vector<std::string>()>& find) {
  ComponentBuildCache& cache = component_build_cache();
  // The radius as JSON writes it, which reads back to the same number.
  const std::string faces_key = key + key_separator + compact(json(thread_radius));
  if (std::optional<std::vector<std::string>> kept = cache.thread_faces_of(faces_key)) return std::move(*kept);
  const std::uint64_t reads_before = files_read_by_path;
  std::vector<std::string> found = find();
  // An empty result is not kept, so the next call searches again.
  if (!found.empty() && files_read_by_path == reads_before) cache.store_thread_faces(faces_key, found);
  return found;
}

// Call this on the thread running the replay: the counter is per thread, and a read noted
// elsewhere would not stop the caching.
void note_file_read_by_path() { ++files_read_by_path; }

std::uint64_t component_build_replays() { return replays_run.load(); }

}  // namespace kelvo::assembly
