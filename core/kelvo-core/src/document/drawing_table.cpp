/*
 * Keeps the drawings together with a counter and a reservation for each kind of record nested in
 * them, and finds such a record by kind and number. Lookups go through an index of positions that
 * is built on the first lookup and then kept in step by comparing a drawing's entries before and
 * after a change. The index holds numbers and positions rather than pointers, so each lookup walks
 * from the drawing down to the record. Numbers for new records come from the reservation while it
 * lasts and otherwise from the counter, which also rises to cover the numbers in drawings that are
 * put in. Requests about the kind `drawing` itself are passed on to the table of drawings.
 */
#include "document/drawing_table.hpp"

#include <algorithm>
#include <iterator>
#include <stdexcept>

namespace kelvo::doc {
namespace {

// The nested kinds in the order of their counters.
constexpr std::array<EntityKind, 10> kNestedKinds{
    EntityKind::sheet,      EntityKind::drawing_view,   EntityKind::dimension,   EntityKind::annotation,
    EntityKind::gdt,        EntityKind::bom_table,      EntityKind::revision_table, EntityKind::title_block,
    EntityKind::hole_table, EntityKind::bend_table,
};

// Calls `visit(kind, number, sheet, view, item)` for every record the drawing holds, in walk order.
template <typename Visit>
void walk_drawing(const Drawing& drawing, Visit&& visit) {
  // The position of the list element becomes the item index, which `locate` later uses to reach
  // the record in the same list.
  const auto each = [&visit](EntityKind kind, const auto& list, std::size_t sheet, std::size_t view) {
    for (std::size_t i = 0; i < list.size(); ++i) visit(kind, list[i].number, sheet, view, i);
  };
  for (std::size_t s = 0; s < drawing.sheets.size(); ++s) {
    const Sheet& sheet = drawing.sheets[s];
    // Sheets and views repeat their own position as the item index. Records held directly by a
    // sheet pass view 0 as a filler, which `locate` does not use to reach them.
    visit(EntityKind::sheet, sheet.number, s, 0, s);
    for (std::size_t v = 0; v < sheet.views.size(); ++v) {
      const View& view = sheet.views[v];
      visit(EntityKind::drawing_view, view.number, s, v, v);
      each(EntityKind::dimension, view.dimensions, s, v);
      each(EntityKind::annotation, view.annotations, s, v);
      each(EntityKind::gdt, view.gdt, s, v);
      each(EntityKind::hole_table, view.holeTables, s, v);
      each(EntityKind::bend_table, view.bendTables, s, v);
    }
    each(EntityKind::bom_table, sheet.boms, s, 0);
    each(EntityKind::revision_table, sheet.revisionTables, s, 0);
    if (sheet.titleBlock) visit(EntityKind::title_block, sheet.titleBlock->number, s, 0, 0);
  }
}

}  // namespace

// The index is left out of the copy; the new table builds its own on its first lookup.
DrawingTable::DrawingTable(const DrawingTable& other)
    : drawings_(other.drawings_), nested_counters_(other.nested_counters_), nested_reserved_(other.nested_reserved_) {}

DrawingTable& DrawingTable::operator=(const DrawingTable& other) {
  if (this != &other) {
    drawings_ = other.drawings_;
    nested_counters_ = other.nested_counters_;
    nested_reserved_ = other.nested_reserved_;
    // The old index describes the drawings that were just replaced, so it must go; the next lookup
    // builds a new one.
    index_.reset();
  }
  return *this;
}

DrawingTable::~DrawingTable() = default;

template <typename T>
DrawingPlace<T> DrawingTable::locate(std::uint64_t number) const {
  constexpr EntityKind kind = drawing_item_kind<T>();
  const Index& entries = index();
  // Entries sort by kind and number first, and zeros in the other fields put the probe at or
  // before any real entry with that pair. Dimension 5 at item 3 of a view is thus found by a probe
  // that knows only "dimension, 5". The test below rejects a neighbour when the pair is absent.
  const auto at = entries.lower_bound(Entry{kind, number, 0, 0, 0, 0});
  if (at == entries.end() || at->kind != kind || at->number != number) return {};
  DrawingPlace<T> place;
  // The drawing and the positions are used without checks, which holds only while the index
  // matches the drawings exactly.
  place.drawing = drawings_.find(at->drawing);
  place.sheet = &place.drawing->sheets[at->sheet];
  place.sheet_index = at->sheet;
  place.view_index = at->view;
  place.item_index = at->item;
  if constexpr (std::is_same_v<T, Sheet>) {
    place.item = place.sheet;
  } else if constexpr (std::is_same_v<T, View>) {
    place.view = &place.sheet->views[at->view];
    place.item = place.view;
  } else if constexpr (drawing_view_list<T>() != nullptr) {
    place.view = &place.sheet->views[at->view];
    place.item = &(place.view->*drawing_view_list<T>())[at->item];
  } else if constexpr (drawing_sheet_list<T>() != nullptr) {
    place.item = &(place.sheet->*drawing_sheet_list<T>())[at->item];
  } else {
    // The last case is the title block. The walk lists one only when the sheet has it, so the
    // optional holds a value here.
    place.item = &*place.sheet->titleBlock;
  }
  return place;
}

template <typename T>
DrawingPlace<T> DrawingTable::locate(std::string_view id) const {
  const std::optional<EntityId> parsed = parse_entity_id(id);
  if (!parsed || parsed->kind != drawing_item_kind<T>()) return {};
  DrawingPlace<T> place = locate<T>(parsed->index);
  // The found record must spell its id exactly as asked, so a text that merely parses to the same
  // kind and number finds nothing.
  return place.item && id_of(*place.item) == id ? place : DrawingPlace<T>{};
}

// The bodies of `locate` are in this source file, so each record type used elsewhere must be
// instantiated here. A new nested type also needs its kind in `kNestedKinds` and a visit in
// `walk_drawing`.
#define KELVO_DRAWING_ITEM(T)                                                   \
  template DrawingPlace<T> DrawingTable::locate<T>(std::uint64_t number) const; \
  template DrawingPlace<T> DrawingTable::locate<T>(std::string_view id) const;
KELVO_DRAWING_ITEM(Sheet)
KELVO_DRAWING_ITEM(View)
KELVO_DRAWING_ITEM(DrawingDimension)
KELVO_DRAWING_ITEM(Annotation)
KELVO_DRAWING_ITEM(GdtSymbol)
KELVO_DRAWING_ITEM(HoleTable)
KELVO_DRAWING_ITEM(BendTable)
KELVO_DRAWING_ITEM(BomTable)
KELVO_DRAWING_ITEM(RevisionTable)
KELVO_DRAWING_ITEM(TitleBlock)
#undef KELVO_DRAWING_ITEM

const Drawing& DrawingTable::put(Shared<Drawing> drawing) {
  // The entries are collected before the put, while the drawing being replaced can still be
  // walked. A number not held yet gives an empty list.
  const std::vector<Entry> had = entries_of(drawings_.find(drawing->number));
  const Drawing& added = drawings_.put(std::move(drawing));
  reindex(had, &added);
  return added;
}

// The counters are not lowered, so erasing a drawing does not by itself free the numbers of its
// records for reuse.
Shared<Drawing> DrawingTable::erase(std::uint64_t number) {
  const std::vector<Entry> had = entries_of(drawings_.find(number));
  Shared<Drawing> removed = drawings_.erase(number);
  reindex(had, nullptr);
  return removed;
}

// A kind that no drawing record has answers 0 here, while `nested_counter` throws for it.
std::uint64_t DrawingTable::counter(EntityKind kind) const {
  if (kind == EntityKind::drawing) return drawings_.counter();
  const auto at = std::find(kNestedKinds.begin(), kNestedKinds.end(), kind);
  return at == kNestedKinds.end() ? 0 : nested_counters_[static_cast<std::size_t>(at - kNestedKinds.begin())];
}

std::uint64_t DrawingTable::take_number(EntityKind kind) {
  if (kind == EntityKind::drawing) return drawings_.take_number();
  std::uint64_t& reserved = nested_reserved(kind);
  std::uint64_t& counter = nested_counter(kind);
  // With counter 9, a reservation at 4 and record 6 still held, calls give 4 and 5; then 6 is
  // taken, the reservation ends and the next number is 10. A reservation also ends once it passes
  // the counter.
  if (reserved != 0 && reserved <= counter && !holds_nested(kind, reserved)) return reserved++;
  reserved = 0;
  return ++counter;
}

void DrawingTable::reserve_from(EntityKind kind, std::uint64_t first) {
  if (kind == EntityKind::drawing) {
    drawings_.reserve_from(first);
  } else if (std::find(kNestedKinds.begin(), kNestedKinds.end(), kind) != kNestedKinds.end()) {
    // A start beyond the counter needs no reservation: with counter 9 and first 12 the counter
    // becomes 11, and counting on gives 12. A start at or below the counter is reserved only if no
    // record holds it. Zero is ignored, as it marks "no reservation".
    if (first > nested_counter(kind)) {
      raise_counter(kind, first - 1);
    } else if (first != 0 && !holds_nested(kind, first)) {
      nested_reserved(kind) = first;
    }
  }
}

void DrawingTable::end_reservation(EntityKind kind) {
  if (kind == EntityKind::drawing) {
    drawings_.end_reservation();
  } else if (std::find(kNestedKinds.begin(), kNestedKinds.end(), kind) != kNestedKinds.end()) {
    nested_reserved(kind) = 0;
  }
}

bool DrawingTable::holds_nested(EntityKind kind, std::uint64_t number) const {
  const Index& entries = index();
  const auto at = entries.lower_bound(Entry{kind, number, 0, 0, 0, 0});
  return at != entries.end() && at->kind == kind && at->number == number;
}

void DrawingTable::raise_counter(EntityKind kind, std::uint64_t at_least) {
  if (kind == EntityKind::drawing) {
    drawings_.raise_counter(at_least);
  } else if (std::find(kNestedKinds.begin(), kNestedKinds.end(), kind) != kNestedKinds.end()) {
    // The counter only rises here; a lower value leaves it as it is.
    nested_counter(kind) = std::max(nested_counter(kind), at_least);
  }
}

std::uint64_t& DrawingTable::nested_counter(EntityKind kind) {
  const auto at = std::find(kNestedKinds.begin(), kNestedKinds.end(), kind);
  if (at == kNestedKinds.end()) throw std::logic_error("no drawing record has that kind");
  return nested_counters_[static_cast<std::size_t>(at - kNestedKinds.begin())];
}

std::uint64_t& DrawingTable::nested_reserved(EntityKind kind) {
  // Both arrays follow the order of `kNestedKinds`, so the counter's offset in its array is also
  // the reservation's slot. A kind without a counter throws in the inner call.
  return nested_reserved_[static_cast<std::size_t>(&nested_counter(kind) - nested_counters_.data())];
}

const DrawingTable::Index& DrawingTable::index() const {
  if (!index_) {
    index_ = std::make_unique<Index>();
    for (const Drawing& drawing : drawings_) {
      walk_drawing(drawing, [&](EntityKind kind, std::uint64_t number, std::size_t sheet, std::size_t view,
                                std::size_t item) {
        index_->insert({kind, number, drawing.number, sheet, view, item});
      });
    }
  }
  return *index_;
}

std::vector<DrawingTable::Entry> DrawingTable::entries_of(const Drawing* drawing) const {
  std::vector<Entry> entries;
  // Without an index there is nothing to compare, so the walk is saved; `reindex` then stops
  // before it would use the list.
  if (!index_ || !drawing) return entries;
  walk_drawing(*drawing, [&](EntityKind kind, std::uint64_t number, std::size_t sheet, std::size_t view,
                             std::size_t item) {
    entries.push_back({kind, number, drawing->number, sheet, view, item});
  });
  // The walk mixes kinds sheet by sheet, but `set_difference` needs both lists in the order of the
  // entries.
  std::sort(entries.begin(), entries.end());
  return entries;
}

void DrawingTable::reindex(const std::vector<Entry>& had, const Drawing* now) {
  if (now) {
    walk_drawing(*now, [&](EntityKind kind, std::uint64_t number, std::size_t, std::size_t, std::size_t) {
      // Counters rise before the check for an index, so they are right even if no lookup has been
      // made. Putting in a drawing that holds dimension 12 while the counter is 9 moves it to 12,
      // and the next one counted is 13.
      std::uint64_t& counter = nested_counter(kind);
      counter = std::max(counter, number);
    });
  }
  if (!index_) return;
  // Most changes move nothing: only the entries that differ touch the index.
  const std::vector<Entry> has = entries_of(now);
  std::vector<Entry> gone;
  // If dimensions 4, 5 and 6 sit at items 0, 1 and 2 and 5 is erased, the entries for 5 at 1 and 6
  // at 2 go and 6 at 1 is added. The entry for 4 is not touched.
  std::set_difference(had.begin(), had.end(), has.begin(), has.end(), std::back_inserter(gone));
  std::vector<Entry> added;
  std::set_difference(has.begin(), has.end(), had.begin(), had.end(), std::back_inserter(added));
  for (const Entry& entry : gone) index_->erase(entry);
  for (const Entry& entry : added) index_->insert(entry);
}

}  // namespace kelvo::doc
