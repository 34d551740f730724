#include "view_readers.hpp"

#include <algorithm>
#include <cmath>

#include "argument_members.hpp"
#include "document/drawing_steps.hpp"
#include "drawing/drawing_arguments.hpp"
#include "drawing/view_chains.hpp"
#include "drawing/view_edits.hpp"
#include "kelvo/entity_id.hpp"

namespace kelvo::drawing {
namespace view_readers_detail {

using Template = MessageTemplate;

constexpr Template sheet_missing{"drawing_view.sheet_required_name_sheet",
                                 "`sheet` is required - name the sheet to place the view on."};
constexpr Template sheet_missing_hint{
    "drawing_view.sheet_required_name_sheet.hint",
    "A sheet is \"sh:<n>\", e.g. \"sh:1\". query.drawings lists every sheet this document holds, and "
    "drawing.add_sheet makes one."};

constexpr Template bodies_not_list{"drawing_view.bodies_list", "`bodies` is not a list."};
constexpr Template bodies_not_list_hint{
    "drawing_view.bodies_list.hint",
    "Send a list of body IDs, e.g. [\"bd:1\", \"bd:2\"] - or leave it out for every solid body in the document, "
    "which is what a base view of the whole part wants."};
constexpr Template too_many_bodies{"drawing_view.bodies_too_many",
                                   "`bodies` lists {count} bodies; a view draws at most {most}."};
constexpr Template too_many_bodies_hint{
    "drawing_view.bodies_too_many.hint",
    "Leave bodies out for every solid body in the document, which keeps including bodies added later, or name only "
    "the ones this view draws."};
constexpr Template not_body{"id_text.not_body", "\"{text}\" is not a body ID."};
constexpr Template not_body_hint{
    "id_text.not_body.hint_drawing_view",
    "A view draws bodies - \"bd:<n>\", e.g. \"bd:1\". query.tree lists every one this document holds."};
constexpr Template unknown_body{"entity.unknown_body", "No body {id} exists in this document."};
constexpr Template unknown_body_hint{"entity.unknown_body.hint_lists",
                                     "query.tree lists every body this document holds."};
constexpr Template not_solid{"drawing_view.solid_view_draw", "{name} ({id}) is not a solid, so a view cannot draw it."};
constexpr Template not_solid_hint{
    "drawing_view.solid_view_draw.hint",
    "A drawing view removes hidden lines, which needs an inside and an outside. Name solid bodies, or leave bodies "
    "out for every solid body in the document."};

constexpr Template position_not_number{"drawing_bom.position_not_number", "`{key}` is not a number."};
constexpr Template position_hint_base{
    "drawing_bom.position_not_number.hint_drawing_view",
    "It is a length in millimetres from the sheet's lower-left corner, x to the right and y up."};
constexpr Template position_hint_detail{
    "drawing_bom.position_not_number.hint_drawing_view_2",
    "It is a length in millimetres from the sheet's lower-left corner, x to the right and y up - where the detail's "
    "model origin lands, exactly as a base view's does."};

constexpr Template scale_not_positive{"drawing_refusal.scale_greater_zero", "`scale` is not greater than zero."};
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

#define KELVO_LEFT_OUT_BY_KIND                                                                                    \
  "{from, select, projected {Left out, whatever the view this one is projected from uses.} auxiliary {Left out, " \
  "whatever the view this one is folded off uses.} detail {Left out, whatever the view this one enlarges uses.} " \
  "other {Left out, it is not drawn.}}"
constexpr Template hidden_not_boolean{"drawing_view.hidden_lines_not_boolean", "`hiddenLines` is not true or false."};
constexpr Template hidden_not_boolean_hint{
    "drawing_view.hidden_lines_not_boolean.hint",
    "It says whether the edges the solid hides are drawn dashed. " KELVO_LEFT_OUT_BY_KIND};
constexpr Template tangent_not_boolean{"drawing_view.tangent_edges_not_boolean",
                                       "`tangentEdges` is not true or false."};
constexpr Template tangent_not_boolean_hint{"drawing_view.tangent_edges_not_boolean.hint",
                                            "It says whether the smooth join where a fillet runs out into the face it "
                                            "blends into is drawn. " KELVO_LEFT_OUT_BY_KIND};
#undef KELVO_LEFT_OUT_BY_KIND

constexpr Template offset_not_positive{"drawing_view.offset_greater_zero", "`offset` is not greater than zero."};
constexpr Template offset_hint_projected{
    "drawing_view.offset_greater_zero.hint",
    "It is the distance in millimetres from the view this one is projected from, measured on the page. Which way it "
    "goes is the side; leave it out and the two views are spaced so they do not overlap."};
constexpr Template offset_hint_auxiliary{
    "drawing_view.offset_greater_zero.hint_2",
    "It is the distance in millimetres from the view this one is folded off, measured on the page along the face's "
    "direction. Leave it out and the two views are spaced so they do not overlap."};

// Ten times the bodies of the largest assembly a sheet sensibly shows; every one is looked up.
constexpr std::size_t max_view_bodies = 10000;

DrawingRefusal refusal(const Template& message, const Template& hint, MessageArgs args = {},
                       std::vector<std::string> entities = {}, ErrorCode code = ErrorCode::invalid_argument) {
  return {code, message, hint, std::move(args), std::move(entities)};
}

}  // namespace view_readers_detail

using namespace view_readers_detail;

SheetRead resolve_view_sheet_argument(const doc::Document& document, const json& args) {
  if (argument_member(args, "sheet") == nullptr) return {nullptr, refusal(sheet_missing, sheet_missing_hint)};
  ResolvedEntity resolved = resolve_sheet_argument(document, args);
  if (resolved.refusal) return {nullptr, std::move(resolved.refusal)};
  return {doc::find_sheet(document, resolved.id), std::nullopt};
}

ViewBodies read_view_body_list(const doc::Document& document, const json& list) {
  ViewBodies read;
  if (!list.is_array()) {
    read.refusal = refusal(bodies_not_list, bodies_not_list_hint);
    return read;
  }
  if (list.size() > max_view_bodies) {
    read.refusal = refusal(too_many_bodies, too_many_bodies_hint, {{"count", list.size()}, {"most", max_view_bodies}});
    return read;
  }
  read.given = true;
  for (const json& element : list) {
    const std::string text = text_of(element);
    const std::optional<doc::EntityId> parsed = doc::parse_entity_id(text);
    if (!parsed || parsed->kind != doc::EntityKind::body) {
      std::vector<std::string> entities;
      if (parsed) entities.push_back(text);
      read.refusal = refusal(not_body, not_body_hint, {{"text", text}}, std::move(entities));
      return read;
    }
    const doc::Body* body = document.find_body(text);
    if (body == nullptr) {
      read.refusal = refusal(unknown_body, unknown_body_hint, {{"id", text}}, {text}, ErrorCode::unknown_entity);
      return read;
    }
    if (!body->is_exact_solid()) {
      read.refusal = refusal(not_solid, not_solid_hint, {{"name", body->name}, {"id", text}}, {text});
      return read;
    }
    read.ids.push_back(doc::BodyNumber{body->number});
  }
  return read;
}

ViewBodies read_view_bodies(const doc::Document& document, const json& args) {
  const json* list = argument_member(args, "bodies");
  if (list == nullptr) return {};
  return read_view_body_list(document, *list);
}

std::optional<DrawingRefusal> read_view_position(const json& args, PositionHint hint, double& x, double& y) {
  for (const char* key : {"x", "y"}) {
    const json* value = argument_member(args, key);
    if (value == nullptr) continue;
    if (!finite_number(*value)) {
      return refusal(position_not_number, hint == PositionHint::base ? position_hint_base : position_hint_detail,
                     {{"key", key}});
    }
    (key[0] == 'x' ? x : y) = value->get<double>();
  }
  return std::nullopt;
}

std::optional<DrawingRefusal> read_view_scale(const json& args, std::string_view from, std::optional<double>& scale) {
  const json* value = argument_member(args, "scale");
  if (value == nullptr || value->is_null()) return std::nullopt;
  if (finite_number(*value) && value->get<double>() > 0.0) {
    scale = value->get<double>();
    return std::nullopt;
  }
  const Template& hint = from == "projected"   ? scale_hint_projected
                         : from == "auxiliary" ? scale_hint_auxiliary
                         : from == "detail"    ? scale_hint_detail
                                               : scale_hint_base;
  return refusal(scale_not_positive, hint);
}

std::optional<DrawingRefusal> read_view_line_flags(const json& args, std::string_view from, bool& hidden_lines,
                                                   bool& tangent_edges) {
  const MessageArgs word = {{"from", std::string(from)}};
  if (const json* value = argument_member(args, "hiddenLines")) {
    if (!value->is_boolean()) return refusal(hidden_not_boolean, hidden_not_boolean_hint, word);
    hidden_lines = value->get<bool>();
  }
  if (const json* value = argument_member(args, "tangentEdges")) {
    if (!value->is_boolean()) return refusal(tangent_not_boolean, tangent_not_boolean_hint, word);
    tangent_edges = value->get<bool>();
  }
  return std::nullopt;
}

std::optional<DrawingRefusal> read_view_offset(const json& value, bool auxiliary, double& offset) {
  if (!finite_number(value) || !(value.get<double>() > 0.0)) {
    return refusal(offset_not_positive, auxiliary ? offset_hint_auxiliary : offset_hint_projected);
  }
  offset = value.get<double>();
  return std::nullopt;
}

// --- Measuring what a view draws -------------------------------------------------------------

std::vector<const doc::Body*> view_source_bodies(const doc::Document& document, const doc::View& view) {
  std::vector<const doc::Body*> bodies;
  if (view.bodies.empty()) {
    for (const doc::Body& body : document.bodies()) {
      if (body.is_exact_solid()) bodies.push_back(&body);
    }
    return bodies;
  }
  for (const doc::BodyNumber number : view.bodies) {
    const doc::Body* body = document.find(number);
    if (body != nullptr && body->is_exact_solid()) bodies.push_back(body);
  }
  return bodies;
}

std::vector<const kernel::Solid*> view_source_shapes(const doc::Document& document, const doc::View& view) {
  std::vector<const kernel::Solid*> shapes;
  for (const doc::Body* body : view_source_bodies(document, view)) shapes.push_back(&body->brep_solid());
  return shapes;
}

std::pair<double, double> shapes_extent_along(const std::vector<const kernel::Solid*>& shapes, const Vec3& direction) {
  if (shapes.empty()) return {0.0, 0.0};
  double low = INFINITY;
  double high = -INFINITY;
  for (const kernel::Solid* shape : shapes) {
    const Box box = shape->bounds();
    for (int corner = 0; corner < 8; ++corner) {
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
  if (!cut.present || static_cast<int>(cut.cut.axis) != axis) return extent;
  return {break_to_picture(cut.cut, extent.first), break_to_picture(cut.cut, extent.second)};
}

}  // namespace kelvo::drawing
