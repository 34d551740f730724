#include "document/drawing.hpp"

namespace kelvo::doc {
namespace {

// A detail view draws twice the size of the view it enlarges unless it has a scale of its own.
constexpr double kDetailScaleFactor = 2.0;

}  // namespace

const View* Sheet::find_view(std::string_view id) const {
  for (const View& view : views) {
    if (view.id == id) return &view;
  }
  return nullptr;
}

View* Sheet::find_view(std::string_view id) {
  return const_cast<View*>(static_cast<const Sheet&>(*this).find_view(id));
}

double view_effective_scale(const Sheet& sheet, const View& view) {
  double factor = 1.0;
  const View* current = &view;
  for (int links = 0;;) {
    if (current->scale) return factor * *current->scale;
    if (current->detail) factor *= kDetailScaleFactor;
    if (current->parent.empty()) break;
    const View* parent = sheet.find_view(current->parent);
    // The view at the end of the last allowed link is not examined.
    if (parent == nullptr || ++links == kMaxViewParentLinks) break;
    current = parent;
  }
  return factor * sheet.scale;
}

}  // namespace kelvo::doc
