// query.version: which build of the core a client is talking to, and which optional libraries it
// carries.
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/schema/registry.hpp"
#include "bus/session/session.hpp"
#include "bus/session/session_settings.hpp"

namespace kelvo::bus {
namespace query_version_detail {

// Turns the component list into one entry per component, in the order component_versions gives.
// Disabled components stay in with enabled false, so a client can tell a library that is not
// linked from one this build has no entry for.
json capabilities_json(const Registry& registry) {
  // Starts as an explicit array because a default json value is null; with no components the
  // client still receives [].
  json capabilities = json::array();
  for (const ComponentVersion& component : component_versions(registry)) {
    capabilities.push_back({{"name", component.name}, {"enabled", component.enabled}});
  }
  return capabilities;
}

// Joins two sources: the build fields come from the session's settings and the capabilities from
// the registry, so the handler needs both in its context. No document slot is read, which is why
// it answers with nothing open.
Outcome version_result(Context& context) {
  const BuildInfo& build = context.session->settings().build;
  return Outcome::success({{"id", build.id},
                           {"version", build.version},
                           {"commit", build.commit},
                           {"commits", build.commits},
                           {"dirty", build.dirty},
                           {"builtAt", build.builtAt},
                           {"build", build.build},
                           {"capabilities", capabilities_json(*context.registry)}});
}

}  // namespace query_version_detail

// Registered on Road::session since the answer is the same whichever document the connection is
// on.
CommandDef query_version() {
  using namespace query_version_detail;
  return {
      .name = "query.version",
      .summary =
          "Which build of this core is running. `id` is the build's ONE name - `<version>+<commits>.g<sha8>`, plus "
          "`.dirty.<hash>` when it was built from uncommitted changes - and it is the string the installer's "
          "VERSION.txt carries, the window shows, and every saved file's `generator` records, so quote `id` in a bug "
          "report and nothing else needs quoting. `commits` counts the commits behind it and only ever grows, so a "
          "build 'at or after' another is a number compare. Beside it: `version`, `commit`, `dirty`, `builtAt` (the "
          "date), `build` (the preset that produced it), and one `capabilities` entry per optional library saying "
          "whether that library is linked. The command surface depends on the build - a core with no geometry kernel "
          "never registers body.box at all. The capability list is open: read the entries that come back rather than "
          "naming keys, because a build gate added later appears here without a client change. It says nothing about "
          "the open document and never fails.",
      .schema = object_schema({}),
      .readOnly = true,
      .handler = version_result,
      .command_class = CommandClass::other,
      .road = Road::session,
  };
}

}  // namespace kelvo::bus
