// view.provide_image: a render provider's answer to one render.requested event.
#include "bus/command/arguments.hpp"
#include "bus/schema/schema.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/connection.hpp"
#include "bus/command/context.hpp"
#include "bus/session/session.hpp"
#include "bus/session/session_work.hpp"
#include "render_commands.hpp"

namespace kelvo::bus {
namespace view_provide_image_detail {

// Carries a render provider's answer back to the render router, under the request id it was given.
// The schema lets a call through when it has data, failure or both, and provide_image leans on
// that when it reads failure without looking first. The handler turns the arguments into either a
// picture or an error, never both, and the router decides whether to take it. A refusal from the
// router becomes the command's failure.
constexpr std::uint64_t kLongestFailure = 4096;

struct ProvideArguments {
  TextField request_id{"requestId", "The requestId from the render.requested event being answered.",
                       {.required = true}};
  TextField format{"format", "The picture format; only png.", {.fallback = "png", .choices = {"png"}}};
  // Neither size is required, since a failure has no picture to measure. The handler reads an
  // absent one as 0.
  IntegerField width{"width", "The picture's width in pixels.", {.minimum = 1, .maximum = 8192}};
  IntegerField height{"height", "The picture's height in pixels.", {.minimum = 1, .maximum = 8192}};
  SchemaField data{"data", {{"type", "string"},
                            {"maxLength", kMostFileCharacters},
                            {"description", "Base64 PNG bytes. Omit when reporting a failure."}}};
  SchemaField failure{"failure", {{"type", "string"},
                                  {"maxLength", kLongestFailure},
                                  {"description", "Why the render failed, in plain language. Omit when sending an "
                                                  "image."}}};
};

// The schema says what the handler holds an answer to: an image or the reason there is none.
json data_or_failure(json schema) {
  // anyOf asks for at least one of the two keys, so a call with neither fails while a call with
  // both still passes.
  schema["anyOf"] = json::array({{{"required", {"data"}}}, {{"required", {"failure"}}}});
  return schema;
}

Outcome provide_image(Context& context) {
  const ProvideArguments& arguments = argument_fields<ProvideArguments>();
  const json& args = context.args;
  const std::string request_id = arguments.request_id.find(args).value_or("");
  const json* data = arguments.data.find(args);
  const json* failure = arguments.failure.find(args);
  // The schema holds that one of the two is a text.
  const bool has_data = data && data->is_string();
  // One of these two is filled and the other stays empty, which is how the router can tell a
  // picture from a failure.
  std::optional<RenderImage> image;
  std::optional<Error> failed;
  // When both were sent, data wins and the failure text is dropped.
  if (has_data) {
    // The format is written out because png is the schema's single choice. The 8192 limit on each
    // side fits well within the 32-bit cast.
    image = RenderImage{"png", static_cast<std::int32_t>(arguments.width.find(args).value_or(0)),
                        static_cast<std::int32_t>(arguments.height.find(args).value_or(0)), data->get<std::string>()};
  } else {
    // The provider's own sentence, exactly as it gave it.
    Error error;
    error.code = ErrorCode::render_failed;
    // Reached when data is not a text, so the schema's rule is what makes failure present here.
    // Loosening anyOf would leave this pointer null.
    error.message = failure->get<std::string>();
    error.hint = "Check the provider log; a simpler view or display style usually still renders.";
    failed = std::move(error);
  }
  // The client id comes from the connection and not from the arguments, so a provider answers as
  // itself. An empty result means the router took the answer.
  if (std::optional<Error> refused = context.session->work().render_router.provide_image(
          context.connection->client_id(), request_id, std::move(image), std::move(failed))) {
    return Outcome::failure(std::move(*refused));
  }
  // accepted speaks of the delivery, so a reported failure that the router took is also answered
  // with true.
  return Outcome::success({{"requestId", request_id}, {"accepted", true}});
}

}  // namespace view_provide_image_detail

CommandDef view_provide_image() {
  using namespace view_provide_image_detail;
  const ProvideArguments& arguments = argument_fields<ProvideArguments>();
  return {
      .name = "view.provide_image",
      .summary = "A render provider answering a render.requested event. Not for general clients \u2014 the reply half "
                 "of the screenshot round trip.",
      .schema = data_or_failure(object_schema({arguments.request_id, arguments.format, arguments.width,
                                               arguments.height, arguments.data, arguments.failure})),
      .handler = provide_image,
      .command_class = CommandClass::other,
      .road = Road::session,
  };
}

}  // namespace kelvo::bus
