// view.screenshot: a rasterized picture of the caller's document, drawn by a render provider.
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "render_commands.hpp"

namespace kelvo::bus {
namespace view_screenshot_detail {

// Asks a render provider for a rasterized picture of the document in a chosen display style. The
// handler sets the style, lets describe_picture add the view, size and document or refuse, and
// then gives the description and the base reply to request_picture. It differs from view.render in
// the capability it asks for, in sending a style in place of tracing numbers, and in setting no
// time limit of its own.
struct ScreenshotArguments {
  // Left without a fallback so that the handler can tell a named view from none, which means the
  // shared camera.
  TextField view{"view",
                 "Named camera position, framed on the whole model. Omit it to shoot through the shared camera "
                 "exactly as it stands (query.camera reports where that is).",
                 {.choices = picture_view_names()}};
  TextField explode{"explode",
                    "The explode state to draw the picture through, e.g. \"ex:1\" - the bodies it offsets are drawn "
                    "pulled apart exactly as the state says, and every other body stays home. Omit it for the "
                    "assembled model, which is what a screenshot has always shown. Nothing about the model changes "
                    "either way. query.explode_states lists every state this document holds."};
  // Like explode, this is not read in the handler. Both reach describe_picture through the whole
  // args object, so they must stay in the schema even though no line below names them.
  TextField section{"section",
                    "The section state to draw the picture through, e.g. \"sx:1\" - the model is drawn cut open at "
                    "that state's saved plane, material on the side its normal points to removed. Omit it for the "
                    "whole model, which is what a screenshot has always shown. Nothing about the model changes either "
                    "way, and it composes with explode: offsets first, then the plane cuts where the bodies are drawn. "
                    "query.section_states lists every state this document holds."};
  // The defaults are larger than the path tracer's, 1024 x 768 against 640 x 480, while the limits
  // of 64 and 4096 are the same.
  IntegerField width{"width", "Picture width in pixels.", {.minimum = 64, .maximum = 4096, .fallback = 1024}};
  IntegerField height{"height", "Picture height in pixels.", {.minimum = 64, .maximum = 4096, .fallback = 768}};
  // The fallback has to remain one of the names display_styles() gives, or the schema would offer
  // a default that its own choices exclude.
  TextField style{"style", "Display style.", {.fallback = "shaded_edges", .choices = display_styles()}};
};

Outcome screenshot(Context& context) {
  const ScreenshotArguments& arguments = argument_fields<ScreenshotArguments>();
  const json& args = context.args;
  RenderCallState wanted;
  // Set before describe_picture runs, so the description it receives already has its style.
  wanted.style = arguments.style.read(args);
  json reply;
  // Fills wanted and reply when it returns nothing. When it returns an outcome, that refusal is
  // the answer and no provider is asked.
  if (auto refused = describe_picture(args, context.document_slot(), arguments.view.find(args),
                                      arguments.width.read(args), arguments.height.read(args), wanted, reply)) {
    return std::move(*refused);
  }
  // Echoes the style in effect, so a caller that left it out reads shaded_edges in the reply. It
  // is added once describe_picture has filled the reply.
  reply["style"] = wanted.style;
  // The empty second value means this command names no waiting time, where view.render passes its
  // timeout in milliseconds. The reply is moved, so nothing may be added to it after this line.
  return request_picture(context, wanted, RenderAsk{std::string(screenshot_capability), std::nullopt}, std::move(reply));
}

}  // namespace view_screenshot_detail

// Marked read-only because drawing leaves the document as it was, and as needing a document
// because the handler goes straight to its slot.
CommandDef view_screenshot() {
  using namespace view_screenshot_detail;
  const ScreenshotArguments& arguments = argument_fields<ScreenshotArguments>();
  return {
      .name = "view.screenshot",
      .summary =
          "Render the shared camera to a PNG \u2014 set the view with view.set_camera, then shoot it. Name a view "
          "instead to get that orientation framed on the whole model. Name an explode state to get the assembly drawn "
          "pulled apart; omitted, the model is drawn assembled. Name a section state to get the model drawn cut open "
          "at its saved plane; omitted, the model is drawn whole. The two compose: offsets first, then the plane cuts "
          "where the bodies are drawn. Served by whatever render provider is connected; the core never draws it "
          "itself. With no document open there is nothing to draw and the call is refused, rather than answered with "
          "an empty frame.",
      .schema = object_schema({arguments.view, arguments.explode, arguments.section, arguments.width,
                               arguments.height, arguments.style}),
      .readOnly = true,
      .handler = screenshot,
      .command_class = CommandClass::other,
      .needs_document = true,
      .road = Road::own,
  };
}

}  // namespace kelvo::bus
