#pragma once
// Putting GD&T symbols on a view, changing what they say and taking them off: every sent field is
// checked in the fixed order kind, label, characteristic, tolerance, diameter, modifier, datums,
// entities, x, y, and each edit judges the record it would store as a whole before changing the
// document through one drawing step, or refuses with the document untouched.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "document/document.hpp"
#include "document/drawing.hpp"
#include "document/undo_step.hpp"
#include "drawing/drawing_refusal.hpp"
#include "drawing/sheet_item.hpp"
#include "drawing/view_edits.hpp"

namespace kelvo::drawing {

// A datum a frame references, as sent: its letter, and its material condition (none left out).
struct DatumSent {
  std::string label;
  std::optional<doc::MaterialModifier> modifier;
};

// The symbol's fields as sent, each left out where it was (on add: a frame, placed where it reads
// clear of everything else by the mark placement's rule).
// An empty list of datums counts as sent.
struct GdtFields {
  std::optional<doc::GdtKind> kind;
  std::optional<std::string> label;
  std::optional<doc::GdtCharacteristic> characteristic;
  std::optional<double> tolerance;
  std::optional<bool> diameter;
  std::optional<doc::MaterialModifier> modifier;
  std::optional<std::vector<DatumSent>> datums;
  std::optional<std::vector<std::string>> entities;
  std::optional<double> x;
  std::optional<double> y;
};

// What was sent of the symbol's own fields, checked; an empty list of datums counts as sent.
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
// In the fixed order kind, label, characteristic, tolerance, diameter, modifier, datums.
GdtArguments check_gdt_arguments(const GdtFields& sent);

// The most corners one symbol's leaders may end at: far past any frame a print carries, short of
// a list that would hold the command thread resolving corners.
inline constexpr std::size_t max_gdt_entities = 1000;

struct GdtEntities {
  bool given = false;
  std::vector<std::string> entities;  // corner ids in the order sent, each existing now
  std::optional<DrawingRefusal> refusal;
};
// Corners only; one that does not exist now is refused, during a replay too.
GdtEntities check_gdt_entities(const doc::Document& document, const std::optional<std::vector<std::string>>& sent);

// A frame refuses a sent label; a datum the first sent frame field, by name.
std::optional<DrawingRefusal> check_gdt_fields_for_kind(doc::GdtKind kind, const GdtArguments& sent);

struct AddGdt {
  doc::ViewNumber view;
  GdtFields fields;
};
// Its place left out, where it reads clear of everything else by the mark placement's rule. The
// answer says what the symbol covers where it landed and whether it leaves the page; `faces` reads
// the faces of the threads the sheet's callouts name.
Answer<Placed<doc::GdtNumber>> add_gdt(doc::Document& document, const AddGdt& request, doc::StepOptions options,
                                       const FaceReader& faces = {});
// A call that changes nothing answers as one that does, without a step.
struct SetGdt {
  doc::GdtNumber symbol;
  GdtFields fields;
};
Answer<Placed<doc::GdtNumber>> set_gdt(doc::Document& document, const SetGdt& request, doc::StepOptions options,
                                       const FaceReader& faces = {});
// Frames referencing a removed datum report its letter missing.
Answer<RemovedItem> remove_gdt(doc::Document& document, doc::GdtNumber symbol, doc::StepOptions options);

}  // namespace kelvo::drawing
