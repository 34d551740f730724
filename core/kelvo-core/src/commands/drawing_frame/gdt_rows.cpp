/*
 * Builds the reply rows for a view's GD&T symbols by joining two sources: gdt_frame_to_json
 * supplies the stored form, and gdt_mark supplies what is measured now. The measured points, cells
 * and missing references are then written onto the stored row. Corners go through the resolver
 * passed in.
 */
#include "document/drawing_steps.hpp"
#include "drawing/dimension_references.hpp"
#include "drawing/gdt_symbols.hpp"
#include "drawing_frame/view_rows.hpp"
#include "drawing/view_marks.hpp"
#include "drawing/vocabulary.hpp"

namespace kelvo::drawing {

json view_gdt_rows(ReferenceResolver& resolver, const doc::Document& document, const doc::View& view,
                   const ViewBasis& basis) {
  const doc::Drawing* drawing = doc::find_drawing_of_view(document, doc::id_of(view));
  json rows = json::array();
  for (const doc::GdtSymbol& symbol : view.gdt) {
    json row = gdt_frame_to_json(symbol);
    const SceneGdt item = gdt_mark(symbol, drawing, basis, resolver);
    json points = json::array();
    for (const Vec2& p : item.points) points.push_back({{"x", p.x}, {"y", p.y}});
    json missing = json::array();
    if (symbol.kind != doc::GdtKind::datum) {
      // The stored form lists the references in the same order; each gains its "missing".
      json& datums = row["datums"];
      // Entries pair by index, so both lists must keep the same order and length. With references
      // A, B, C and only B gone, B's entry gets missing true and missingDatums becomes ["B"]; a
      // datum symbol keeps an empty array.
      for (std::size_t i = 0; i < item.datums.size(); ++i) {
        datums[i]["missing"] = item.datums[i].missing;
        if (item.datums[i].missing) missing.push_back(item.datums[i].label);
      }
    }
    json cells = json::array();
    for (std::string& cell : gdt_cells(item)) cells.push_back(std::move(cell));
    row["points"] = std::move(points);
    row["dangling"] = item.dangling;
    row["cells"] = std::move(cells);
    row["missingDatums"] = std::move(missing);
    rows.push_back(std::move(row));
  }
  return rows;
}

// This resolver lasts for one call, so nothing it has looked up carries over to other rows of a
// reply.
json view_gdt_rows(const doc::Document& document, const doc::View& view, const ViewBasis& basis) {
  ReferenceResolver resolver(document);
  return view_gdt_rows(resolver, document, view, basis);
}

}  // namespace kelvo::drawing
