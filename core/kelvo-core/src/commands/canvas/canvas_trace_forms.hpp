#pragma once
// Findings in a canvas's pixels turned into what the canvas's tracing commands answer: points in
// millimetres on the canvas's plane, in the coordinates of a sketch on its support (and in document
// space where a client needs it), lengths and areas scaled by the canvas's calibration.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "bus/command/arguments.hpp"
#include "bus/command/context.hpp"
#include "bus/command/id_field.hpp"
#include "bus/command/outcome.hpp"
#include "document/construction.hpp"
#include "kelvo/geometry.hpp"
#include "kelvo/json.hpp"
#include "picture/picture_tracing.hpp"

namespace kelvo::bus {

struct CanvasPlanePoint {
  Vec2 inPlane;  // mm in the support's own axes
  Vec3 inDocument;
};

CanvasPlanePoint canvas_pixel_to_plane(const doc::Canvas& canvas, picture::PixelPoint pixel);
// [u, v]
json plane_xy_json(const CanvasPlanePoint& point);
json index_lists_json(const std::vector<std::vector<std::uint64_t>>& lists);
// {center, area, ink, elements, tangent, horizontal, vertical}
json traced_contour_json(const doc::Canvas& canvas, const picture::TracedContour& contour);
// {center, area, ink, pieces}
json untraced_contour_json(const doc::Canvas& canvas, const picture::TracedContour& contour);
// "light" or "dark"
const char* ink_text(bool light);

// The canvas's picture in grey, or "canvas.picture_unreadable" with the decoder's reason.
std::optional<picture::DecodedPicture> decode_canvas_grey(const doc::Canvas& canvas, std::string_view canvas_text,
                                                          std::optional<Outcome>& refusal);

// The canvas a tracing query names, or the refusal: no open document, or an id that names none.
Found<doc::Canvas> traced_canvas(Context& context, const IdField<doc::Canvas>& field);
// The grey level sent to split dark from light, held to 0..255.
std::optional<std::int32_t> grey_level(const IntegerField& field, const json& args);

// The members every tracing reply opens with: the canvas as sent, its calibration and scale, and the
// grey level the picture was split at, sent or the picture's own. `found` adds what was found.
json trace_reply(const doc::Canvas& canvas, const std::string& canvas_text, std::int32_t threshold, bool threshold_sent,
                 json found);

// The most pixels a canvas's picture may hold to be traced: half what the decoder takes.
inline constexpr std::uint64_t max_traced_pixels = 50'000'000;

// The canvas's picture in grey, or the refusal: `too_large` when its recorded size is over the
// limit (nothing is decoded then), else "canvas.picture_unreadable" with the decoder's reason.
std::optional<picture::DecodedPicture> decode_canvas_for_tracing(const doc::Canvas& canvas, std::string_view canvas_text,
                                                                  const Refusal& too_large, std::optional<Outcome>& refusal);

}  // namespace kelvo::bus
