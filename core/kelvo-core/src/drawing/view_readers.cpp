/*
 * Vets the values sent for a drawing view and measures the solids a view draws. A check returns an
 * empty optional for a value that passes and otherwise a refusal with its message and hint, so an
 * edit can stop at the first one it gets. The measuring half is a chain: view_source_bodies picks
 * the bodies, view_source_shapes takes their solids, shapes_extent_along finds how far they reach
 * along a direction in model units, and view_paper_extent carries that span through the view's
 * break. No state is kept between calls, and the pointers handed back point into the document.
 */
#include "view_readers.hpp"

#include <algorithm>
#include <cmath>

#include "document/drawing_steps.hpp"
#include "document/entity_sentences.hpp"
#include "drawing/view_chains.hpp"
#include "drawing/view_edits.hpp"
#include "drawing/view_scale.hpp"
#include "kelvo/entity_id.hpp"
#include "shared_sentences.hpp"

namespace kelvo::drawing {
namespace view_readers_detail {

using Template = MessageTemplate;


constexpr Template unknown_body_hint{"entity.unknown_body.hint_lists",
                                     "query.tree lists every body this document holds."};
constexpr Template not_solid{"drawing_view.solid_view_draw", "{name} ({id}) is not a solid, so a view cannot draw it."};
constexpr Template not_solid_hint{
    "drawing_view.solid_view_draw.hint",
    "A drawing view removes hidden lines, which needs an inside and an outside. Name solid bodies, or leave bodies "
    "out for every solid body in the document."};

constexpr Template position_hint_base{
    "drawing_bom.position_not_number.hint_drawing_view",
    "It is a length in millimetres from the sheet's lower-left corner, x to the right and y up."};
constexpr Template position_hint_detail{
    "drawing_bom.position_not_number.hint_drawing_view_2",
    "It is a length in millimetres from the sheet's lower-left corner, x to the right and y up - where the detail's "
    "model origin lands, exactly as a base view's does."};

constexpr Template scale_hint_base{
    "drawing_refusal.scale_greater_zero.hint_2",
    "A scale is a positive number - the drawn length over the model length. 1 is full size, 0.5 is 1:2. Send null, "
    "or leave it out, for the sheet's own scale."};
constexpr Template scale_hint_projected{
    "drawing_refusal.scale_greater_zero.hint_3",
    "A scale is a positive number - the drawn length over the model length. Send null, or leave it out, and this "
    "view draws at the one it is projected from."};
constexpr Template scale_hint_auxiliary{
    "drawing_refusal.scale_greater_zero.hint_4",
    "A scale is a positive number - the drawn length over the model length. Send null, or leave it out, and this "
    "view draws at the one it is folded off."};
constexpr Template scale_hint_detail{
    "drawing_refusal.scale_greater_zero.hint_5",
    "A scale is a positive number - the drawn length over the model length. Send null, or leave it out, and this "
    "detail draws at twice the scale of the view it enlarges."};


constexpr Template offset_hint_projected{
    "drawing_view.offset_greater_zero.hint",
    "It is the distance in millimetres from the view this one is projected from, measured on the page. Which way it "
    "goes is the side; leave it out and the two views are spaced so they do not overlap."};
constexpr Template offset_hint_auxiliary{
    "drawing_view.offset_greater_zero.hint_2",
    "It is the distance in millimetres from the view this one is folded off, measured on the page along the face's "
    "direction. Leave it out and the two views are spaced so they do not overlap."};

// Callers that name no code get invalid_argument; check_view_bodies passes unknown_entity instead
// for a body the document does not hold.
DrawingRefusal refusal(const Template& message, const Template& hint, MessageArguments args = {},
                       std::vector<std::string> entities = {}, ErrorCode code = ErrorCode::invalid_argument) {
  return {code, message, hint, std::move(args), std::move(entities)};
}

}  // namespace view_readers_detail

using namespace view_readers_detail;

// Stops at the first body that fails, so a later bad one goes unreported until that one is put
// right. An empty list passes, because view_source_bodies reads it as all the exact solids of the
// document.
std::optional<DrawingRefusal> check_view_bodies(const doc::Document& document,
                                                const std::vector<doc::BodyNumber>& bodies) {
  for (const doc::BodyNumber number : bodies) {
    const std::string text = doc::id_text(number);
    const doc::Body* body = document.find(number);
    if (body == nullptr) {
      return refusal(doc::unknown_body_message, unknown_body_hint, {{"id", text}}, {text}, ErrorCode::unknown_entity);
    }
    if (!body->is_exact_solid()) return refusal(not_solid, not_solid_hint, {{"name", body->name}, {"id", text}}, {text});
  }
  return std::nullopt;
}

// A coordinate left out passes; what is refused is a NaN or an infinity that was sent. Finite
// values are not held to the page here, so -500 passes. With both bad, x is the one reported, as
// it comes first in the array.
std::optional<DrawingRefusal> check_view_position(std::optional<double> x, std::optional<double> y,
                                                  PositionHint hint) {
  const std::pair<const char*, std::optional<double>> sent[] = {{"x", x}, {"y", y}};
  for (const auto& [key, value] : sent) {
    if (value && !std::isfinite(*value)) {
      return refusal(kPositionNotNumber, hint == PositionHint::base ? position_hint_base : position_hint_detail,
                     {{"key", key}});
    }
  }
  return std::nullopt;
}

// A `from` outside the three kinds tested below falls through to the sheet's wording.
std::optional<DrawingRefusal> check_view_scale(std::optional<double> scale, std::string_view from) {
  if (!scale) return std::nullopt;
  // Written as the negation of what is accepted, so NaN, infinities, zero and negatives share one
  // path. It runs before the printable test, so a scale of -2 is told to be positive rather than
  // judged against the largest scale.
  if (!(std::isfinite(*scale) && *scale > 0.0)) {
    const Template& hint = from == "projected"   ? scale_hint_projected
                         : from == "auxiliary" ? scale_hint_auxiliary
                         : from == "detail"    ? scale_hint_detail
                                               : scale_hint_base;
    return refusal(kScaleNotPositive, hint);
  }
  if (!printable_scale(*scale)) return scale_past_print();
  return std::nullopt;
}

DrawingRefusal scale_past_print() {
  return refusal(kScaleTooLarge, kScaleTooLargeHint, {{"max", static_cast<std::int64_t>(kMaxDrawingScale)}});
}

// Judges the scale a view would end up drawing at, which may come from its sheet or parent and not
// from a sent value. With `detail_of` set the name and id are still those of `view`, the one being
// enlarged; the flag changes the message alone.
std::optional<DrawingRefusal> check_drawn_scale(const doc::View& view, double scale, bool detail_of) {
  if (printable_scale(scale)) return std::nullopt;
  MessageArguments args = {{"name", view.name}, {"id", doc::id_of(view)}, {"scale", scale},
                           {"max", static_cast<std::int64_t>(kMaxDrawingScale)}};
  return refusal(detail_of ? kDetailScaleTooLarge : kViewScaleTooLarge, kScaleTooLargeHint, std::move(args),
                 {doc::id_of(view)});
}

std::optional<DrawingRefusal> views_past_print(const doc::Sheet& sheet, double sheet_scale) {
  for (const doc::View& view : sheet.views) {
    // The proposed sheet scale goes in as an argument, so the sheet need not be changed before the
    // test. Views stand in their sheet order, which decides the one named.
    if (auto refused = check_drawn_scale(view, view_effective_scale(sheet, view, sheet_scale), false)) return refused;
  }
  return std::nullopt;
}

std::optional<DrawingRefusal> check_view_offset(double offset, bool auxiliary) {
  if (std::isfinite(offset) && offset > 0.0) return std::nullopt;
  return refusal(kOffsetNotPositive, auxiliary ? offset_hint_auxiliary : offset_hint_projected);
}

// --- Measuring what a view draws -------------------------------------------------------------

std::vector<const doc::Body*> view_source_bodies(const doc::Document& document, const doc::View& view) {
  std::vector<const doc::Body*> bodies;
  // An empty list on the view stands for the whole document, so a solid added later joins the view
  // with no edit to it. Bodies then come in document order, otherwise in the order the view names
  // them.
  if (view.bodies.empty()) {
    for (const doc::Body& body : document.bodies()) {
      if (body.is_exact_solid()) bodies.push_back(&body);
    }
    return bodies;
  }
  for (const doc::BodyNumber number : view.bodies) {
    const doc::Body* body = document.find(number);
    // A named body that is gone or no longer an exact solid is passed over in silence, unlike in
    // check_view_bodies, so a stored view still measures what is left.
    if (body != nullptr && body->is_exact_solid()) bodies.push_back(body);
  }
  return bodies;
}

std::vector<const kernel::Solid*> view_source_shapes(const doc::Document& document, const doc::View& view) {
  std::vector<const kernel::Solid*> shapes;
  for (const doc::Body* body : view_source_bodies(document, view)) shapes.push_back(&body->brep_solid());
  return shapes;
}

// Projects the corners of the bounding boxes, not the shapes themselves, so a slanted direction
// can give a wider span than the solid has. A disc 10 across in a 10 by 10 box measures about
// 14.14 along the diagonal. `direction` should be of unit length, since the result grows with it.
std::pair<double, double> shapes_extent_along(const std::vector<const kernel::Solid*>& shapes, const Vec3& direction) {
  // Without this the untouched infinities would be returned and spread into offsets and boxes.
  if (shapes.empty()) return {0.0, 0.0};
  double low = INFINITY;
  double high = -INFINITY;
  for (const kernel::Solid* shape : shapes) {
    const Box box = shape->bounds();
    for (int corner = 0; corner < 8; ++corner) {
      // The three bits of `corner` choose max or min per axis: 5 is binary 101, giving max x, min
      // y and max z.
      const Vec3 point{(corner & 1) ? box.max.x : box.min.x, (corner & 2) ? box.max.y : box.min.y,
                       (corner & 4) ? box.max.z : box.min.z};
      const double along = dot3(point, direction);
      low = std::min(low, along);
      high = std::max(high, along);
    }
  }
  return {low, high};
}

std::pair<double, double> view_paper_extent(const doc::Sheet& sheet, const doc::View& view,
                                            std::pair<double, double> extent, int axis) {
  const EffectiveBreak cut = effective_view_break(sheet, view);
  // `axis` is 0 for across the page and 1 for up it, and must match the numeric values of the
  // break's axis. A span on the other axis comes back unchanged.
  if (!cut.present || static_cast<int>(cut.cut.axis) != axis) return extent;
  return {break_to_picture(cut.cut, extent.first), break_to_picture(cut.cut, extent.second)};
}

}  // namespace kelvo::drawing
