#include "document/drawing.hpp"

namespace kelvo::doc {

const View* Sheet::find_view(std::string_view id) const {
  for (const View& view : views) {
    if (view.id == id) return &view;
  }
  return nullptr;
}

View* Sheet::find_view(std::string_view id) {
  return const_cast<View*>(static_cast<const Sheet&>(*this).find_view(id));
}

}  // namespace kelvo::doc
