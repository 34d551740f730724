/*
 * Adds, changes and removes GD&T symbols on a drawing's views. Each command first locates its
 * target; adding and changing then check what was sent, build a record or a copy apart from the
 * document, check that as a whole, and only at the end hand it to the document's step function. A
 * refusal before that last call therefore leaves the document as it was. The answer carries either
 * a refusal or a result, and the step function's own failure is reported as a missing target.
 */
#include "drawing/gdt_edits.hpp"

#include "document/drawing_steps.hpp"
#include "drawing/dimension_arguments.hpp"
#include "drawing/drawing_refusal.hpp"
#include "drawing/flat_view.hpp"
#include "drawing/gdt_symbols.hpp"
#include "drawing/mark_places.hpp"
#include "drawing/sheet_draft.hpp"
#include "drawing/view_chains.hpp"
#include "drawing/view_marks.hpp"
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

// For refusals that name no entity: the last member, the list of ids concerned, stays empty.
DrawingRefusal invalid(const Template& message, const Template& hint, MessageArguments args = {}) {
  return DrawingRefusal{ErrorCode::invalid_argument, message, hint, std::move(args), {}};
}

// Everything a call sends beside the symbol's id or view, checked in the commands' fixed order.
struct SentFields {
  GdtArguments fields;
  GdtEntities entities;
  std::optional<DrawingRefusal> refusal;
};

// Stops at the first refusal, so a call with several mistakes hears of one: plain fields, then
// entities, then x, then y. The caller must test `refusal` before using the rest, because the
// members after the failing step are still at their defaults.
SentFields check_sent(const doc::Document& document, const GdtFields& request) {
  SentFields sent;
  sent.fields = check_gdt_arguments(request);
  if (sent.fields.refusal) {
    sent.refusal = std::move(sent.fields.refusal);
    return sent;
  }
  sent.entities = check_gdt_entities(document, request.entities);
  if (sent.entities.refusal) {
    sent.refusal = std::move(sent.entities.refusal);
    return sent;
  }
  sent.refusal = check_view_point(request.x, "x");
  if (!sent.refusal) sent.refusal = check_view_point(request.y, "y");
  return sent;
}

// Tests presence, not value: `diameter: false`, an empty `datums` list and x = 0 all count as
// changes. Entities go by `given` because an empty list is a request to take the leaders off,
// which looks the same as an absent one in the stored vector.
bool sends_anything(const SentFields& sent, const GdtFields& request) {
  const GdtArguments& f = sent.fields;
  return f.kind || f.label || f.characteristic || f.tolerance || f.diameter || f.modifier || f.datums ||
         sent.entities.given || request.x || request.y;
}

}  // namespace gdt_edits_detail

using namespace gdt_edits_detail;

Answer<Placed<doc::GdtNumber>> add_gdt(doc::Document& document, const AddGdt& request, doc::StepOptions options,
                                       const FaceReader& faces) {
  using Number = Placed<doc::GdtNumber>;
  const doc::DrawingPlace<doc::View> place = document.drawings().locate<doc::View>(request.view.value);
  if (!place) return refuse<Number>(record_left(named_here_left::view));
  // Comes before the field checks, so a call on a flat view is told about the view even when its
  // fields are wrong too.
  if (std::optional<DrawingRefusal> flat = refuse_on_flat_view(*place.view, "feature control frame")) {
    return refuse<Number>(std::move(*flat));
  }
  SentFields sent = check_sent(document, request.fields);
  if (sent.refusal) return refuse<Number>(std::move(*sent.refusal));
  GdtArguments& fields = sent.fields;

  doc::GdtSymbol record = new_gdt_record();
  record.kind = fields.kind.value_or(doc::GdtKind::frame);
  // Needs the final kind, so it runs after the default to frame is applied. A call that sends a
  // label without `kind` is thus refused as a label on a frame.
  if (std::optional<DrawingRefusal> misplaced = check_gdt_fields_for_kind(record.kind, fields)) {
    return refuse<Number>(std::move(*misplaced));
  }
  record.entities = std::move(sent.entities.entities);
  // The zero is a placeholder: if either coordinate is missing, the placing step below overwrites
  // both.
  record.x = request.fields.x.value_or(0.0);
  record.y = request.fields.y.value_or(0.0);
  if (record.kind == doc::GdtKind::frame) {
    if (!fields.characteristic) {
      return refuse<Number>(
          invalid(characteristic_required, characteristic_required_hint, {{"list", gdt_characteristic_list()}}));
    }
    // A default tolerance would print a zone nobody chose.
    if (!fields.tolerance) return refuse<Number>(invalid(tolerance_required, tolerance_required_hint));
    record.characteristic = *fields.characteristic;
    record.tolerance = *fields.tolerance;
    record.diameter = fields.diameter.value_or(false);
    record.modifier = fields.modifier.value_or(doc::MaterialModifier::none);
    record.datums = std::move(fields.datums).value_or(std::vector<doc::DatumReference>{});
  } else {
    if (!fields.label) return refuse<Number>(invalid(label_required, datum_label_hint));
    record.label = std::move(*fields.label);
  }
  // Runs before placing, so the search for a free spot is not spent on a symbol that is going to
  // be refused.
  if (std::optional<DrawingRefusal> wrong = check_gdt_symbol(record, place.drawing)) {
    return refuse<Number>(std::move(*wrong));
  }
  std::optional<PaperBox> caption_before;
  // One missing coordinate is enough to enter. place_mark receives both optionals, so it knows
  // which of the two were sent, and its answer is stored for both.
  if (!request.fields.x || !request.fields.y) {
    // Has to be read before the symbol is stored; placed_mark receives it afterwards, with the
    // document already changed. It stays empty when the caller chose both coordinates.
    caption_before = printed_caption(document, *place.sheet, request.view, faces);
    const ViewBasis basis = view_basis_of(*place.sheet, *place.view, place.drawing->projection);
    ReferenceResolver resolver(document);
    // The view's scene, the basis and the resolver are built once and reused for each trial
    // position, leaving only the mark itself to be redrawn.
    const SceneView bare = bare_view(document, *place.sheet, *place.view);
    doc::GdtSymbol probe = record;
    // Draws the view as it would look with the symbol at p. The probe is shared and moved from
    // trial to trial, but each trial starts from a fresh copy of `bare`, so marks from earlier
    // trials do not pile up. The lambda holds references to these locals and must not outlive this
    // block.
    const MarkAt mark_at = [&](Vec2 p) {
      probe.x = p.x;
      probe.y = p.y;
      SceneView drawn = bare;
      drawn.gdt.push_back(gdt_mark(probe, place.drawing, basis, resolver));
      return drawn;
    };
    const Vec2 at = place_mark(
        document, {*place.sheet, *place.view, InkOwner::Kind::gdt, mark_at, request.fields.x, request.fields.y}, faces);
    record.x = at.x;
    record.y = at.y;
  }
  // The record is moved from here on; the number is read from the stored symbol instead.
  const doc::GdtSymbol* stored =
      doc::add_gdt_symbol(document, request.view, std::move(record), std::move(options));
  if (stored == nullptr) return refuse<Number>(record_left(named_here_left::view));
  return {placed_mark<doc::GdtSymbol>(document, doc::number_of(*stored), caption_before, faces), std::nullopt};
}

Answer<Placed<doc::GdtNumber>> set_gdt(doc::Document& document, const SetGdt& request, doc::StepOptions options,
                                       const FaceReader& faces) {
  using Number = Placed<doc::GdtNumber>;
  const std::vector<std::string> named{doc::id_text(request.symbol)};
  const doc::DrawingPlace<doc::GdtSymbol> place = document.drawings().locate<doc::GdtSymbol>(request.symbol.value);
  if (!place) return refuse<Number>(record_left(named_here_left::gd_t_symbol, named));
  const doc::GdtSymbol* stored = place.item;
  SentFields sent = check_sent(document, request.fields);
  if (sent.refusal) return refuse<Number>(std::move(*sent.refusal));
  if (!sends_anything(sent, request.fields)) return refuse<Number>(invalid(nothing, nothing_hint));
  GdtArguments& fields = sent.fields;

  doc::GdtSymbol copy = *stored;
  // The kind the symbol will have after the call, sent or stored, decides which fields are
  // allowed. On a stored frame, `label` alone is refused here, while `label` with `kind: "datum"`
  // passes.
  const doc::GdtKind kind = fields.kind.value_or(stored->kind);
  if (std::optional<DrawingRefusal> misplaced = check_gdt_fields_for_kind(kind, fields)) {
    return refuse<Number>(std::move(*misplaced));
  }
  // From here the copy takes over just the fields that were sent. A missing x or y keeps its
  // stored value; unlike add_gdt, nothing searches for a new place.
  if (sent.entities.given) copy.entities = std::move(sent.entities.entities);
  if (request.fields.x) copy.x = *request.fields.x;
  if (request.fields.y) copy.y = *request.fields.y;
  if (fields.label) copy.label = std::move(*fields.label);
  if (fields.characteristic) copy.characteristic = *fields.characteristic;
  if (fields.tolerance) copy.tolerance = *fields.tolerance;
  if (fields.diameter) copy.diameter = *fields.diameter;
  if (fields.modifier) copy.modifier = *fields.modifier;
  if (fields.datums) copy.datums = std::move(*fields.datums);
  const bool was_datum = stored->kind == doc::GdtKind::datum;
  if (was_datum && kind != doc::GdtKind::datum) {
    // Both must come in this call, even if the datum was once a frame and still stores old values.
    // The label is then dropped, since a frame has none; a label sent along with the switch was
    // already refused.
    if (!fields.characteristic || !fields.tolerance) return refuse<Number>(invalid(datum_to_frame, datum_to_frame_hint));
    copy.label.clear();
  } else if (!was_datum && kind == doc::GdtKind::datum) {
    // The characteristic and tolerance stay stored, unseen, for nobody to print.
    copy.datums.clear();
    // These clear stored values only. Frame fields sent together with `kind: "datum"` were refused
    // by check_gdt_fields_for_kind.
    copy.diameter = false;
    copy.modifier = doc::MaterialModifier::none;
  }
  copy.kind = kind;

  // Checks the merged copy, not the sent fields alone, because a valid new value can clash with
  // one that was stored earlier, such as a new characteristic with an old diameter.
  if (std::optional<DrawingRefusal> wrong = check_gdt_symbol(copy, place.drawing)) {
    return refuse<Number>(std::move(*wrong));
  }
  if (!doc::set_gdt_symbol(document, request.symbol, std::move(copy), std::move(options))) {
    return refuse<Number>(record_left(named_here_left::gd_t_symbol, named));
  }
  return {placed_on_sheet<doc::GdtSymbol>(document, request.symbol, faces), std::nullopt};
}

Answer<RemovedItem> remove_gdt(doc::Document& document, doc::GdtNumber symbol, doc::StepOptions options) {
  const std::vector<std::string> named{doc::id_text(symbol)};
  const doc::DrawingPlace<doc::GdtSymbol> place = document.drawings().locate<doc::GdtSymbol>(symbol.value);
  if (!place) return refuse<RemovedItem>(record_left(named_here_left::gd_t_symbol, named));
  // The owners' numbers are copied out while `place` still describes a stored symbol; after the
  // removal they could not be looked up through it.
  const RemovedItem removed{doc::number_of(*place.view), doc::number_of(*place.sheet), doc::number_of(*place.drawing)};
  if (!doc::remove_gdt_symbol(document, symbol, std::move(options))) {
    return refuse<RemovedItem>(record_left(named_here_left::gd_t_symbol, named));
  }
  return {removed, std::nullopt};
}

}  // namespace kelvo::drawing
