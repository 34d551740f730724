// query.render_providers: who can draw a picture now.
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/session/session.hpp"
#include "bus/session/session_work.hpp"
#include "render_commands.hpp"

namespace kelvo::bus {
namespace query_render_providers_detail {

// No provider at all is still a success, with an empty list and a count of 0, so a caller can look
// before asking for a picture without handling an error.
Outcome list_providers(Context& context) {
  const RenderRouter& router = context.session->work().render_router;
  return Outcome::success({{"providers", router.providers_json()}, {"count", router.providers().size()}});
}

}  // namespace query_render_providers_detail

// Leaves needs_document unset, unlike export.video, because the handler reads nothing but the
// session's render router.
CommandDef query_render_providers() {
  using namespace query_render_providers_detail;
  return {
      .name = "query.render_providers",
      .summary = "Who can currently draw a screenshot. Empty means view.screenshot will fail with NO_RENDER_PROVIDER.",
      .schema = object_schema({}),
      .readOnly = true,
      .handler = list_providers,
      .command_class = CommandClass::other,
      .road = Road::session,
  };
}

}  // namespace kelvo::bus
