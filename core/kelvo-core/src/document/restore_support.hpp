#pragma once
// What the restores of every domain's undo payloads share. Private to the document library.
#include "document/document.hpp"
#include "document/record_images.hpp"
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

// The restore of a table's record images; `Reach(document)` is the document's table. The image of
// the side restored goes back over the record or to its place; a side with none removes the record.
template <typename Table, auto Reach>
void restore_record_images(Document& document, const void* payload, bool undo) {
  const auto& images = *static_cast<const undo::RecordImages<Table>*>(payload);
  const auto& image = undo ? images.before : images.after;
  if (image) {
    put_back(Reach(document), image);
  } else if (const auto* record = images.record()) {
    Reach(document).erase(record->number);
  }
}

// The restore of a kind whose payload `Restorer{document, undo}` takes by an overload.
template <typename Restorer, typename Change>
void restore_by(Document& document, const void* payload, bool undo) {
  Restorer{document, undo}(*static_cast<const Change*>(payload));
}

}  // namespace kelvo::doc
