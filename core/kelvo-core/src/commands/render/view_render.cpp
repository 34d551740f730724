// view.render: a path-traced picture of the caller's document, drawn by a provider that can trace.
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "render_commands.hpp"

namespace kelvo::bus {
namespace view_render_detail {

// Describes a path-traced picture and asks for it through the same helpers a screenshot uses.
// describe_picture checks the view, size and document and fills both the wanted picture and the
// base of the reply, or refuses. The handler then adds the tracing numbers to both, and
// request_picture takes them over together with the capability a provider must have and the time
// to wait. That order matters, because the reply is moved away in the last call.
struct RenderArguments {
  // There is no fallback on purpose of meaning: an absent view selects the shared camera, and a
  // default name here would make that case unreachable.
  TextField view{"view",
                 "Named camera position, framed on the whole model. Omit it to render through the shared camera "
                 "exactly as it stands (query.camera reports where that is).",
                 {.choices = picture_view_names()}};
  // The handler does not read explode or section by name; they travel to describe_picture inside
  // the whole args object.
  TextField explode{"explode",
                    "The explode state to draw the picture through, e.g. \"ex:1\" - the bodies it offsets are drawn "
                    "pulled apart exactly as the state says, and every other body stays home. Omit it for the "
                    "assembled model. query.explode_states lists every state this document holds."};
  TextField section{"section",
                    "The section state to draw the picture through, e.g. \"sx:1\" - the model is drawn cut open at "
                    "that state's saved plane, material on the side its normal points to removed. Omit it for the "
                    "whole model, and it composes with explode: offsets first, then the plane cuts where the bodies "
                    "are drawn. query.section_states lists every state this document holds."};
  // At the defaults this is 640 x 480 = 307,200 pixels, and with 64 samples each 19,660,800 paths.
  // The screenshot's default of 1024 x 768 would take 2.56 times as many.
  IntegerField width{"width", "Picture width in pixels (smaller than the screenshot's default: the cost is samples "
                              "times pixels).",
                     {.minimum = 64, .maximum = 4096, .fallback = 640}};
  IntegerField height{"height", "Picture height in pixels.", {.minimum = 64, .maximum = 4096, .fallback = 480}};
  // The upper limits multiply: 4096 x 4096 pixels at 4096 samples is 2^36, about 68.7 billion
  // paths, so raising any one of them raises the worst case by the same factor.
  IntegerField samples{"samples",
                       "Paths traced per pixel. More is less noisy and takes proportionally longer. The picture is a "
                       "function of this number, not a refinement of it: 128 samples is a different, more converged "
                       "image than 64, and two renders at the same count are byte-identical.",
                       {.minimum = 1, .maximum = 4096, .fallback = 64}};
  IntegerField bounces{"bounces",
                       "How many surfaces one path may touch. 1 is direct lighting only and is exact for a single "
                       "convex body; higher counts add the light that bounces between bodies and into pockets.",
                       {.minimum = 1, .maximum = 16, .fallback = 3}};
  // The minimum stays above zero because a linear multiplier of 0 would turn every picture black.
  NumberField exposure{"exposure",
                       "Linear multiplier applied before the tone map. Raise it if the render comes out uniformly "
                       "dark; it changes the photograph, never the model.",
                       {.minimum = 0.01, .maximum = 100.0, .fallback = 1.0}};
  // The maximum is the largest signed 32-bit integer. The fixed fallback of 0 is what makes two
  // calls without a seed ask for the same picture.
  IntegerField seed{"seed",
                    "Mixed into every path, so two renders of one scene at one sample count can be made to differ on "
                    "purpose. Leave it alone to get the same bytes every time.",
                    {.minimum = 0, .maximum = 2147483647, .fallback = 0}};
  // Given in seconds here and turned into milliseconds in the handler, so the range 15 to 3600
  // becomes 15,000 to 3,600,000.
  IntegerField timeout{"timeout",
                       "Seconds to wait for the provider before giving up. This is a patience limit, not a budget: the "
                       "renderer never trades samples for time, so raising it cannot change the picture and lowering "
                       "it cannot make one arrive sooner.",
                       {.minimum = 15, .maximum = 3600, .fallback = 300}};
};

Outcome render(Context& context) {
  const RenderArguments& arguments = argument_fields<RenderArguments>();
  const json& args = context.args;
  RenderCallState wanted;
  json reply;
  // view goes in through find, which keeps "not given" apart from a name, while the sizes go
  // through read, which supplies their fallbacks. A refusal returns here, before any provider has
  // been asked.
  if (auto refused = describe_picture(args, context.document_slot(), arguments.view.find(args),
                                      arguments.width.read(args), arguments.height.read(args), wanted, reply)) {
    return std::move(*refused);
  }
  // These numbers are the part of the request that the screenshot handler does not set. Each one
  // is read with its fallback, so the provider is sent four definite values.
  wanted.trace = {{"samples", arguments.samples.read(args)},
                {"bounces", arguments.bounces.read(args)},
                {"exposure", arguments.exposure.read(args)},
                {"seed", arguments.seed.read(args)}};
  // Copied from the trace and not from the arguments, so the reply states what was really used: a
  // call without samples gets 64 back. A new tracing number has to be added to this list as well
  // as to the trace.
  for (const char* key : {"samples", "bounces", "exposure", "seed"}) reply[key] = wanted.trace[key];
  // Not sent to the provider: only how long the router waits.
  const RenderAsk ask{std::string(render_capability), arguments.timeout.read(args) * 1000};
  // The default timeout of 300 seconds arrives here as 300,000. The outcome is passed on
  // unchanged, so whatever request_picture decides is the command's answer.
  return request_picture(context, wanted, ask, std::move(reply));
}

}  // namespace view_render_detail

// needs_document belongs with the handler's use of document_slot(). The schema is built from the
// same fields the handler reads, so limits and fallbacks are stated once.
CommandDef view_render() {
  using namespace view_render_detail;
  const RenderArguments& arguments = argument_fields<RenderArguments>();
  return {
      .name = "view.render",
      .summary =
          "Path-trace the shared camera to a PNG \u2014 the photographic picture, where view.screenshot is the "
          "working one. Name a view instead to get that orientation framed on the whole model; name an explode or "
          "section state exactly as a screenshot does. Lit by a studio environment alone: a Kelvo document holds no "
          "lights. Costs seconds to minutes, not milliseconds, and the picture is a function of samples and bounces "
          "\u2014 the same numbers always give the same bytes. Served by a render provider that declares the render "
          "capability; the core never draws it itself.",
      .schema = object_schema({arguments.view, arguments.explode, arguments.section, arguments.width,
                               arguments.height, arguments.samples, arguments.bounces, arguments.exposure,
                               arguments.seed, arguments.timeout}),
      .readOnly = true,
      .handler = render,
      .command_class = CommandClass::other,
      .needs_document = true,
      .road = Road::own,
  };
}

}  // namespace kelvo::bus
