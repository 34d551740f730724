#pragma once
// The one pattern every drawing step follows: find what the step targets by number, change a copy
// of the one drawing that holds it, and record that drawing before and after as one step with one
// revision. A returned pointer points into the drawings and is valid until they next change.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "document/document.hpp"
#include "document/drawing_steps.hpp"
#include "kelvo/entity_id.hpp"
#include "step_access.hpp"

namespace kelvo::doc {

// The shapes of the table and annotation steps. A `label(sheet, item)` is called with the sheet
// that holds (or receives) the item and the item itself.
struct DrawingSteps {
  // The same words whatever the item.
  static auto fixed_label(std::string_view text) {
    return [text](const Sheet&, const auto&) { return std::string(text); };
  }

  // Gives a new record the next number of its kind.
  template <typename T>
  static void number_record(Document& document, T& record, EntityKind kind) {
    record.number = StepAccess::take_number(document, kind);
  }

  template <typename T>
  static DrawingPlace<T> locate(const Document& document, std::uint64_t number) {
    return document.drawings().template locate<T>(number);
  }

  // The steps' common ending: the one drawing before and after, a revision and a step.
  static void record_change(Document& document, std::uint64_t drawing, Shared<Drawing> before,
                            std::string default_label, StepOptions options);

  // Changes one drawing through `change(Drawing&)` and records the step; false when no drawing
  // has the number.
  template <typename Change>
  static bool change(Document& document, std::uint64_t drawing, std::string label, StepOptions options,
                     Change&& change) {
    Shared<Drawing> before = document.drawings().share(drawing);
    if (!before) return false;
    document.drawings().edit(drawing, std::forward<Change>(change));
    record_change(document, drawing, std::move(before), std::move(label), std::move(options));
    return true;
  }

  // Every title block, table and view on the sheet of a move's kind and number takes its place;
  // a view along its parent's line takes the move's x as its offset.
  static void move_items(Sheet& sheet, const std::vector<SheetItemMove>& moves);

  // Appends the record to the list of the view (of the sheet) with the number, after `moves` are
  // made on its sheet; null, taking no number, when there is none.
  template <typename Holder, typename T, typename Label>
  static const T* append(Document& document, std::uint64_t holder, T record, Label label, StepOptions options,
                         const std::vector<SheetItemMove>& moves = {}) {
    const DrawingPlace<Holder> place = locate<Holder>(document, holder);
    if (!place) return nullptr;
    number_record(document, record, drawing_item_kind<T>());
    std::string default_label = label(*place.sheet, record);
    const auto list_of = [](auto& holding) -> auto& {
      if constexpr (std::is_same_v<Holder, View>) return holding.*drawing_view_list<T>();
      else return holding.*drawing_sheet_list<T>();
    };
    const std::uint64_t drawing = place.drawing->number;
    change(document, drawing, std::move(default_label), std::move(options), [&](Drawing& changed) {
      move_items(changed.sheets[place.sheet_index], moves);
      list_of(drawing_item_at(changed, place)).push_back(std::move(record));
    });
    return &list_of(drawing_item_at(*document.drawings().find(drawing), place)).back();
  }

  // Changes the item with the number through `edit(T&)`; false, changing nothing, when there is
  // none. The label names the item as the change left it.
  template <typename T, typename Edit, typename Label>
  static bool edit_item(Document& document, std::uint64_t number, Edit&& edit, Label label, StepOptions options) {
    const DrawingPlace<T> place = locate<T>(document, number);
    if (!place) return false;
    T edited = *place.item;
    edit(edited);
    std::string default_label = label(*place.sheet, edited);
    return change(document, place.drawing->number, std::move(default_label), std::move(options),
                  [&](Drawing& changed) { drawing_item_at(changed, place) = std::move(edited); });
  }

  // Erases the item with the number from its list; the items after it keep their order.
  template <typename T, typename Label>
  static bool erase_item(Document& document, std::uint64_t number, Label label, StepOptions options) {
    const DrawingPlace<T> place = locate<T>(document, number);
    if (!place) return false;
    std::string default_label = label(*place.sheet, *place.item);
    return change(document, place.drawing->number, std::move(default_label), std::move(options),
                  [&](Drawing& changed) {
                    Sheet& sheet = changed.sheets[place.sheet_index];
                    if constexpr (drawing_view_list<T>() != nullptr) {
                      auto& items = sheet.views[place.view_index].*drawing_view_list<T>();
                      items.erase(items.begin() + static_cast<std::ptrdiff_t>(place.item_index));
                    } else if constexpr (drawing_sheet_list<T>() != nullptr) {
                      auto& items = sheet.*drawing_sheet_list<T>();
                      items.erase(items.begin() + static_cast<std::ptrdiff_t>(place.item_index));
                    } else {
                      sheet.clear_title_block();
                    }
                  });
  }
};

}  // namespace kelvo::doc
