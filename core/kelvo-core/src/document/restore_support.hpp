#pragma once
// What the restores of every domain's undo payloads share. Private to the document library.
#include "document/document.hpp"
#include "document/shared_list.hpp"

namespace kelvo::doc {

// Over the record with the saved number, or at its sorted place. Showing and hiding is not an
// undoable change, so a record that carries a visible flag keeps the one the record has now.
template <typename Table, typename T>
void put_back(Table& table, const Shared<T>& saved) {
  if (!saved) return;
  const T* existing = table.find(saved->number);
  if constexpr (requires { saved->visible; }) {
    if (existing && existing->visible != saved->visible) {
      const bool visible = existing->visible;
      table.put(saved);
      table.edit(saved->number, [visible](T& record) { record.visible = visible; });
      return;
    }
  }
  table.put(saved);
}

// An added record is removed on undo and put back on redo; a deleted one the other way round.
template <typename Table, typename T>
void add_or_remove(Table& table, const Shared<T>& saved, bool present) {
  if (!saved) return;
  if (present) {
    put_back(table, saved);
  } else {
    table.erase(saved->number);
  }
}

// The restore of a kind whose payload `Restorer{document, undo}` takes by an overload.
template <typename Restorer, typename Change>
void restore_by(Document& document, const void* payload, bool undo) {
  Restorer{document, undo}(*static_cast<const Change*>(payload));
}

}  // namespace kelvo::doc
