#pragma once
// A component's bodies built again from its stored recipe: the recipe replayed in a scratch
// session, and what the scratch document then holds handed over as bodies, nested components and
// placements. Successful builds are kept, so another copy of the same component costs a copy of
// the build rather than a replay.
#include <string>
#include <vector>

#include "document/assembly.hpp"
#include "document/body.hpp"
#include "document/component_steps.hpp"
#include "kelvo/json.hpp"
#include "kernel/kernel_error.hpp"

namespace kelvo::bus {

struct Context;
class Registry;

struct ComponentBuild {
  std::vector<doc::ResultBody> bodies;  // in the built document's body order
  doc::ComponentImport import;          // its components and placements, nesting kept
  doc::PartMetadata metadata;
  std::string failure_sentence;  // empty when every step replayed
  json failure;                  // the first refused step's {message, messageId, messageArgs}
  kernel::KernelError copy_error;  // a body's shape could not be copied; no bodies then
};

// Builds kept at once before the store starts afresh.
inline constexpr std::size_t kept_component_builds = 64;

// The build of `recipe` (an array of {command, args} steps) into a document named `name` in the
// caller's units, with the caller's preferences and catalogs. Kept per recipe text, name, units,
// caller, preference values and registry; a failed build is not kept. Every build handed out has
// exact shapes of its own, sharing no topology with a kept build or another copy.
ComponentBuild build_component_from_recipe(const json& recipe, const std::string& name, Context& context,
                                           const Registry& registry);

}  // namespace kelvo::bus
