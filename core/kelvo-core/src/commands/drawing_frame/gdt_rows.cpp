#include "document/drawing_steps.hpp"
#include "drawing/dimension_references.hpp"
#include "drawing/gdt_symbols.hpp"
#include "drawing_frame/view_rows.hpp"
#include "drawing/vocabulary.hpp"

namespace kelvo::drawing {

json view_gdt_rows(ReferenceResolver& resolver, const doc::Document& document, const doc::View& view,
                   const ViewBasis& basis) {
  const doc::Drawing* drawing = doc::find_drawing_of_view(document, doc::id_of(view));
  json rows = json::array();
  for (const doc::GdtSymbol& symbol : view.gdt) {
    json row = gdt_frame_to_json(symbol);
    json points = json::array();
    bool dangling = false;
    for (const std::string& corner : symbol.entities) {
      const std::optional<Vec3> at = resolver.corner(corner);
      if (!at) {
        // Half a set of leaders would point at the wrong feature as surely as none.
        dangling = true;
        points = json::array();
        break;
      }
      const ViewPoint projected = project_to_view(basis, at->x, at->y, at->z);
      points.push_back({{"x", projected.u}, {"y", projected.v}});
    }
    const SceneGdt item = gdt_display_item(symbol, drawing);
    json missing = json::array();
    if (symbol.kind != doc::GdtKind::datum) {
      // The stored form lists the references in the same order; each gains its "missing".
      json& datums = row["datums"];
      for (std::size_t i = 0; i < item.datums.size(); ++i) {
        datums[i]["missing"] = item.datums[i].missing;
        if (item.datums[i].missing) missing.push_back(item.datums[i].label);
      }
    }
    json cells = json::array();
    for (std::string& cell : gdt_cells(item)) cells.push_back(std::move(cell));
    row["points"] = std::move(points);
    row["dangling"] = dangling;
    row["cells"] = std::move(cells);
    row["missingDatums"] = std::move(missing);
    rows.push_back(std::move(row));
  }
  return rows;
}

json view_gdt_rows(const doc::Document& document, const doc::View& view, const ViewBasis& basis) {
  ReferenceResolver resolver(document);
  return view_gdt_rows(resolver, document, view, basis);
}

}  // namespace kelvo::drawing
