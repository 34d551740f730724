// query.canvas_outline: the outline of the part a canvas's picture shows, and its holes, as short
// closed chains of lines and arcs on the canvas's plane - a first draft to review, never a change.
#include <algorithm>

#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/id_field.hpp"
#include "bus/command/refusals.hpp"
#include "canvas_trace_forms.hpp"

namespace kelvo::bus {
namespace query_canvas_outline_detail {

// Has its own error code, apart from the circle finder's, though both are passed to the same
// decode_canvas_for_tracing; a client can tell from the code which command's limit was met.
constexpr Refusal too_large{
    ErrorCode::invalid_argument, "canvas.trace_picture_too_large",
    "{canvas}'s picture is {width} x {height} pixels, more than the {limit} million this tracer looks at.",
    "Crop or scale the photo down in an image editor and import it again - an outline a thousand pixels across is "
    "traced as well as one five thousand across."};

// Tolerance and threshold may be left out, in which case picture::OutlineOptions keeps its own
// defaults. The definition below builds the schema from these same fields.
struct OutlineArguments {
  IdField<doc::Canvas> canvas{"canvas",
                              "The canvas whose part to outline (cv:N). Import a photo with import.png or import.jpeg "
                              "first; query.tree's Reference folder lists every canvas."};
  NumberField tolerance{
      "tolerance",
      {{"type", "number"},
       {"exclusiveMinimum", 0},
       {"description",
        "How far, in millimetres on the canvas, the traced lines and arcs may stray from the picture's edge. Leave it "
        "out for a pixel and a half. Raise it for a rough or noisy edge that comes back untraced; it is never taken "
        "below one pixel, where the trace would chase the pixels themselves."}},
      false};
  IntegerField threshold{"threshold",
                         "The grey level, 0 black to 255 white, that splits the picture into dark and light. Leave it "
                         "out and the picture chooses its own (Otsu's method); the reply says which was used. Send one "
                         "when a shadow joins the part to its background.",
                         {.minimum = 0, .maximum = 255}};
};

Outcome outline_of(Context& context) {
  const OutlineArguments& fields = argument_fields<OutlineArguments>();
  const json& args = context.args;
  const std::string canvas_text = fields.canvas.text(args);
  // Either a record or a refusal comes back, so the refusal may be dereferenced once the record is
  // known to be absent.
  const Found<doc::Canvas> found = traced_canvas(context, fields.canvas);
  if (!found.record) return *found.refusal;
  const doc::Canvas& canvas = *found.record;
  const double s = canvas.placement.mm_per_pixel;

  picture::OutlineOptions options;
  // The tracer measures in pixels: 0.1 mm on a canvas of 0.05 mm per pixel becomes 2 pixels. The
  // value is passed on even when it falls below one pixel; the reply accounts for that further
  // down.
  if (const std::optional<double> tolerance = fields.tolerance.find(args)) options.tolerancePx = *tolerance / s;
  // An explicit level of 0 counts as sent, since the optional is tested and not the number in it.
  if (const std::optional<std::int32_t> level = grey_level(fields.threshold, args)) options.threshold = *level;
  std::optional<Outcome> refusal;
  // Decoding comes after the arguments are read and gives either a picture or a filled refusal,
  // never a trace of a picture that could not be decoded.
  const std::optional<picture::DecodedPicture> decoded = decode_canvas_for_tracing(canvas, canvas_text, too_large, refusal);
  if (!decoded) return *refusal;
  const picture::OutlineTrace trace = picture::trace_outline(*decoded, options);

  // Explicit arrays keep both keys as lists in the reply when the part has no holes.
  json holes = json::array(), untraced_holes = json::array();
  for (const picture::TracedContour& hole : trace.holes) holes.push_back(traced_contour_json(canvas, hole));
  // Holes that could not be drawn as a short chain go through a different converter into a list of
  // their own, so a client that draws everything under holes never meets one without elements.
  for (const picture::TracedContour& hole : trace.untracedHoles) {
    untraced_holes.push_back(untraced_contour_json(canvas, hole));
  }
  // A reference into trace, not a copy; trace has to outlive the reply being built, which it does
  // as a local of this function.
  const picture::TracedContour& outline = trace.outline;
  // The tolerance is reported as applied, not as sent: it is raised to at least one pixel and
  // turned back into millimetres. With 0.05 mm per pixel, 0.02 mm sent is 0.4 pixels and is
  // reported as 0.05 mm, while 0.1 mm is 2 pixels and comes back as 0.1 mm. The two tests on
  // outline.kind exclude each other, so at most one of outline and untraced holds an object and
  // the other key stays present as null.
  return Outcome::success(trace_reply(
      canvas, canvas_text, trace.threshold, trace.thresholdSent,
      {{"tolerance", std::max(1.0, options.tolerancePx) * s},
       {"outline", outline.kind == picture::ContourKind::traced ? traced_contour_json(canvas, outline) : json(nullptr)},
       {"untraced",
        outline.kind == picture::ContourKind::untraced ? untraced_contour_json(canvas, outline) : json(nullptr)},
       {"holes", std::move(holes)},
       {"holesFound", trace.holesFound},
       {"untracedHoles", std::move(untraced_holes)},
       {"untracedHolesFound", trace.untracedHolesFound}}));
}

}  // namespace query_canvas_outline_detail

// The handler only reads the document and answers with a draft, hence readOnly; drawing the
// elements is left to a separate command.
CommandDef query_canvas_outline() {
  using namespace query_canvas_outline_detail;
  const OutlineArguments& fields = argument_fields<OutlineArguments>();
  return {
      .name = "query.canvas_outline",
      .summary =
          "Traces the outline of the part in a canvas's picture - the largest shape the picture's edge does not cut - "
          "as a short closed chain of lines and arcs placed on the canvas's plane. It is a first draft for a person to "
          "review and adds nothing to the model. Draw the elements you agree with through sketch.draw on a sketch on the "
          "canvas's own support (query.canvas reports it), where every point is that sketch's own coordinate: a line "
          "from start to end, an arc in threePoint mode through start, third and end, a circle from center and radius. "
          "The elements run in order around the outline and each begins exactly where the one before it ends; tangent "
          "joins, and lines along the sketch's horizontal or vertical axis, are listed under tangent, horizontal and "
          "vertical so that you can add those constraints. An outline that cannot be drawn as a short chain (a jagged, "
          "textured or very detailed edge) is left untraced, with how many pieces it would have taken, rather than "
          "handing over hundreds of segments. The holes are traced the same way and listed under holes, largest first, "
          "each in the outline's own shape (a round hole is one circle, a slot two lines and two arcs), to be drawn in "
          "the same sketch so that the profile has its holes; a hole that cannot be drawn as a short chain is listed "
          "under untracedHoles. Every size is only as true as the canvas's calibration, which the reply repeats.",
      .schema = object_schema({fields.canvas, fields.tolerance, fields.threshold}),
      .readOnly = true,
      .handler = outline_of,
      .command_class = CommandClass::other,
  };
}

}  // namespace kelvo::bus
