// Notes, balloons, dimensions and GD&T symbols on drawing views, and their finders.
#include "drawing_step_support.hpp"

namespace kelvo::doc {

namespace {

// Builds the label from the symbol itself, so the text can name its kind. The lambda keeps only a
// view of the verb, which must therefore outlive it; the callers here pass literals.
auto gdt_label(std::string_view verb) {
  return [verb](const Sheet&, const GdtSymbol& symbol) { return gdt_step_label(verb, symbol.kind); };
}

}  // namespace

// Builds the note without a number and leaves storing it and recording the step to append. The
// entity keys are kept in the note's unresolved list, beside the entities they describe.
const Annotation* add_annotation(Document& document, ViewNumber view, AnnotationKind kind, std::string text,
                                 std::vector<std::string> entities, double x, double y, StepOptions options,
                                 std::vector<std::string> entity_keys) {
  Annotation note;
  note.kind = kind;
  note.text = std::move(text);
  note.entities = std::move(entities);
  note.x = x;
  note.y = y;
  note.unresolved = std::move(entity_keys);
  return DrawingSteps::append<View>(document, view.value, std::move(note), DrawingSteps::fixed_label("Add note"),
                                    std::move(options));
}

// Adds all the balloons to one view as a single undo step and returns their numbers in input
// order. An empty list or an unknown view returns no numbers and records nothing.
std::vector<AnnotationNumber> add_balloons(Document& document, ViewNumber view_number,
                                           std::vector<Annotation> balloons, StepOptions options) {
  std::vector<AnnotationNumber> ids;
  if (balloons.empty()) return ids;
  // Located before the loop so that an unknown view uses up no annotation numbers.
  const DrawingPlace<View> place = document.drawings().locate<View>(view_number.value);
  if (!place) return ids;
  ids.reserve(balloons.size());
  for (Annotation& balloon : balloons) {
    // Each balloon gets its number before the step starts, and the ids are collected now because
    // the balloons are moved into the view below.
    DrawingSteps::number_record(document, balloon, EntityKind::annotation);
    ids.push_back(AnnotationNumber{balloon.number});
  }
  DrawingSteps::change(document, place.drawing->number, "Add balloons", std::move(options), [&](Drawing& changed) {
    // The view is looked up again inside the drawing being changed; place was found in the drawing
    // as it stood before the step.
    std::vector<Annotation>& annotations = drawing_item_at(changed, place).annotations;
    std::move(balloons.begin(), balloons.end(), std::back_inserter(annotations));
  });
  return ids;
}

// Works like add_annotation, with two additions from placing: byDefault is stored on the
// dimension, and moves is handed to append along with the step.
const DrawingDimension* add_dimension(Document& document, ViewNumber view, DimensionKind kind,
                                      std::vector<std::string> entities, double x, double y, StepOptions options,
                                      DimensionTolerance tolerance, std::optional<std::int32_t> precision,
                                      bool dualUnits, std::vector<std::string> entity_keys, Placing placing) {
  DrawingDimension dimension;
  dimension.kind = kind;
  dimension.entities = std::move(entities);
  dimension.x = x;
  dimension.y = y;
  dimension.tolerance = std::move(tolerance);
  dimension.precision = precision;
  dimension.dualUnits = dualUnits;
  dimension.unresolved = std::move(entity_keys);
  dimension.placedByDefault = placing.byDefault;
  return DrawingSteps::append<View>(document, view.value, std::move(dimension), DrawingSteps::fixed_label("Add dimension"),
                                    std::move(options), placing.moves);
}

// Takes a ready-made symbol, and its step label depends on the symbol's kind instead of being
// fixed.
const GdtSymbol* add_gdt_symbol(Document& document, ViewNumber view, GdtSymbol symbol, StepOptions options) {
  return DrawingSteps::append<View>(document, view.value, std::move(symbol), gdt_label("Add"), std::move(options));
}

// An absent optional leaves its field as it was, so a caller can move a note by passing only x and
// y. Entity keys passed without entities are ignored.
bool set_annotation(Document& document, AnnotationNumber annotation, std::optional<AnnotationKind> kind,
                    std::optional<std::string> text, std::optional<std::vector<std::string>> entities,
                    std::optional<double> x, std::optional<double> y, StepOptions options,
                    std::vector<std::string> entity_keys) {
  const auto edit = [&](Annotation& note) {
    if (kind) note.kind = *kind;
    if (text) note.text = std::move(*text);
    // The keys describe the entities, so they are only ever replaced together.
    if (entities) {
      note.entities = std::move(*entities);
      note.unresolved = std::move(entity_keys);
    }
    if (x) note.x = *x;
    if (y) note.y = *y;
  };
  return DrawingSteps::edit_item<Annotation>(document, annotation.value, edit, DrawingSteps::fixed_label("Set note"),
                                             std::move(options));
}

// Follows the same rule as set_annotation: only the values given are changed, and entities and
// their keys are replaced as a pair.
bool set_dimension(Document& document, DimensionNumber dimension, std::optional<DimensionKind> kind,
                   std::optional<std::vector<std::string>> entities, std::optional<double> x, std::optional<double> y,
                   StepOptions options, std::optional<DimensionTolerance> tolerance,
                   std::optional<std::optional<std::int32_t>> precision, std::optional<bool> dualUnits,
                   std::vector<std::string> entity_keys) {
  const auto edit = [&](DrawingDimension& stored) {
    if (kind) stored.kind = *kind;
    if (entities) {
      stored.entities = std::move(*entities);
      stored.unresolved = std::move(entity_keys);
    }
    if (x) stored.x = *x;
    if (y) stored.y = *y;
    // Giving either coordinate counts as placing the dimension by hand, even if the value equals
    // the stored one.
    if (x || y) stored.placedByDefault = false;
    if (tolerance) stored.tolerance = std::move(*tolerance);
    // There are two levels of optional here. An absent outer one keeps the stored precision, an
    // outer one holding nothing clears it, and one holding 3 sets it to 3.
    if (precision) stored.precision = *precision;
    if (dualUnits) stored.dualUnits = *dualUnits;
  };
  return DrawingSteps::edit_item<DrawingDimension>(document, dimension.value, edit,
                                                   DrawingSteps::fixed_label("Set dimension"), std::move(options));
}

// Replaces the whole symbol rather than single fields, so the caller must fill in every value it
// wants to keep. Returns false when the number is unknown.
bool set_gdt_symbol(Document& document, GdtNumber symbol, GdtSymbol value, StepOptions options) {
  const DrawingPlace<GdtSymbol> place = document.drawings().locate<GdtSymbol>(symbol.value);
  if (!place) return false;
  // The stored number wins over whatever the caller put in value. It is set before the comparison
  // so that a differing number alone does not count as a change.
  value.number = place.item->number;
  // An identical symbol counts as success but records no step, which keeps empty entries out of
  // the history.
  if (value == *place.item) return true;
  // The label names the new kind, and it has to be made before value is moved into the drawing.
  std::string label = gdt_step_label("Set", value.kind);
  return DrawingSteps::change(document, place.drawing->number, std::move(label), std::move(options),
                              [&](Drawing& changed) { drawing_item_at(changed, place) = std::move(value); });
}

// Passes the number on to erase_item, which removes the note as a step labelled "Remove note".
bool remove_annotation(Document& document, AnnotationNumber annotation, StepOptions options) {
  return DrawingSteps::erase_item<Annotation>(document, annotation.value, DrawingSteps::fixed_label("Remove note"),
                                              std::move(options));
}

bool remove_dimension(Document& document, DimensionNumber dimension, StepOptions options) {
  return DrawingSteps::erase_item<DrawingDimension>(document, dimension.value, DrawingSteps::fixed_label("Remove dimension"),
                                                    std::move(options));
}

// Unlike the other two removals, the label is worked out from the symbol, so it can name the kind
// being removed.
bool remove_gdt_symbol(Document& document, GdtNumber symbol, StepOptions options) {
  return DrawingSteps::erase_item<GdtSymbol>(document, symbol.value, gdt_label("Remove"), std::move(options));
}

// This finder and the one below read two parts of the same lookup, the note itself and the view
// that holds it. The dimension and symbol finders are paired in the same way.
const Annotation* find_drawing_annotation(const Document& document, std::string_view id) {
  return document.drawings().locate<Annotation>(id).item;
}

const View* find_view_of_annotation(const Document& document, std::string_view id) {
  return document.drawings().locate<Annotation>(id).view;
}

const DrawingDimension* find_drawing_dimension(const Document& document, std::string_view id) {
  return document.drawings().locate<DrawingDimension>(id).item;
}

const View* find_view_of_dimension(const Document& document, std::string_view id) {
  return document.drawings().locate<DrawingDimension>(id).view;
}

const GdtSymbol* find_gdt_frame(const Document& document, std::string_view id) {
  return document.drawings().locate<GdtSymbol>(id).item;
}

// Gives the view that holds the symbol, for callers that have only the symbol's id.
const View* find_view_of_gdt_symbol(const Document& document, std::string_view id) {
  return document.drawings().locate<GdtSymbol>(id).view;
}

}  // namespace kelvo::doc
