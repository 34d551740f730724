// core.shutdown: the window that started the core stops it, unless another window still draws.
#include <stdexcept>

#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/connection.hpp"
#include "bus/command/context.hpp"
#include "bus/session/session.hpp"
#include "bus/session/session_settings.hpp"
#include "bus/session/session_work.hpp"

namespace kelvo::bus {

// Asks the render router how many windows other than the caller's are attached, and calls the
// session's stop_core only when there are none. A declined stop is still a success, so callers
// must read `stopping` to learn what happened.
CommandDef core_shutdown() {
  return {
      .name = "core.shutdown",
      .summary = "Stop the core gracefully, removing its discovery file. Enabled only when the core was launched with "
                 "--allow-remote-shutdown. Declined - stopping false, attachedWindows saying how many - while another "
                 "Kelvo window is attached to this core, because closing one window must not end the session another "
                 "is still drawing; the last window's close is the one that stops it.",
      .schema = object_schema({}),
      .handler =
          [](Context& context) {
            const std::size_t windows =
                context.session->work().render_router.count_other_windows(context.connection->client_id());
            // With two other windows attached the reply is stopping false and attachedWindows 2,
            // and stop_core is not touched.
            if (windows != 0) return Outcome::success({{"stopping", false}, {"attachedWindows", windows}});
            // An empty stop_core would throw bad_function_call when called; this names the cause
            // instead.
            if (!context.session->settings().stop_core) throw std::logic_error("core.shutdown runs in a session that cannot stop");
            context.session->settings().stop_core();
            return Outcome::success({{"stopping", true}});
          },
      .command_class = CommandClass::other,
      .road = Road::session,
  };
}

}  // namespace kelvo::bus
