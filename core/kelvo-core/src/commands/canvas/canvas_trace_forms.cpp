/*
 * Turns the results of tracing a canvas's picture into replies, and prepares the picture for
 * tracing. On the way in, the canvas is resolved, its size is checked against a limit and the
 * picture is decoded to grey, with a refusal handed back if a step fails. On the way out, contours
 * measured in pixels are converted through canvas_pixel_to_plane, so points are given in plane
 * millimetres. Lengths are scaled by the canvas's millimetres per pixel and areas by its square.
 */
#include "canvas_trace_forms.hpp"

#include <algorithm>
#include <cmath>

#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "feature/vectors.hpp"

namespace kelvo::bus {

// Measures from the picture's centre, scales to millimetres, mirrors, rotates, then adds the
// origin. On a 200 by 100 canvas at 0.5 mm per pixel, pixel (150, 25) gives a = 25 and b = 12.5. A
// rotation of 90 degrees turns that into (-12.5, 25), and an origin of (10, 0) shifts it to (-2.5,
// 25). The result holds both this in-plane point and the matching point in space.
CanvasPlanePoint canvas_pixel_to_plane(const doc::Canvas& canvas, picture::PixelPoint pixel) {
  const doc::CanvasFrame& placement = canvas.placement;
  const double s = placement.mm_per_pixel;
  double a = (pixel.x - canvas.width_px * 0.5) * s;
  // Mirrors before the rotation, so the flip is about the picture's own upright axis and not about
  // an axis of the plane.
  if (placement.flip) a = -a;
  // Picture rows run down the screen; the plane's v runs up.
  const double b = (canvas.height_px * 0.5 - pixel.y) * s;
  const double theta = placement.rotation * 3.141592653589793 / 180.0;
  const double u = std::cos(theta) * a - std::sin(theta) * b + placement.origin_u;
  const double v = std::sin(theta) * a + std::cos(theta) * b + placement.origin_v;
  const PlaneFrame& frame = placement.support.frame;
  return {{u, v}, feature::plane_point(frame, u, v)};
}

json plane_xy_json(const CanvasPlanePoint& point) { return json::array({point.inPlane.x, point.inPlane.y}); }

json index_lists_json(const std::vector<std::vector<std::uint64_t>>& lists) {
  json out = json::array();
  for (const std::vector<std::uint64_t>& list : lists) out.push_back(list);
  return out;
}

const char* ink_text(bool light) { return light ? "light" : "dark"; }

namespace canvas_trace_forms_detail {

json xy(const doc::Canvas& canvas, picture::PixelPoint pixel) {
  return plane_xy_json(canvas_pixel_to_plane(canvas, pixel));
}

}  // namespace canvas_trace_forms_detail
using namespace canvas_trace_forms_detail;

// The numbers in horizontal and vertical are positions in the elements array. Exactly one element
// is therefore pushed for each traced element, in the same order, or those indices would point at
// the wrong one.
json traced_contour_json(const doc::Canvas& canvas, const picture::TracedContour& contour) {
  using picture::ElementKind;
  const double s = canvas.placement.mm_per_pixel;
  // A line within 2 degrees of a plane axis is offered a horizontal or vertical constraint; judged in
  // the plane, so a turned canvas offers what the sketch will see.
  const double t = std::tan(0.03490658503988659);
  json elements = json::array(), horizontal = json::array(), vertical = json::array();
  for (std::size_t i = 0; i < contour.elements.size(); ++i) {
    const picture::TraceElement& e = contour.elements[i];
    switch (e.kind) {
      case ElementKind::line: {
        const CanvasPlanePoint start = canvas_pixel_to_plane(canvas, e.start);
        const CanvasPlanePoint end = canvas_pixel_to_plane(canvas, e.end);
        elements.push_back({{"type", "line"},
                            {"start", plane_xy_json(start)},
                            {"end", plane_xy_json(end)},
                            {"residual", e.residual * s}});
        const double du = std::abs(end.inPlane.x - start.inPlane.x), dv = std::abs(end.inPlane.y - start.inPlane.y);
        // The tangent of 2 degrees is about 0.0349, so a line running 100 mm across may rise 3 mm
        // (3.49 >= 3) but not 4 mm. Absolute differences make the direction of the line
        // irrelevant. A line whose ends coincide passes both tests.
        if (du * t >= dv) horizontal.push_back(i);
        if (dv * t >= du) vertical.push_back(i);
        break;
      }
      case ElementKind::circle:
        elements.push_back({{"type", "circle"},
                            {"center", xy(canvas, e.center)},
                            {"radius", e.radius * s},
                            {"residual", e.residual * s}});
        break;
      // Whatever is neither a line nor a circle is written as an arc, so a new ElementKind would
      // need its own case above.
      default:
        elements.push_back({{"type", "arc"},
                            {"start", xy(canvas, e.start)},
                            {"third", xy(canvas, e.third)},
                            {"end", xy(canvas, e.end)},
                            {"center", xy(canvas, e.center)},
                            {"radius", e.radius * s},
                            {"residual", e.residual * s}});
        break;
    }
  }
  return {{"center", xy(canvas, contour.centroid)},
          {"area", contour.area * s * s},
          {"ink", ink_text(contour.light)},
          {"elements", std::move(elements)},
          {"tangent", index_lists_json(contour.tangentJoins)},
          {"horizontal", std::move(horizontal)},
          {"vertical", std::move(vertical)}};
}

// The short form for a contour given without its elements: same centre, area and ink as the traced
// form, plus the number of pieces.
json untraced_contour_json(const doc::Canvas& canvas, const picture::TracedContour& contour) {
  const double s = canvas.placement.mm_per_pixel;
  return {{"center", xy(canvas, contour.centroid)},
          {"area", contour.area * s * s},
          {"ink", ink_text(contour.light)},
          {"pieces", contour.pieces}};
}

namespace canvas_trace_forms_detail {

constexpr Refusal picture_unreadable{
    ErrorCode::invalid_argument, "canvas.picture_unreadable", "{id}'s picture cannot be read: {reason}.",
    "Import the photo again as a new canvas (import.png or import.jpeg), or save it again from an image editor first."};

}  // namespace canvas_trace_forms_detail
using namespace canvas_trace_forms_detail;

Found<doc::Canvas> traced_canvas(Context& context, const IdField<doc::Canvas>& field) {
  DocumentSlot& slot = context.document_slot();
  if (!slot.document) return {.refusal = refuse_no_document_short()};
  return field.resolve(*slot.document, context.args);
}

// An absent argument stays empty, which lets the caller tell it from a level of 0. Values outside
// the range are pulled in, 300 to 255 and -5 to 0. The clamp runs in 64 bits before the narrowing
// cast, so a huge value cannot wrap into the range.
std::optional<std::int32_t> grey_level(const IntegerField& field, const json& args) {
  const std::optional<std::int64_t> level = field.find(args);
  if (!level) return std::nullopt;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(*level, 0, 255));
}

// thresholdFrom records whether the threshold was sent by the caller or came from the picture. The
// command's own results are merged last, so a key in found replaces a common one of the same name.
json trace_reply(const doc::Canvas& canvas, const std::string& canvas_text, std::int32_t threshold, bool threshold_sent,
                 json found) {
  json reply{{"canvasId", canvas_text},
             {"calibration", canvas.placement.calibration},
             {"mmPerPixel", canvas.placement.mm_per_pixel},
             {"threshold", threshold},
             {"thresholdFrom", threshold_sent ? "sent" : "picture"}};
  reply.update(found);
  return reply;
}

// An empty result means refusal has been set. The pixel count is multiplied in 64 bits, since
// 70,000 by 70,000 is 4.9 thousand million and would not fit in 32.
std::optional<picture::DecodedPicture> decode_canvas_for_tracing(const doc::Canvas& canvas, std::string_view canvas_text,
                                                                  const Refusal& too_large, std::optional<Outcome>& refusal) {
  const std::string text(canvas_text);
  // Judged from the recorded size, so an oversized picture costs nothing to refuse.
  if (std::uint64_t{canvas.width_px} * canvas.height_px > max_traced_pixels) {
    // The limit is reported in whole millions of pixels, while width and height are given in
    // pixels.
    refusal = Outcome::failure(
        too_large,
        {{"canvas", text}, {"width", canvas.width_px}, {"height", canvas.height_px}, {"limit", max_traced_pixels / 1'000'000}},
        {text});
    return std::nullopt;
  }
  return decode_canvas_grey(canvas, canvas_text, refusal);
}

// Decodes without the size limit that decode_canvas_for_tracing applies first. refusal is written
// only on failure and carries the decoder's reason; on success it is left untouched.
std::optional<picture::DecodedPicture> decode_canvas_grey(const doc::Canvas& canvas, std::string_view canvas_text,
                                                          std::optional<Outcome>& refusal) {
  const std::string text(canvas_text);
  Reason reason;
  std::optional<picture::DecodedPicture> decoded =
      picture::decode_picture_grey(canvas.picture, canvas.width_px, canvas.height_px, reason);
  if (!decoded) refusal = Outcome::failure(picture_unreadable, {{"id", text}, {"reason", reason.to_message()}}, {text});
  return decoded;
}

}  // namespace kelvo::bus
