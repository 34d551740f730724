#pragma once
// The document's drawings with everything nested in them, and the counters of the nested kinds.
// A drawing is the unit of sharing: a change copies the one drawing it changes, and undo keeps
// that drawing before and after. Sheets, views, tables and annotations are found by number
// through an index of where each lies (drawing, sheet, view, position), kept up to date as
// drawings change; a copy of the table builds its own index the first time it is asked, so a
// copy costs nothing it does not use (and, like the document, a table belongs to one thread).
// Where one number is held twice, the first holder in walk order wins: drawings in order, then
// each drawing's sheets, then each sheet's views, then the item lists.
#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "document/drawing.hpp"
#include "document/record_table.hpp"
#include "kelvo/entity_id.hpp"

namespace kelvo::doc {

// Where a drawing item was found; the pointers point into the table and are valid until it next
// changes. `view` is null for a sheet and for what a sheet holds; everything is null when nothing
// was found.
template <typename T>
struct DrawingPlace {
  const Drawing* drawing = nullptr;
  const Sheet* sheet = nullptr;
  const View* view = nullptr;
  const T* item = nullptr;
  std::size_t sheet_index = 0;
  std::size_t view_index = 0;
  std::size_t item_index = 0;  // in the item's own list

  explicit operator bool() const { return item != nullptr; }
};

// The list of a view (of a sheet) that holds records of the kind; null for the other kinds.
template <typename T>
constexpr auto drawing_view_list() {
  if constexpr (std::is_same_v<T, DrawingDimension>) return &View::dimensions;
  else if constexpr (std::is_same_v<T, Annotation>) return &View::annotations;
  else if constexpr (std::is_same_v<T, GdtSymbol>) return &View::gdt;
  else if constexpr (std::is_same_v<T, HoleTable>) return &View::holeTables;
  else if constexpr (std::is_same_v<T, BendTable>) return &View::bendTables;
  else return nullptr;
}
template <typename T>
constexpr auto drawing_sheet_list() {
  if constexpr (std::is_same_v<T, BomTable>) return &Sheet::boms;
  else if constexpr (std::is_same_v<T, RevisionTable>) return &Sheet::revisionTables;
  else return nullptr;
}

// The record a place found, reached through the place's positions in `drawing` (the drawing the
// place was found in, or a changed copy of it).
template <typename T, typename DrawingT>
auto& drawing_item_at(DrawingT& drawing, const DrawingPlace<T>& place) {
  auto& sheet = drawing.sheets[place.sheet_index];
  if constexpr (std::is_same_v<T, Sheet>) {
    return sheet;
  } else if constexpr (std::is_same_v<T, View>) {
    return sheet.views[place.view_index];
  } else if constexpr (drawing_view_list<T>() != nullptr) {
    return (sheet.views[place.view_index].*drawing_view_list<T>())[place.item_index];
  } else if constexpr (drawing_sheet_list<T>() != nullptr) {
    return (sheet.*drawing_sheet_list<T>())[place.item_index];
  } else {
    return *sheet.titleBlock;
  }
}

class DrawingTable {
public:
  using Drawings = RecordTable<Drawing, EntityKind::drawing>;
  using const_iterator = Drawings::const_iterator;

  DrawingTable() = default;
  // A copy shares the drawings and counts the same; it builds its own index when first asked.
  DrawingTable(const DrawingTable& other);
  DrawingTable& operator=(const DrawingTable& other);
  DrawingTable(DrawingTable&&) noexcept = default;
  DrawingTable& operator=(DrawingTable&&) noexcept = default;
  ~DrawingTable();

  // Drawings in number order, which is the order they were made.
  std::size_t size() const { return drawings_.size(); }
  bool empty() const { return drawings_.empty(); }
  const Drawing& operator[](std::size_t i) const { return drawings_[i]; }
  const Drawing& front() const { return drawings_.front(); }
  const Drawing& back() const { return drawings_.back(); }
  const_iterator begin() const { return drawings_.begin(); }
  const_iterator end() const { return drawings_.end(); }
  const Drawing* find(std::uint64_t number) const { return drawings_.find(number); }
  const Drawing* find(std::string_view id) const { return drawings_.find(id); }
  Shared<Drawing> share(std::uint64_t number) const { return drawings_.share(number); }

  // A sheet, a view, or what a view or a sheet holds, by number or by its exact id text. The
  // item of a sheet's place is the sheet, and the item and the view of a view's place the view.
  template <typename T>
  DrawingPlace<T> locate(std::uint64_t number) const;
  template <typename T>
  DrawingPlace<T> locate(std::string_view id) const;

  // Every change of a drawing comes through here. `put` sets a drawing in at its place by number
  // (over one with the same number); `edit` changes one through `change(Drawing&)`, false when no
  // drawing has the number. Both raise the counters of the nested kinds to the numbers the
  // drawing holds.
  const Drawing& put(Shared<Drawing> drawing);
  const Drawing& put(Drawing drawing) { return put(share_record(std::move(drawing))); }
  Shared<Drawing> erase(std::uint64_t number);
  template <typename Change>
  bool edit(std::uint64_t number, Change&& change);

  // The counter of a drawing kind (dw, sh, vw, dm, nt, gt, bt, rt, tb, ht, bn); 0 for any other.
  std::uint64_t counter(EntityKind kind) const;
  // The number a new record of the kind takes (see RecordTable::take_number).
  std::uint64_t take_number(EntityKind kind);
  void raise_counter(EntityKind kind, std::uint64_t at_least);
  // As RecordTable::reserve_from and end_reservation, for a drawing kind.
  void reserve_from(EntityKind kind, std::uint64_t first);
  void end_reservation(EntityKind kind);

  bool operator==(const DrawingTable& other) const { return drawings_ == other.drawings_; }

private:
  struct Entry {
    EntityKind kind;
    std::uint64_t number;
    std::uint64_t drawing;
    std::size_t sheet;
    std::size_t view;
    std::size_t item;

    auto operator<=>(const Entry&) const = default;
  };
  using Index = std::set<Entry>;

  const Index& index() const;
  // What the index holds of a drawing, in index order; nothing while there is no index.
  std::vector<Entry> entries_of(const Drawing* drawing) const;
  // Brings the index from the entries a drawing had to those it has now, touching only the
  // entries that differ, and raises the nested counters to what it holds.
  void reindex(const std::vector<Entry>& had, const Drawing* now);
  std::uint64_t& nested_counter(EntityKind kind);
  std::uint64_t& nested_reserved(EntityKind kind);
  bool holds_nested(EntityKind kind, std::uint64_t number) const;

  Drawings drawings_;
  // sh, vw, dm, nt, gt, bt, rt, tb, ht, bn
  std::array<std::uint64_t, 10> nested_counters_{};
  std::array<std::uint64_t, 10> nested_reserved_{};  // as RecordTable's, by nested kind
  mutable std::unique_ptr<Index> index_;
};

template <typename Change>
bool DrawingTable::edit(std::uint64_t number, Change&& change) {
  const Drawing* current = drawings_.find(number);
  if (!current) return false;
  // Whatever the change leaves, even when it throws half-way, is what the index describes.
  struct Reindex {
    DrawingTable& table;
    std::uint64_t number;
    std::vector<Entry> had;
    ~Reindex() { table.reindex(had, table.drawings_.find(number)); }
  } reindex{*this, number, entries_of(current)};
  drawings_.edit(number, std::forward<Change>(change));
  return true;
}

}  // namespace kelvo::doc
