#pragma once
// Putting GD&T symbols on a view, changing what they say and taking them off, from a command's
// arguments: the readers give every sent field typed (or the first refusal, in the fixed order
// kind, label, characteristic, tolerance, diameter, modifier, datums, entities, x, y), and each
// edit judges the record it would store as a whole before changing the document through one
// drawing step, or refuses with the document untouched.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "document/document.hpp"
#include "document/drawing.hpp"
#include "document/undo_step.hpp"
#include "drawing/drawing_edits.hpp"
#include "drawing/drawing_refusal.hpp"
#include "kelvo/json.hpp"

namespace kelvo::drawing {

// What was sent of the symbol's own fields; an empty list of datums counts as sent.
struct GdtArguments {
  std::optional<doc::GdtKind> kind;
  std::optional<std::string> label;
  std::optional<doc::GdtCharacteristic> characteristic;
  std::optional<double> tolerance;
  std::optional<bool> diameter;
  std::optional<doc::MaterialModifier> modifier;
  std::optional<std::vector<doc::DatumReference>> datums;
  std::optional<DrawingRefusal> refusal;
};
GdtArguments read_gdt_arguments(const json& args);

// The most corners one symbol's leaders may end at: far past any frame a print carries, short of
// a list that would hold the command thread resolving corners.
inline constexpr std::size_t max_gdt_entities = 1000;

struct GdtEntities {
  bool given = false;
  std::vector<std::string> entities;  // corner ids in the order sent, each existing now
  std::optional<DrawingRefusal> refusal;
};
// Corners only; one that does not exist now is refused, during a replay too.
GdtEntities read_gdt_entities(const doc::Document& document, const json& args);

// A frame refuses a sent label; a datum the first sent frame field, by name.
std::optional<DrawingRefusal> check_gdt_fields_for_kind(doc::GdtKind kind, const GdtArguments& sent);

// `view` and the symbol's fields; left out, a frame at the view's origin.
DrawingAnswer add_gdt(doc::Document& document, const json& args, doc::StepOptions options);
// `gdt` and any of the fields; a call that changes nothing answers as one that does, without a step.
DrawingAnswer set_gdt(doc::Document& document, const json& args, doc::StepOptions options);
// `gdt`; frames referencing a removed datum report its letter missing.
DrawingAnswer remove_gdt(doc::Document& document, const json& args, doc::StepOptions options);

}  // namespace kelvo::drawing
