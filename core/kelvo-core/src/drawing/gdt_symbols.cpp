/*
 * Checks a GD&T symbol against the rules of its kind and turns one into the item a sheet shows.
 * check_gdt_symbol sends a datum to the rules on its corner count and label, and a frame to the
 * rules of its characteristic; both give the first refusal met, or nothing. The frame rules sit in
 * one table indexed by characteristic code, which also sets the order of the listed names. Datum
 * letters are searched for across all sheets and views of a drawing, both to keep a letter from
 * being used twice and to tell whether a frame's reference still finds its datum.
 */
#include "drawing/gdt_symbols.hpp"

#include <array>

#include "document/drawing_steps.hpp"
#include "drawing/vocabulary.hpp"
#include "gdt_refusals.hpp"

namespace kelvo::drawing {
namespace gdt_symbols_detail {

using namespace gdt_refusals;
using doc::GdtCharacteristic;

constexpr DatumRule none = DatumRule::none;
constexpr DatumRule optional = DatumRule::optional;
constexpr DatumRule required = DatumRule::required;

// ASME Y14.5 Table 3-1 and ISO 1101 Table 1, by characteristic code.
constexpr std::array<CharacteristicGrammar, 14> grammar{{
    {none, true, true},         // straightness (of an axis)
    {none, false, false},       // flatness
    {none, false, false},       // circularity
    {none, false, false},       // cylindricity
    {optional, false, false},   // profile of a line
    {optional, false, false},   // profile of a surface
    {required, true, true},     // angularity
    {required, true, true},     // perpendicularity
    {required, true, true},     // parallelism
    {optional, true, true},     // position
    {required, true, false},    // concentricity
    {required, false, false},   // symmetry
    {required, false, false},   // circular runout
    {required, false, false},   // total runout
}};

DrawingRefusal refusal(const Template& message, const Template& hint, MessageArguments args = {},
                       std::vector<std::string> entities = {}) {
  return DrawingRefusal{ErrorCode::invalid_argument, message, hint, std::move(args), std::move(entities)};
}

// I, O and Q are left out because on a print they are easily read as 1 and 0. Lower case fails
// too.
bool is_label_letter(char c) { return c >= 'A' && c <= 'Z' && c != 'I' && c != 'O' && c != 'Q'; }

// The order decides which refusal a symbol with several faults gets.
std::optional<DrawingRefusal> check_frame(const doc::GdtSymbol& symbol) {
  const CharacteristicGrammar rule = characteristic_grammar(symbol.characteristic);
  const MessageArguments named = {{"characteristic", gdt_characteristic_name(symbol.characteristic)}};
  if (symbol.diameter && !rule.diameter) return refusal(zone_never_cylindrical, zone_never_cylindrical_hint, named);
  if (symbol.modifier != doc::MaterialModifier::none && !rule.modifier) {
    return refusal(takes_no_modifier, takes_no_modifier_hint, named);
  }
  // A frame has room for a primary, a secondary and a tertiary datum. This runs before the
  // characteristic's own datum rule, so flatness with four references is refused for the count,
  // not for taking none.
  if (symbol.datums.size() > 3) {
    return refusal(too_many_references, too_many_references_hint, {{"count", symbol.datums.size()}});
  }
  if (rule.datums == DatumRule::none && !symbol.datums.empty()) {
    return refusal(form_takes_no_datum, form_takes_no_datum_hint, named);
  }
  // An optional rule passes both this test and the one above, so a position may have anything from
  // no references to three.
  if (rule.datums == DatumRule::required && symbol.datums.empty()) return refusal(needs_datum, needs_datum_hint, named);
  // Compares each pair once, by label alone: A, B, A is refused at i = 0, j = 2, and different
  // modifiers on the two do not make them distinct.
  for (std::size_t i = 0; i < symbol.datums.size(); ++i) {
    for (std::size_t j = i + 1; j < symbol.datums.size(); ++j) {
      if (symbol.datums[i].label == symbol.datums[j].label) {
        return refusal(referenced_twice, referenced_twice_hint, {{"label", symbol.datums[i].label}});
      }
    }
  }
  return std::nullopt;
}

std::optional<DrawingRefusal> check_datum(const doc::GdtSymbol& symbol, const doc::Drawing* drawing) {
  if (symbol.entities.size() != 1) {
    return refusal(datum_corner_count, datum_corner_count_hint, {{"count", symbol.entities.size()}});
  }
  if (!is_datum_label(symbol.label)) return refusal(label_required, datum_label_hint);
  // Without a drawing there is nothing to compare with, so only the corner count and the label's
  // form are checked.
  if (drawing == nullptr) return std::nullopt;
  // The symbol's own number is skipped, so a datum already on the drawing does not clash with
  // itself when it is checked again.
  if (const doc::GdtSymbol* other = find_datum_in_drawing(*drawing, symbol.label, symbol.number)) {
    return refusal(datum_already_drawing, datum_already_drawing_hint, {{"label", symbol.label}, {"id", doc::id_of(*other)}},
                   {doc::id_of(*other)});
  }
  return std::nullopt;
}

}  // namespace gdt_symbols_detail

using namespace gdt_symbols_detail;

// A code past the table reads as flatness, whose row allows no datum, no diameter and no modifier,
// so an unknown characteristic gets the strictest rule instead of an out-of-range read.
CharacteristicGrammar characteristic_grammar(doc::GdtCharacteristic characteristic) {
  const auto code = static_cast<std::size_t>(characteristic);
  return code < grammar.size() ? grammar[code] : grammar[static_cast<std::size_t>(GdtCharacteristic::flatness)];
}

const std::string& gdt_characteristic_list() {
  // Built on the first call and kept for the life of the program, so the returned reference stays
  // valid.
  static const std::string list = [] {
    std::string joined;
    for (std::size_t code = 0; code < grammar.size(); ++code) {
      if (code > 0) joined += ", ";
      joined += gdt_characteristic_name(static_cast<GdtCharacteristic>(code));
    }
    return joined;
  }();
  return list;
}

// One or two letters: "A" and "AB" pass; "", "ABC", "A1" and "AI" do not.
bool is_datum_label(std::string_view text) {
  if (text.empty() || text.size() > 2) return false;
  for (const char c : text) {
    if (!is_label_letter(c)) return false;
  }
  return true;
}

// The first match in sheet, view and symbol order. The pointer goes into the drawing itself, so it
// must not be kept across a change to the symbols.
const doc::GdtSymbol* find_datum_in_drawing(const doc::Drawing& drawing, std::string_view label, std::uint64_t skip) {
  for (const doc::Sheet& sheet : drawing.sheets) {
    for (const doc::View& view : sheet.views) {
      for (const doc::GdtSymbol& symbol : view.gdt) {
        if (symbol.kind == doc::GdtKind::datum && symbol.label == label && symbol.number != skip) return &symbol;
      }
    }
  }
  return nullptr;
}

std::optional<DrawingRefusal> check_gdt_symbol(const doc::GdtSymbol& symbol, const doc::Drawing* drawing) {
  return symbol.kind == doc::GdtKind::datum ? check_datum(symbol, drawing) : check_frame(symbol);
}

doc::GdtSymbol new_gdt_record() {
  doc::GdtSymbol record;
  record.kind = doc::GdtKind::frame;
  // Flatness takes no datum, so a fresh record is not refused for lacking one.
  record.characteristic = GdtCharacteristic::flatness;
  record.tolerance = 0.1;
  return record;
}

SceneGdt gdt_display_item(const doc::GdtSymbol& symbol, const doc::Drawing* drawing) {
  SceneGdt item;
  item.kind = gdt_kind_name(symbol.kind);
  item.x = symbol.x;
  item.y = symbol.y;
  // A datum's frame fields are stored unseen, so it prints them as a symbol read without them.
  if (symbol.kind == doc::GdtKind::datum) {
    item.label = symbol.label;
    return item;
  }
  item.characteristic = gdt_characteristic_name(symbol.characteristic);
  item.tolerance = symbol.tolerance;
  item.diameter = symbol.diameter;
  item.modifier = material_modifier_name(symbol.modifier);
  for (const doc::DatumReference& datum : symbol.datums) {
    // Worked out on each call, so a reference turns missing once its datum is gone although the
    // frame itself is unchanged. With no drawing, every reference counts as missing.
    const bool missing = drawing == nullptr || find_datum_in_drawing(*drawing, datum.label, 0) == nullptr;
    item.datums.push_back({datum.label, std::string(material_modifier_name(datum.modifier)), missing});
  }
  return item;
}

}  // namespace kelvo::drawing
