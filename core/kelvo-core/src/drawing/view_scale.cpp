/*
 * Works out which view another hangs from and what scale it is drawn at. The scale search climbs
 * the parent links to the nearest view with a scale of its own and falls back to the sheet's.
 */
#include "drawing/view_scale.hpp"

#include "drawing/vocabulary.hpp"

namespace kelvo::drawing {

bool has_parent(const doc::View& view) { return static_cast<bool>(view.parent); }

std::string parent_id(const doc::View& view) { return has_parent(view) ? doc::id_text(view.parent) : std::string(); }

const doc::View* parent_view(const doc::Sheet& sheet, const doc::View& view) {
  return has_parent(view) ? sheet.find_view(view.parent) : nullptr;
}

bool printable_scale(double scale) { return scale > 0.0 && scale <= kMaxDrawingScale; }

double view_effective_scale(const doc::Sheet& sheet, const doc::View& view, std::optional<double> sheet_scale) {
  double factor = 1.0;
  const doc::View* current = &view;
  for (int links = 0;;) {
    if (current->scale) return factor * *current->scale;
    // Reached when this view has no scale of its own, so a detail under a parent at 2.0 gives
    // detail_scale_factor * 2.0.
    if (current->detail) factor *= detail_scale_factor;
    const doc::View* parent = parent_view(sheet, *current);
    // The view at the end of the last allowed link is not examined.
    if (parent == nullptr || ++links == kMaxViewParentLinks) break;
    current = parent;
  }
  return factor * sheet_scale.value_or(sheet.scale);
}

}  // namespace kelvo::drawing
