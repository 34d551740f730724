/*
 * Finds a view on a sheet by number with a linear search, giving nullptr when none matches.
 */
#include "document/drawing.hpp"

namespace kelvo::doc {

const View* Sheet::find_view(ViewNumber number) const {
  for (const View& view : views) {
    if (view.number == number.value) return &view;
  }
  return nullptr;
}

View* Sheet::find_view(ViewNumber number) {
  return const_cast<View*>(static_cast<const Sheet&>(*this).find_view(number));
}

}  // namespace kelvo::doc
