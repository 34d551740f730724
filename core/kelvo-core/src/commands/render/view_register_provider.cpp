// view.register_provider: a connection declares itself able to draw pictures.
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/connection.hpp"
#include "bus/command/context.hpp"
#include "bus/session/session.hpp"
#include "bus/session/session_work.hpp"
#include "render_commands.hpp"

namespace kelvo::bus {
namespace view_register_provider_detail {

// A window is what view.screenshot asks first because a person is looking at it; an AI claiming
// to be one would have its pictures taken for what the person sees.
Error ai_viewport_refusal() {
  Error error;
  // The same code serves other bad arguments, so details.kind names the value that was turned down
  // for a client that does not read the message.
  error.code = ErrorCode::invalid_argument;
  error.message = "A connection that identified as ai cannot register a viewport provider.";
  error.hint =
      "viewport is the Kelvo window a person is looking at, which view.screenshot asks first. Register with kind "
      "headless to draw pictures yourself; query.render_providers lists every provider connected.";
  error.details = {{"kind", "viewport"}};
  return error;
}

// Every field may be left out: a call with no arguments asks for a headless provider named "render
// provider".
struct RegisterArguments {
  TextField name{"name", "Human-readable provider name, shown in errors and logs.", {.fallback = "render provider"}};
  TextField kind{"kind",
                 "viewport = an open app window (preferred, so the AI sees what the human sees; refused from a "
                 "connection that identified as ai); headless = a kelvo-render worker, or any client drawing its own "
                 "pictures.",
                 {.fallback = "headless", .choices = {"viewport", "headless"}}};
  // The default tells clients what omission means. The handler does not fill it in itself: when
  // the arguments hold no array, it passes an empty list to the router.
  SchemaField capabilities{
      "capabilities",
      {{"type", "array"},
       {"items", {{"type", "string"}, {"enum", {"screenshot", "render"}}}},
       {"maxItems", 16},
       {"default", {"screenshot"}},
       {"description",
        "What this provider can draw. screenshot = the rasterizer (view.screenshot); render = the path tracer "
        "(view.render). Omit it for screenshot only, which is what every provider written before the path tracer "
        "can do."}}};
};

// Settles the kind, then the right to that kind, then the capabilities, and registers last, so a
// refused connection leaves nothing behind in the router.
Outcome register_provider(Context& context) {
  const RegisterArguments& arguments = argument_fields<RegisterArguments>();
  const json& args = context.args;
  const std::string& client_id = context.connection->client_id();
  // A kind that does not parse falls back to headless, the kind with no claim to being the
  // person's window, so a viewport has to be asked for by its exact word.
  const ProviderKind kind = parse_provider_kind(arguments.kind.read(args)).value_or(ProviderKind::headless);
  if (kind == ProviderKind::viewport) {
    // Only a known identity of kind ai is refused. A connection that has not identified has no
    // author to look up and passes, as does one that identified as human.
    const std::optional<ClientIdentity> identity = lookup_author(*context.session, client_id);
    if (identity && identity->kind == "ai") return Outcome::failure(ai_viewport_refusal());
  }
  std::vector<std::string> capabilities;
  // The list is taken as sent, with order and repeats kept and entries that are not text skipped.
  // For example, ["render"] registers render alone; screenshot is not added to it here.
  if (const json* given = arguments.capabilities.find(args); given && given->is_array()) {
    for (const json& entry : *given) {
      if (entry.is_string()) capabilities.push_back(entry.get<std::string>());
    }
  }
  // The reply is built from the record the router returns, so the caller reads what was
  // registered, including the provider id, which it did not send.
  const ProviderInfo info =
      context.session->work().render_router.register_provider(client_id, arguments.name.read(args), kind, capabilities);
  return Outcome::success({{"providerId", info.provider_id},
                           {"name", info.name},
                           {"kind", provider_kind_name(info.kind)},
                           {"capabilities", info.capabilities},
                           {"since", info.since}});
}

}  // namespace view_register_provider_detail

// The schema is made from the same field objects the handler reads, so a field added to
// RegisterArguments must also be listed here for clients to see it.
CommandDef view_register_provider() {
  using namespace view_register_provider_detail;
  const RegisterArguments& arguments = argument_fields<RegisterArguments>();
  return {
      .name = "view.register_provider",
      .summary = "Declare this connection able to draw images. The core then routes view.screenshot to it, "
                 "and view.render to it when it says it can path-trace.",
      .schema = object_schema({arguments.name, arguments.kind, arguments.capabilities}),
      .handler = register_provider,
      .command_class = CommandClass::other,
      .road = Road::session,
  };
}

}  // namespace kelvo::bus
