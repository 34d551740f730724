#include "drawing/drawing_edits.hpp"

#include <cstdint>

#include "document/drawing_steps.hpp"
#include "drawing/drawing_arguments.hpp"
#include "drawing/drawing_json.hpp"
#include "drawing/sheet_layout.hpp"
#include "argument_members.hpp"
#include "drawing/vocabulary.hpp"

namespace kelvo::drawing {
namespace drawing_edits_detail {

using Template = MessageTemplate;

constexpr Template not_standard{"drawing_refusal.drafting_standard", "\"{text}\" is not a drafting standard."};
constexpr Template not_standard_hint{
    "drawing_refusal.drafting_standard.hint",
    "Send \"iso\" or \"asme\". Left out, a drawing is drawn to ISO, which is what this document's millimetres "
    "imply."};
constexpr Template not_projection{"drawing_refusal.projection_angle", "\"{text}\" is not a projection angle."};
constexpr Template not_projection_hint{
    "drawing_refusal.projection_angle.hint",
    "Send \"first\" or \"third\". Left out, it follows the standard: ISO drawings are first-angle and ASME drawings "
    "are third-angle."};
constexpr Template bad_position{"drawing_refusal.position_place_drawing", "`position` is not a place in this drawing."};
constexpr Template bad_position_hint{
    "drawing_refusal.position_place_drawing.hint",
    "A position is 1 to {count} - the drawing holds that many sheets. It is where the sheet ends up, counting from "
    "the front."};
constexpr Template nothing_to_set{"drawing_refusal.drawing_set_sheet_sent_nothing",
                                  "drawing.set_sheet was sent with nothing to set."};
constexpr Template nothing_to_set_hint{
    "drawing_refusal.drawing_set_sheet_sent_nothing.hint",
    "Send at least one of size, width and height, orientation, scale or position. Absent fields are left exactly "
    "as they are, so a retry is always safe."};

DrawingAnswer refused(const Template& message, const Template& hint, MessageArgs args = {},
                      ErrorCode code = ErrorCode::invalid_argument) {
  return refused(DrawingRefusal{code, message, hint, std::move(args), {}});
}

}  // namespace drawing_edits_detail

using namespace drawing_edits_detail;

DrawingAnswer create_drawing(doc::Document& document, const json& args, doc::StepOptions options) {
  doc::DraftingStandard standard = doc::DraftingStandard::iso;
  if (argument_member(args, "standard")) {
    const std::string text = text_member(args, "standard");
    const std::optional<doc::DraftingStandard> parsed = parse_drafting_standard(text);
    if (!parsed) return refused(not_standard, not_standard_hint, {{"text", text}});
    standard = *parsed;
  }
  doc::ProjectionAngle projection =
      standard == doc::DraftingStandard::asme ? doc::ProjectionAngle::third : doc::ProjectionAngle::first;
  if (argument_member(args, "projection")) {
    const std::string text = text_member(args, "projection");
    const std::optional<doc::ProjectionAngle> parsed = parse_projection_angle(text);
    if (!parsed) return refused(not_projection, not_projection_hint, {{"text", text}});
    projection = *parsed;
  }
  const doc::Drawing* made =
      doc::add_drawing(document, text_member(args, "name"), standard, projection, std::move(options));
  DrawingAnswer answer;
  answer.result = {{"drawing", doc::id_of(*made)},
                   {"name", made->name},
                   {"standard", drafting_standard_name(made->standard)},
                   {"projection", projection_angle_name(made->projection)}};
  answer.drawing_id = doc::id_of(*made);
  return answer;
}

DrawingAnswer delete_drawing(doc::Document& document, const json& args, doc::StepOptions options) {
  ResolvedEntity drawing = resolve_drawing_to_delete(document, args);
  if (drawing.refusal) return refused(std::move(*drawing.refusal));
  const std::string name = doc::find_drawing(document, drawing.id)->name;
  if (!doc::delete_drawing(document, drawing.number, std::move(options))) {
    return refused(record_left(named_here_left::drawing));
  }
  DrawingAnswer answer;
  answer.result = {{"drawing", drawing.id}, {"name", name}};
  answer.drawing_id = drawing.id;
  return answer;
}

DrawingAnswer add_sheet(doc::Document& document, const json& args, doc::StepOptions options) {
  ResolvedEntity drawing = resolve_drawing_argument(document, args);
  if (drawing.refusal) return refused(std::move(*drawing.refusal));
  SheetSizeArguments size = read_sheet_size_arguments(args, default_sheet_width(), default_sheet_height());
  if (size.refusal) return refused(std::move(*size.refusal));
  NumberArgument scale = read_scale_argument(args);
  if (scale.refusal) return refused(std::move(*scale.refusal));
  const doc::Sheet* sheet = doc::add_sheet(document, drawing.number, text_member(args, "name"), size.width,
                                           size.height, scale.value, std::move(options));
  if (sheet == nullptr) return refused(record_left(named_here_left::drawing));
  const doc::Drawing* holder = doc::find_drawing_of_sheet(document, doc::id_of(*sheet));
  DrawingAnswer answer;
  answer.result = sheet_to_json(document, *sheet);
  answer.result["sheet"] = doc::id_of(*sheet);
  answer.result["drawing"] = id_or_null(holder);
  answer.result["position"] = holder ? json(holder->sheets.size()) : json(nullptr);
  answer.drawing_id = id_or_null(holder);
  return answer;
}

DrawingAnswer remove_sheet(doc::Document& document, const json& args, doc::StepOptions options) {
  ResolvedEntity sheet = resolve_sheet_argument(document, args);
  if (sheet.refusal) return refused(std::move(*sheet.refusal));
  const doc::DrawingPlace<doc::Sheet> place = document.drawings().locate<doc::Sheet>(sheet.number);
  const std::string name = place.sheet->name;
  const std::string drawing_id = doc::id_of(*place.drawing);
  if (!doc::remove_sheet(document, sheet.number, std::move(options))) {
    return refused(record_left(named_here_left::sheet));
  }
  DrawingAnswer answer;
  answer.result = {{"sheet", sheet.id}, {"name", name}, {"drawing", drawing_id}};
  answer.drawing_id = drawing_id;
  return answer;
}

DrawingAnswer set_sheet(doc::Document& document, const json& args, doc::StepOptions options) {
  ResolvedEntity resolved = resolve_sheet_argument(document, args);
  if (resolved.refusal) return refused(std::move(*resolved.refusal));
  const doc::DrawingPlace<doc::Sheet> place = document.drawings().locate<doc::Sheet>(resolved.number);
  const doc::Sheet& before = *place.sheet;
  const std::string drawing_id = doc::id_of(*place.drawing);
  const std::uint64_t count = place.drawing->sheets.size();

  SheetSizeArguments size = read_sheet_size_arguments(args, before.width, before.height);
  if (size.refusal) return refused(std::move(*size.refusal));
  NumberArgument scale = read_scale_argument(args);
  if (scale.refusal) return refused(std::move(*scale.refusal));
  std::optional<std::uint64_t> position;
  if (const json* sent = argument_member(args, "position")) {
    // A number with a fraction part, even 2.0, is no place.
    std::uint64_t place = 0;
    if (sent->is_number_unsigned()) place = sent->get<std::uint64_t>();
    else if (sent->is_number_integer() && sent->get<std::int64_t>() > 0) place = sent->get<std::uint64_t>();
    if (place < 1 || place > count) return refused(bad_position, bad_position_hint, {{"count", count}});
    position = place;
  }
  if (!size.changed && !scale.given && !position) return refused(nothing_to_set, nothing_to_set_hint);

  std::vector<BlockMove> moves;
  std::optional<double> width;
  std::optional<double> height;
  if (size.changed) {
    moves = reanchor_moves(before, size.width, size.height);
    width = size.width;
    height = size.height;
  }
  const std::optional<double> new_scale = scale.given ? std::optional<double>(scale.value) : std::nullopt;
  if (!doc::set_sheet(document, resolved.number, width, height, new_scale, position, std::move(moves),
                      std::move(options))) {
    return refused(record_left(named_here_left::sheet));
  }
  const doc::DrawingPlace<doc::Sheet> now = document.drawings().locate<doc::Sheet>(resolved.number);
  DrawingAnswer answer;
  answer.result = sheet_to_json(document, *now.sheet);
  answer.result["offSheet"] = off_sheet_ids(document, *now.sheet);
  answer.result["sheet"] = resolved.id;
  answer.result["drawing"] = drawing_id;
  answer.result["position"] = now.sheet_index + 1;
  answer.drawing_id = drawing_id;
  return answer;
}

}  // namespace kelvo::drawing
