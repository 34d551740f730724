#pragma once
// A component's geometry built from its recipe: the recipe steps as replayable records, what a
// scratch document holds once the recipe has run (its bodies, nested components and placements and
// part metadata), deep copies of a finished build, and the process-wide cache of finished builds.
//
// The replay itself runs through the bus and lives with the command frames
// (`component_frame/component_build.hpp`); everything here is independent of who replays.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "document/body.hpp"
#include "document/component_steps.hpp"
#include "document/recorded.hpp"
#include "document/timeline.hpp"

namespace kelvo::doc {
class Document;
}

namespace kelvo::assembly {

struct ComponentBuild {
  // One per body of the scratch document, in document order; an exact body's solid is shared with
  // the scratch body until the build is copied.
  std::vector<doc::ResultBody> bodies;
  std::string failure;  // empty when the build succeeded
  doc::Recorded failure_details;  // the replay's refusal as its command worded it; null when the build succeeded
  doc::ComponentImport import;
  doc::PartMetadata metadata;
  // The STEP and IGES imports of the recipe that left some of their file's solids out, as a list of
  // what each answered when it ran and its operation; null when none did.
  doc::Recorded skipped_solids;

  bool failed() const { return !failure.empty(); }
};

// Appends the document's components and placements to the build's import block; the occurrence
// numbers of the captured placements, in capture order. A parent placement that comes after its
// child in the document is captured as no parent.
std::vector<std::uint64_t> capture_components(const doc::Document& document, ComponentBuild& build);

// What a scratch document ended up with once its recipe ran, into `build`: the metadata, the
// captured components and placements, and every body. An exact body brings its solid and a mesh
// body its triangles; a subdivision or field body cannot be carried into a component, so the build
// fails naming it.
void collect_component_build(const doc::Document& scratch, ComponentBuild& build);

// A copy sharing no topology with `build`; none when a solid cannot be copied.
std::optional<ComponentBuild> copy_component_build(const ComponentBuild& build);

// What one build is keyed by besides its recipe and name: the units of the calling document, the
// calling connection, the session's preferences as compact JSON and the registry replaying it.
struct BuildCaller {
  std::string units;
  std::string connection_id;
  std::string preferences;
  std::uintptr_t registry = 0;
};

// Six fields separated by U+001F: the recipe's text (`recipe_text`), the name, then the caller's
// fields.
std::string component_build_key(std::string_view recipe, std::string_view name, const BuildCaller& caller);

class ComponentBuildCache {
public:
  // A store never leaves more than this many builds; a full map is emptied whole.
  static constexpr std::size_t capacity = 64;

  // A deep copy of the build kept under `key`; none on a miss or when the copy fails.
  std::optional<ComponentBuild> copy_of(const std::string& key) const;
  void store(const std::string& key, ComponentBuild build);
  std::size_t size() const;
  bool holds(const std::string& key) const;
  // Emptied with the builds: what was found in a build is dropped with it.
  void clear();

  // The thread faces found on a threaded part's build, by that build's key and the thread's
  // radius; kept under the same capacity as the builds.
  std::optional<std::vector<std::string>> thread_faces_of(const std::string& key) const;
  void store_thread_faces(const std::string& key, std::vector<std::string> ids);

private:
  mutable std::mutex mutex_;
  std::unordered_map<std::string, ComponentBuild> builds_;
  std::unordered_map<std::string, std::vector<std::string>> thread_faces_;
};

ComponentBuildCache& component_build_cache();

// The build of `key`: a copy of the cached one when there is one, else what `replay` builds, kept
// for next time when it succeeded and read no file by its path. The caller never holds a solid the
// cache holds too.
ComponentBuild cached_component_build(const std::string& key, const std::function<ComponentBuild()>& replay);

// The thread faces of a threaded part whose unthreaded build `key` names, at `thread_radius`: the
// kept ids when there are some, else what `find` finds, kept for next time when it found some and
// read no file by its path. Finding them costs a replay of the recipe, as much as the build itself.
std::vector<std::string> cached_thread_faces(const std::string& key, double thread_radius,
                                             const std::function<std::vector<std::string>()>& find);

// Called by every command that reads a document file by its path while building: a build during
// which one did depends on a file its key does not cover, so it is never kept.
void note_file_read_by_path();

// How many times `cached_component_build` ran a replay in this process: what tests watch to tell a
// cache hit from a miss.
std::uint64_t component_build_replays();

}  // namespace kelvo::assembly
