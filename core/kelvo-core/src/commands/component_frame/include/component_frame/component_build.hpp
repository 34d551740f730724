#pragma once
// The build of a component from its recipe, for every command that brings a component's geometry
// into a document: inserting a document file, placing a component again, standard parts, linked and
// derived documents. The recipe is replayed in a scratch session nobody sees, under the caller's
// preferences and units, and the scratch document's bodies, nested components and placements and
// part metadata come back as one `assembly::ComponentBuild`.
//
// A failed build is one whose `failure` is not empty (its `failure_details` is the replay's first
// refusal as a message payload); callers refuse with it. Nothing here throws for a bad recipe, and
// no document of the caller's session changes. Replays nested in one another (a part that inserts
// a part) stop at the replay's nesting limit, so a document that reaches itself is refused.
#include <string>
#include <string_view>
#include <vector>

#include "assembly/component_build.hpp"
#include "assembly/recipe.hpp"
#include "assembly/standard_parts.hpp"
#include "kelvo/json.hpp"

namespace kelvo::bus {

struct Context;
struct Outcome;
class Registry;

// A copy of the cached build for this recipe, name and caller when there is one, else a fresh
// replay, kept for next time when it succeeded and read no file by its path. The solids returned
// are the caller's alone.
assembly::ComponentBuild cached_component_build(const json& recipe, const std::string& name, const Context& context,
                                                const Registry& registry);
// A part built from a recipe whose imports left some of their file's solids out says so in the
// reply as doc.open does (`skippedSolids`, each import by its operation in the part's recipe with
// the counts and solids it answered), and again when a document holding the step is opened.
void say_skipped_solids(const assembly::ComponentBuild& build, json& result, Outcome& outcome,
                        std::string_view command, std::string_view name);
// The same build, for callers that keep it: a value they own outright.
assembly::ComponentBuild build_component_from_recipe(const json& recipe, const std::string& name,
                                                     const Context& context, const Registry& registry);
// The replay alone, past the cache: for a build whose recipe reads a file that may have changed
// since the same recipe was last built (a linked part).
assembly::ComponentBuild replay_component_recipe(const json& recipe, const std::string& name, const Context& context,
                                                 const Registry& registry);

// What the cache keys the build by.
std::string component_build_key(const json& recipe, std::string_view name, const Context& context,
                                 const Registry& registry);

// The faces a standard part's cosmetic thread goes on: the recipe replayed in a scratch document of
// its own, and the cylindrical faces of its first body whose radius is `thread_radius`, as ids in
// face order. The recipe is deterministic, so the ids name the same faces when the component build
// replays it with the thread step appended. The ids found are kept beside the cached builds, under
// the key the unthreaded build would have. On failure `failure` says why and no id is returned.
std::vector<std::string> find_thread_faces(const json& steps, double thread_radius, const Context& context,
                                           const Registry& registry, assembly::RecipeFailure& failure);

}  // namespace kelvo::bus
