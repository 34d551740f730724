#pragma once
// The rules a GD&T symbol keeps: the grammar each of the fourteen characteristics imposes on a
// feature control frame, the datum letters and their uniqueness within a drawing, and what a
// stored symbol prints. Everything a symbol says is a person's claim, stored as sent; only
// where its leaders land and which datum letters the drawing lacks are worked out on read, so a
// frame may name datum B before any datum B exists. A view's rows of its symbols are in view_rows.hpp.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "document/drawing.hpp"
#include "drawing/drawing_refusal.hpp"
#include "drawing/gdt_cells.hpp"

namespace kelvo::drawing {

enum class DatumRule : std::uint8_t { none, optional, required };

// What a frame of one characteristic may carry. A stored code outside the table reads as flatness.
struct CharacteristicGrammar {
  DatumRule datums = DatumRule::none;  // none: no reference; optional: 0 to 3; required: 1 to 3
  bool diameter = false;               // a cylindrical zone is legal
  bool modifier = false;               // Ⓜ or Ⓛ after the tolerance is legal
};
CharacteristicGrammar characteristic_grammar(doc::GdtCharacteristic characteristic);
// The fourteen wire words in code order, joined by ", ": a message argument.
const std::string& gdt_characteristic_list();

// One or two ASCII capitals, none of them I, O or Q.
bool is_datum_label(std::string_view text);
// The first datum symbol of the drawing (sheets, views and their symbols in order) carrying
// exactly `label` whose number is not `skip`; skipping 0 matches every stored datum.
const doc::GdtSymbol* find_datum_in_drawing(const doc::Drawing& drawing, std::string_view label, std::uint64_t skip);

// Whether the record a command is about to store may be stored; `drawing` holds the view it is
// drawn on, or is null, and then the uniqueness of a datum's letter is not tested.
std::optional<DrawingRefusal> check_gdt_symbol(const doc::GdtSymbol& symbol, const doc::Drawing* drawing);

// What `drawing.add_gdt` fills in before it sets what the call sent: a frame of flatness 0.1.
doc::GdtSymbol new_gdt_record();

// The printed fields of a stored symbol; each datum reference is missing when `drawing` is null or
// carries no datum with its letter. Points and dangling are left empty: they need the model.
SceneGdt gdt_display_item(const doc::GdtSymbol& symbol, const doc::Drawing* drawing);

}  // namespace kelvo::drawing
