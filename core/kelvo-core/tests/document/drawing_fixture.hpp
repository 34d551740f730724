#pragma once
// A document whose drawings were made by the drawing steps themselves, so counters and records
// agree, with something of every kind on two sheets; and what a test compares around a step.
#include <array>
#include <cstdint>
#include <string>

#include "document/document.hpp"
#include "document/drawing_steps.hpp"

namespace kelvo::doc::testing {

inline StepOptions step_options(std::string label = "") { return {"drawing.test", std::move(label), "cl:1", ""}; }

inline std::array<std::uint64_t, 11> drawing_counters(const Document& d) {
  std::array<std::uint64_t, 11> counters{};
  constexpr std::array<EntityKind, 11> kinds{
      EntityKind::drawing,     EntityKind::sheet,      EntityKind::drawing_view, EntityKind::dimension,
      EntityKind::annotation,  EntityKind::gdt,        EntityKind::bom_table,    EntityKind::revision_table,
      EntityKind::title_block, EntityKind::hole_table, EntityKind::bend_table};
  for (std::size_t i = 0; i < kinds.size(); ++i) counters[i] = d.counter(kinds[i]);
  return counters;
}

// Everything a drawing step may touch.
struct DrawingState {
  DrawingTable drawings;
  std::array<std::uint64_t, 11> counters{};
  std::uint64_t revision = 0;
  std::size_t steps = 0;

  bool operator==(const DrawingState&) const = default;
};

inline DrawingState drawing_state(const Document& d) {
  return {d.drawings(), drawing_counters(d), d.revision(), d.undo_steps().size()};
}

inline std::vector<std::string> view_ids(const Sheet& sheet) {
  std::vector<std::string> ids;
  for (const View& view : sheet.views) ids.push_back(doc::id_of(view));
  return ids;
}

inline std::vector<std::string> sheet_ids(const Drawing& drawing) {
  std::vector<std::string> ids;
  for (const Sheet& sheet : drawing.sheets) ids.push_back(doc::id_of(sheet));
  return ids;
}

// dw:1 "Drawing1" with
//   sh:1 "Sheet1": vw:1 "Front" (nt:1, dm:1, gt:1 datum, ht:1, bn:1), vw:2 projected from vw:1;
//                  bt:1, rt:1, tb:1
//   sh:2 "Sheet2": vw:3 "Side" (ht:2); bt:2
// and an empty dw:2 "Drawing2".
inline Document drawing_model() {
  Document d("Model", "mm");
  add_drawing(d, "", DraftingStandard::iso, ProjectionAngle::first, step_options());
  add_sheet(d, DrawingNumber{1}, {"", 297, 210, 1}, step_options());
  add_sheet(d, DrawingNumber{1}, {"", 420, 297, 0.5}, step_options());
  place_view(d, SheetNumber{1}, {{"Front", {BodyNumber{1}}, std::nullopt, false, false}, ViewDirection::front, 100, 100}, step_options());
  project_view(d, ViewNumber{1}, {{"", {BodyNumber{1}}, std::nullopt, false, false}, ProjectionSide::right, 80}, step_options());
  place_view(d, SheetNumber{2}, {{"Side", {}, 2.0, true, false}, ViewDirection::left, 50, 50}, step_options());
  add_annotation(d, ViewNumber{1}, AnnotationKind::note, "Break sharp edges", {}, 10, 20, step_options(), {});
  add_dimension(d, ViewNumber{1}, DimensionKind::horizontal, {"vx:1.1", "vx:1.2"}, 0, 30, step_options(), {}, std::nullopt, false,
                {});
  GdtSymbol datum;
  datum.label = "A";
  datum.entities = {"vx:1.3"};
  add_gdt_symbol(d, ViewNumber{1}, datum, step_options());
  insert_hole_table(d, ViewNumber{1}, "vx:1.1", 200, 20, TableGrowth::up, step_options());
  insert_bend_table(d, ViewNumber{1}, 200, 60, TableGrowth::down, step_options());
  insert_bom_table(d, SheetNumber{1}, 10, 10, BomMode::parts_only, TableGrowth::up, {"item", "qty"}, step_options());
  insert_revision_table(d, SheetNumber{1}, 10, 180, TableGrowth::down, {RevisionRow{"A1", "A", "First issue", "", ""}},
                        step_options());
  insert_title_block(d, SheetNumber{1}, 217, 0, "Acme", "JD", "", "", "2026-01-02", step_options());
  insert_hole_table(d, ViewNumber{3}, "vx:1.2", 300, 20, TableGrowth::up, step_options());
  insert_bom_table(d, SheetNumber{2}, 10, 10, BomMode::structured, TableGrowth::up, {"item"}, step_options());
  add_drawing(d, "", DraftingStandard::asme, ProjectionAngle::third, step_options());
  return d;
}

}  // namespace kelvo::doc::testing
