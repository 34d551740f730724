#include "drawing/gdt_edits.hpp"

#include "document/drawing_steps.hpp"
#include "drawing/dimension_arguments.hpp"
#include "drawing/drawing_arguments.hpp"
#include "drawing/drawing_refusal.hpp"
#include "drawing/flat_view.hpp"
#include "drawing/gdt_symbols.hpp"
#include "drawing/table_readers.hpp"
#include "gdt_refusals.hpp"

namespace kelvo::drawing {
namespace gdt_edits_detail {

using namespace gdt_refusals;

constexpr Template characteristic_required{"drawing_gdt.characteristic_required",
                                           "`characteristic` is required on a feature control frame."};
constexpr Template characteristic_required_hint{"drawing_gdt.characteristic_required.hint", "It is one of {list}."};
constexpr Template tolerance_required{"drawing_gdt.tolerance_required_feature_control",
                                      "`tolerance` is required on a feature control frame."};
constexpr Template tolerance_required_hint{"drawing_gdt.tolerance_required_feature_control.hint",
                                           "The width of the tolerance zone in millimetres, e.g. 0.1."};
constexpr Template nothing{"drawing_gdt.nothing_change_send_least",
                           "Nothing to change - send at least one of kind, label, characteristic, tolerance, "
                           "diameter, modifier, datums, entities, x or y."};
constexpr Template nothing_hint{
    "drawing_gdt.nothing_change_send_least.hint",
    "Absent fields are left exactly as they are, so a retry is always safe. Sending an empty entities list on a "
    "frame is a change: it takes the leaders off."};
constexpr Template datum_to_frame{
    "drawing_gdt.turning_datum_into_feature",
    "Turning a datum into a feature control frame needs `characteristic` and `tolerance` in the same call."};
constexpr Template datum_to_frame_hint{
    "drawing_gdt.turning_datum_into_feature.hint",
    "A datum stores neither, and a frame printing a default would state a tolerance nobody chose."};

DrawingAnswer invalid(const Template& message, const Template& hint, MessageArgs args = {}) {
  return refused(DrawingRefusal{ErrorCode::invalid_argument, message, hint, std::move(args), {}});
}

// Everything a call sends beside the symbol's id or view, read in the commands' fixed order.
struct SentFields {
  GdtArguments fields;
  GdtEntities entities;
  ArgumentRead<double> x;
  ArgumentRead<double> y;
  std::optional<DrawingRefusal> refusal;
};

SentFields read_sent(const doc::Document& document, const json& args) {
  SentFields sent;
  sent.fields = read_gdt_arguments(args);
  if (sent.fields.refusal) {
    sent.refusal = std::move(sent.fields.refusal);
    return sent;
  }
  sent.entities = read_gdt_entities(document, args);
  if (sent.entities.refusal) {
    sent.refusal = std::move(sent.entities.refusal);
    return sent;
  }
  sent.x = read_view_point_coordinate(args, "x");
  if (sent.x.refusal) {
    sent.refusal = std::move(sent.x.refusal);
    return sent;
  }
  sent.y = read_view_point_coordinate(args, "y");
  if (sent.y.refusal) sent.refusal = std::move(sent.y.refusal);
  return sent;
}

bool sends_anything(const SentFields& sent) {
  const GdtArguments& f = sent.fields;
  return f.kind || f.label || f.characteristic || f.tolerance || f.diameter || f.modifier || f.datums ||
         sent.entities.given || sent.x.given || sent.y.given;
}

const doc::Drawing* drawing_holding(const doc::Document& document, std::string_view symbol) {
  const doc::View* view = doc::find_view_of_gdt_symbol(document, symbol);
  return view ? doc::find_drawing_of_view(document, doc::id_of(*view)) : nullptr;
}

DrawingAnswer symbol_answer(const doc::Document& document, std::string_view id, std::string_view view) {
  DrawingAnswer answer;
  const doc::GdtSymbol* symbol = doc::find_gdt_frame(document, id);
  answer.result = symbol ? gdt_symbol_reply(document, *symbol) : json{{"gdt", id}};
  answer.drawing_id = drawing_changed_for_view(document, view);
  return answer;
}

}  // namespace gdt_edits_detail

using namespace gdt_edits_detail;

DrawingAnswer add_gdt(doc::Document& document, const json& args, doc::StepOptions options) {
  ResolvedEntity view = resolve_view_argument(document, args);
  if (view.refusal) return refused(std::move(*view.refusal));
  if (const doc::View* found = doc::find_drawing_view(document, view.id)) {
    if (std::optional<DrawingRefusal> flat = refuse_on_flat_view(*found, "feature control frame")) {
      return refused(std::move(*flat));
    }
  }
  SentFields sent = read_sent(document, args);
  if (sent.refusal) return refused(std::move(*sent.refusal));
  GdtArguments& fields = sent.fields;

  doc::GdtSymbol record = new_gdt_record();
  record.kind = fields.kind.value_or(doc::GdtKind::frame);
  if (std::optional<DrawingRefusal> misplaced = check_gdt_fields_for_kind(record.kind, fields)) {
    return refused(std::move(*misplaced));
  }
  record.entities = std::move(sent.entities.entities);
  record.x = sent.x.given ? sent.x.value : 0.0;
  record.y = sent.y.given ? sent.y.value : 0.0;
  if (record.kind == doc::GdtKind::frame) {
    if (!fields.characteristic) {
      return invalid(characteristic_required, characteristic_required_hint, {{"list", gdt_characteristic_list()}});
    }
    // A default tolerance would print a zone nobody chose.
    if (!fields.tolerance) return invalid(tolerance_required, tolerance_required_hint);
    record.characteristic = *fields.characteristic;
    record.tolerance = *fields.tolerance;
    record.diameter = fields.diameter.value_or(false);
    record.modifier = fields.modifier.value_or(doc::MaterialModifier::none);
    record.datums = std::move(fields.datums).value_or(std::vector<doc::DatumReference>{});
  } else {
    if (!fields.label) return invalid(label_required, datum_label_hint);
    record.label = std::move(*fields.label);
  }
  if (std::optional<DrawingRefusal> wrong = check_gdt_symbol(record, doc::find_drawing_of_view(document, view.id))) {
    return refused(std::move(*wrong));
  }
  const doc::GdtSymbol* stored = doc::add_gdt_symbol(document, view.number, std::move(record), std::move(options));
  if (stored == nullptr) return refused(record_left(named_here_left::view));
  return symbol_answer(document, std::string(doc::id_of(*stored)), view.id);
}

DrawingAnswer set_gdt(doc::Document& document, const json& args, doc::StepOptions options) {
  ResolvedEntity resolved = resolve_gdt_argument(document, args);
  if (resolved.refusal) return refused(std::move(*resolved.refusal));
  const doc::GdtSymbol* stored = doc::find_gdt_frame(document, resolved.id);
  if (stored == nullptr) return refused(record_left(named_here_left::gd_t_symbol, {resolved.id}));
  SentFields sent = read_sent(document, args);
  if (sent.refusal) return refused(std::move(*sent.refusal));
  if (!sends_anything(sent)) return invalid(nothing, nothing_hint);
  GdtArguments& fields = sent.fields;

  doc::GdtSymbol copy = *stored;
  const doc::GdtKind kind = fields.kind.value_or(stored->kind);
  if (std::optional<DrawingRefusal> misplaced = check_gdt_fields_for_kind(kind, fields)) {
    return refused(std::move(*misplaced));
  }
  if (sent.entities.given) copy.entities = std::move(sent.entities.entities);
  if (sent.x.given) copy.x = sent.x.value;
  if (sent.y.given) copy.y = sent.y.value;
  if (fields.label) copy.label = std::move(*fields.label);
  if (fields.characteristic) copy.characteristic = *fields.characteristic;
  if (fields.tolerance) copy.tolerance = *fields.tolerance;
  if (fields.diameter) copy.diameter = *fields.diameter;
  if (fields.modifier) copy.modifier = *fields.modifier;
  if (fields.datums) copy.datums = std::move(*fields.datums);
  const bool was_datum = stored->kind == doc::GdtKind::datum;
  if (was_datum && kind != doc::GdtKind::datum) {
    if (!fields.characteristic || !fields.tolerance) return invalid(datum_to_frame, datum_to_frame_hint);
    copy.label.clear();
  } else if (!was_datum && kind == doc::GdtKind::datum) {
    // The characteristic and tolerance stay stored, unseen, for nobody to print.
    copy.datums.clear();
    copy.diameter = false;
    copy.modifier = doc::MaterialModifier::none;
  }
  copy.kind = kind;

  const doc::View* view = doc::find_view_of_gdt_symbol(document, resolved.id);
  const std::string view_id = view ? doc::id_of(*view) : std::string();
  if (std::optional<DrawingRefusal> wrong = check_gdt_symbol(copy, drawing_holding(document, resolved.id))) {
    return refused(std::move(*wrong));
  }
  if (!doc::set_gdt_symbol(document, resolved.number, std::move(copy), std::move(options))) {
    return refused(record_left(named_here_left::gd_t_symbol, {resolved.id}));
  }
  return symbol_answer(document, resolved.id, view_id);
}

DrawingAnswer remove_gdt(doc::Document& document, const json& args, doc::StepOptions options) {
  ResolvedEntity resolved = resolve_gdt_argument(document, args);
  if (resolved.refusal) return refused(std::move(*resolved.refusal));
  const doc::View* view = doc::find_view_of_gdt_symbol(document, resolved.id);
  const std::string view_id = view ? doc::id_of(*view) : std::string();
  const json drawing_id = drawing_changed_for_view(document, view_id);
  if (!doc::remove_gdt_symbol(document, resolved.number, std::move(options))) return refused(record_left(named_here_left::gd_t_symbol, {resolved.id}));
  DrawingAnswer answer;
  answer.result = {{"gdt", resolved.id}, {"view", view_id.empty() ? json(nullptr) : json(view_id)}};
  answer.drawing_id = drawing_id;
  return answer;
}

}  // namespace kelvo::drawing
