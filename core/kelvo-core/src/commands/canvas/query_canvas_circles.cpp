// query.canvas_circles: the circles in a canvas's picture (holes, bosses, pins), where they sit on
// the canvas's plane and how big they are - a first draft to review, never a change.
#include <algorithm>

#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/id_field.hpp"
#include "bus/command/refusals.hpp"
#include "canvas_trace_forms.hpp"
#include "kelvo/number_text.hpp"

namespace kelvo::bus {
namespace query_canvas_circles_detail {

// Raised in circles_of, where the keys "maximum" and "minimum" must match the names in braces
// here.
constexpr Refusal max_below_min{
    ErrorCode::invalid_argument, "canvas.circles_max_below_min",
    "maxDiameter ({maximum} mm) is smaller than minDiameter ({minimum} mm), so no circle could be reported.",
    "Send a maxDiameter at least as large as minDiameter, or leave one out."};
// Handed to decode_canvas_for_tracing instead of being raised in circles_of, so this finder has
// its own code and wording for a check made in the shared decoding step.
constexpr Refusal too_large{
    ErrorCode::invalid_argument, "canvas.circles_picture_too_large",
    "{canvas}'s picture is {width} x {height} pixels, more than the {limit} million this finder looks at.",
    "Crop or scale the photo down in an image editor and import it again - a hole 40 pixels across is measured as "
    "well as one 400 across."};

// Only the canvas is needed. The other three may be left out, and each one left out keeps the
// default that picture::CircleOptions starts with.
struct CirclesArguments {
  IdField<doc::Canvas> canvas{"canvas",
                              "The canvas to look for circles in (cv:N). Import a photo with import.png or import.jpeg "
                              "first; query.tree's Reference folder lists every canvas."};
  NumberField min_diameter{
      "minDiameter",
      {{"type", "number"},
       {"exclusiveMinimum", 0},
       {"description",
        "The smallest circle to report, millimetres across on the canvas. Leave it out to report every circle at least "
        "8 pixels across - the smallest this finder can vouch for, and a floor a smaller value cannot lower. Raise it "
        "to ignore specks and texture."}},
      false};
  NumberField max_diameter{
      "maxDiameter",
      {{"type", "number"},
       {"exclusiveMinimum", 0},
       {"description", "The largest circle to report, millimetres across. Leave it out for no limit."}},
      false};
  IntegerField threshold{"threshold",
                         "The grey level, 0 black to 255 white, that splits the picture into dark and light. Leave it "
                         "out and the picture chooses its own (Otsu's method); the reply says which was used. Send one "
                         "when a shadow or a glare joins a hole to its surroundings.",
                         {.minimum = 0, .maximum = 255}};
};

// Turns pixel measures into millimetres: the centre goes through canvas_pixel_to_plane, the
// lengths are multiplied by the canvas's scale. At 0.05 mm per pixel, a circle 80 pixels across is
// reported as 4 mm and a residual of 0.4 pixels as 0.02 mm.
json circle_json(const doc::Canvas& canvas, const picture::FoundCircle& circle) {
  const double s = canvas.placement.mm_per_pixel;
  // The centre is mapped once and sent in two forms, as coordinates on the canvas's plane and as
  // the same spot in the document's space.
  const CanvasPlanePoint center = canvas_pixel_to_plane(canvas, circle.center);
  return {{"center", plane_xy_json(center)},
          {"point", {{"x", center.inDocument.x}, {"y", center.inDocument.y}, {"z", center.inDocument.z}}},
          {"diameter", circle.diameter * s},
          {"residual", circle.residual * s},
          {"ink", ink_text(circle.light)}};
}

// An area takes the scale twice, once for each direction: at 0.05 mm per pixel, 400 square pixels
// are 400 x 0.0025 = 1 square millimetre.
json untraced_region_json(const doc::Canvas& canvas, const picture::UntracedRegion& region) {
  const double s = canvas.placement.mm_per_pixel;
  return {{"center", plane_xy_json(canvas_pixel_to_plane(canvas, region.centroid))},
          {"area", region.area * s * s},
          {"ink", ink_text(region.light)}};
}

Outcome circles_of(Context& context) {
  const CirclesArguments& fields = argument_fields<CirclesArguments>();
  const json& args = context.args;
  // The id's text is kept beside the resolved record because both the decoding step and the reply
  // take it.
  const std::string canvas_text = fields.canvas.text(args);
  const Found<doc::Canvas> found = traced_canvas(context, fields.canvas);
  if (!found.record) return *found.refusal;
  const doc::Canvas& canvas = *found.record;
  const double s = canvas.placement.mm_per_pixel;

  picture::CircleOptions options;
  const std::optional<double> smallest = fields.min_diameter.find(args);
  const std::optional<double> largest = fields.max_diameter.find(args);
  // The finder works in pixels, so limits sent in millimetres are divided by the scale: 5 mm at
  // 0.05 mm per pixel is 100 pixels. A limit not sent leaves the option untouched.
  if (smallest) options.minDiameterPx = *smallest / s;
  if (largest) options.maxDiameterPx = *largest / s;
  // Judged on the millimetres as sent, before the picture is looked at.
  if (smallest && largest && *largest < *smallest) {
    // Reached only when both limits were sent; equal limits pass. A minimum of 5 with a maximum of
    // 3 is refused here, before any decoding is paid for.
    return Outcome::failure(max_below_min, {{"maximum", format_fixed4(*largest)}, {"minimum", format_fixed4(*smallest)}});
  }
  // The test is whether a level was sent, not whether it is non-zero, so a threshold of 0 still
  // overrides the picture's own choice.
  if (const std::optional<std::int32_t> level = grey_level(fields.threshold, args)) options.threshold = *level;
  // Filled by decode_canvas_for_tracing when it returns no picture, which is what lets the next
  // test dereference it. It is optional because there is no outcome to hold until then.
  std::optional<Outcome> refusal;
  const std::optional<picture::DecodedPicture> decoded = decode_canvas_for_tracing(canvas, canvas_text, too_large, refusal);
  if (!decoded) return *refusal;
  const picture::CircleSearch search = picture::find_circles(*decoded, options);

  // Started as arrays so that a search with no results replies with empty lists; a default json
  // value would be null.
  json circles = json::array(), untraced = json::array();
  // Circles are copied in the search's order with none skipped, so the index lists in concentric
  // and equal, passed on unchanged, keep matching the rows of this list.
  for (const picture::FoundCircle& circle : search.circles) circles.push_back(circle_json(canvas, circle));
  for (const picture::UntracedRegion& region : search.untraced) untraced.push_back(untraced_region_json(canvas, region));
  // The level used and whether the client sent it come from the search result, not from the
  // arguments, so the reply can state a level the picture chose for itself.
  return Outcome::success(trace_reply(canvas, canvas_text, search.threshold, search.thresholdSent,
                                       {{"circles", std::move(circles)},
                                        {"circlesFound", search.circlesFound},
                                        {"concentric", index_lists_json(search.concentric)},
                                        {"equal", index_lists_json(search.equal)},
                                        {"untraced", std::move(untraced)},
                                        {"untracedFound", search.untracedFound}}));
}

}  // namespace query_canvas_circles_detail

CommandDef query_canvas_circles() {
  using namespace query_canvas_circles_detail;
  const CirclesArguments& fields = argument_fields<CirclesArguments>();
  return {
      .name = "query.canvas_circles",
      .summary =
          "Finds the circles in a canvas's picture (holes, bosses, pins) and says where they sit on the canvas's plane "
          "and how big they are. It is a first draft and adds nothing to the model. Draw the circles you agree with "
          "through sketch.draw on a sketch on the canvas's own support (query.canvas reports it), where each center is "
          "that sketch's own coordinate. Dark and light circles are both found, because a hole is dark lit from the "
          "front and light lit from behind. Every region that is not a circle is listed under untraced rather than "
          "guessed at; circles that share a centre or a diameter are listed under concentric and equal. Every size is "
          "only as true as the canvas's calibration, which the reply repeats. Photograph the part square-on: a circle "
          "seen at an angle is an ellipse and is left untraced.",
      .schema = object_schema({fields.canvas, fields.min_diameter, fields.max_diameter, fields.threshold}),
      .readOnly = true,
      .handler = circles_of,
      .command_class = CommandClass::other,
  };
}

}  // namespace kelvo::bus
