#pragma once
// The walks and the one recording pattern shared by the drawing steps and finders. A walk visits
// drawings in list order, then each drawing's sheets, then each sheet's views, then the list the
// caller names; the first match wins. Every place it returns points into the list it walked, so
// it is valid only until that list changes. A step takes a whole copy of the drawings list before
// it changes anything and hands it to `record_drawings_step`, which takes the copy after.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "document/document.hpp"
#include "document/entity_id.hpp"

namespace kelvo::doc::drawing_walk {

// Constness follows the drawing the walk started from.
template <typename DrawingT, typename T>
using Like = std::conditional_t<std::is_const_v<DrawingT>, const T, T>;

template <typename Drawings>
using DrawingIn = std::remove_reference_t<decltype(*std::declval<Drawings&>().begin())>;

template <typename DrawingT>
struct SheetPlace {
  DrawingT* drawing = nullptr;
  Like<DrawingT, Sheet>* sheet = nullptr;
  std::size_t index = 0;  // of the sheet in its drawing
};

template <typename DrawingT>
struct ViewPlace {
  DrawingT* drawing = nullptr;
  Like<DrawingT, Sheet>* sheet = nullptr;
  Like<DrawingT, View>* view = nullptr;
  std::size_t index = 0;  // of the view on its sheet
};

// An item held in a list of a view (`sheet`, `view` set) or of a sheet (`view` null).
template <typename DrawingT, typename T>
struct ItemPlace {
  Like<DrawingT, Sheet>* sheet = nullptr;
  Like<DrawingT, View>* view = nullptr;
  Like<DrawingT, T>* item = nullptr;
  std::size_t index = 0;  // of the item in its list
};

inline auto with_number(std::uint64_t number) {
  return [number](const auto& record) { return record.number == number; };
}

// Whole-text comparison: only the canonical spelling of an id finds its record.
inline auto with_id(std::string_view id) {
  return [id](const auto& record) { return record.id == id; };
}

template <typename Drawings, typename Match>
auto find_sheet(Drawings& drawings, Match match) {
  using DrawingT = DrawingIn<Drawings>;
  for (DrawingT& drawing : drawings) {
    for (std::size_t i = 0; i < drawing.sheets.size(); ++i) {
      if (match(drawing.sheets[i])) return SheetPlace<DrawingT>{&drawing, &drawing.sheets[i], i};
    }
  }
  return SheetPlace<DrawingT>{};
}

template <typename Drawings, typename Match>
auto find_view(Drawings& drawings, Match match) {
  using DrawingT = DrawingIn<Drawings>;
  for (DrawingT& drawing : drawings) {
    for (auto& sheet : drawing.sheets) {
      for (std::size_t i = 0; i < sheet.views.size(); ++i) {
        if (match(sheet.views[i])) return ViewPlace<DrawingT>{&drawing, &sheet, &sheet.views[i], i};
      }
    }
  }
  return ViewPlace<DrawingT>{};
}

template <typename T, typename Drawings, typename Match>
auto find_in_views(Drawings& drawings, std::vector<T> View::*list, Match match) {
  using DrawingT = DrawingIn<Drawings>;
  for (DrawingT& drawing : drawings) {
    for (auto& sheet : drawing.sheets) {
      for (auto& view : sheet.views) {
        auto& items = view.*list;
        for (std::size_t i = 0; i < items.size(); ++i) {
          if (match(items[i])) return ItemPlace<DrawingT, T>{&sheet, &view, &items[i], i};
        }
      }
    }
  }
  return ItemPlace<DrawingT, T>{};
}

// The pieces the steps over view lists pass to the walks: a fixed undo label, a finder by number,
// and the list a found place holds.
inline auto fixed_label(std::string_view text) {
  return [text](const Sheet&, const auto&) { return std::string(text); };
}

template <typename T>
auto in_views(std::vector<T> View::*list, std::uint64_t number) {
  return [list, number](auto& drawings) { return find_in_views(drawings, list, with_number(number)); };
}

template <typename T>
auto list_in_view(std::vector<T> View::*list) {
  return [list](auto& place) -> std::vector<T>& { return place.view->*list; };
}

template <typename T, typename Drawings, typename Match>
auto find_in_sheets(Drawings& drawings, std::vector<T> Sheet::*list, Match match) {
  using DrawingT = DrawingIn<Drawings>;
  for (DrawingT& drawing : drawings) {
    for (auto& sheet : drawing.sheets) {
      auto& items = sheet.*list;
      for (std::size_t i = 0; i < items.size(); ++i) {
        if (match(items[i])) return ItemPlace<DrawingT, T>{&sheet, nullptr, &items[i], i};
      }
    }
  }
  return ItemPlace<DrawingT, T>{};
}

// Gives a new record the next number of its kind's counter and the id made from it.
template <typename T>
void number_record(T& record, std::uint64_t& counter, EntityKind kind) {
  const std::uint64_t number = ++counter;
  record.id = format_entity_id(make_entity_id(kind, number));
  record.number = number;
}

// Ends a drawing step that changed the drawings list: the after copy, one revision, the options'
// label or the default one, and one undo step with no timeline feature.
void record_drawings_step(Document& document, std::vector<Drawing> before, std::string default_label,
                          StepOptions options);

// The shared shapes of the table and annotation steps. `label` is called with the sheet that
// holds (or receives) the item and the item itself, before the change.
template <typename T, typename Label>
const T* append_to_view(Document& document, std::uint64_t view_number, std::vector<T> View::*list,
                        std::uint64_t& counter, EntityKind kind, T record, Label label, StepOptions options) {
  ViewPlace<Drawing> place = find_view(document.drawings, with_number(view_number));
  if (!place.view) return nullptr;
  number_record(record, counter, kind);
  std::string default_label = label(*place.sheet, record);
  std::vector<Drawing> before = document.drawings;
  auto& items = place.view->*list;
  items.push_back(std::move(record));
  const T* added = &items.back();
  record_drawings_step(document, std::move(before), std::move(default_label), std::move(options));
  return added;
}

template <typename T, typename Label>
const T* append_to_sheet(Document& document, std::uint64_t sheet_number, std::vector<T> Sheet::*list,
                         std::uint64_t& counter, EntityKind kind, T record, Label label, StepOptions options) {
  SheetPlace<Drawing> place = find_sheet(document.drawings, with_number(sheet_number));
  if (!place.sheet) return nullptr;
  number_record(record, counter, kind);
  std::string default_label = label(*place.sheet, record);
  std::vector<Drawing> before = document.drawings;
  auto& items = place.sheet->*list;
  items.push_back(std::move(record));
  const T* added = &items.back();
  record_drawings_step(document, std::move(before), std::move(default_label), std::move(options));
  return added;
}

// Finds an item by number with `find` (one of the walks above), applies `edit` to it and records
// the step; false, with nothing changed, when no item has that number.
template <typename Find, typename Edit, typename Label>
bool edit_item(Document& document, Find find, Edit edit, Label label, StepOptions options) {
  auto place = find(document.drawings);
  if (!place.item) return false;
  std::vector<Drawing> before = document.drawings;
  edit(*place.item);
  record_drawings_step(document, std::move(before), label(*place.sheet, *place.item), std::move(options));
  return true;
}

// Erases the item `find` locates from its list (`list_of` gives the list from the place); the
// items after it keep their order.
template <typename Find, typename ListOf, typename Label>
bool erase_item(Document& document, Find find, ListOf list_of, Label label, StepOptions options) {
  auto place = find(document.drawings);
  if (!place.item) return false;
  std::string default_label = label(*place.sheet, *place.item);
  std::vector<Drawing> before = document.drawings;
  auto& items = list_of(place);
  items.erase(items.begin() + static_cast<std::ptrdiff_t>(place.index));
  record_drawings_step(document, std::move(before), std::move(default_label), std::move(options));
  return true;
}

}  // namespace kelvo::doc::drawing_walk
