/*
 * Adds geometry gathered from references to the working copy of a sketch and records the whole
 * batch as one edit. Plain curves go through curve_pieces first, which gives them the piece form
 * that add_linked_curves consumes. A failure part way returns before the store, so the pieces
 * already added stay in edit.copy alone.
 */
#include "linked_curves.hpp"

#include "modelling/entity_lookups.hpp"
#include "sketch/geometry_adders.hpp"

namespace kelvo::bus {

std::vector<sketch::ProjectedGeometry> curve_pieces(const std::vector<CurveGeometry>& curves) {
  std::vector<sketch::ProjectedGeometry> pieces;
  pieces.reserve(curves.size());
  for (const CurveGeometry& curve : curves) pieces.push_back({.is_point = false, .point = {}, .geometry = curve});
  return pieces;
}

Outcome add_linked_curves(Context& context, SketchEdit& edit, const std::vector<LinkedSource>& sources,
                          const Refusal& not_storable, const std::string& label) {
  sketch::Sketch& sketch = *edit.copy;
  json curve_ids = json::array();
  json source_ids = json::array();
  for (const LinkedSource& source : sources) {
    for (const sketch::ProjectedGeometry& piece : source.pieces) {
      const std::optional<std::uint64_t> added = sketch::add_projected_geometry(sketch, piece, source.text);
      if (!added) return Outcome::failure(not_storable, {{"id", source.text}}, {source.text, edit.sketch_id});
      curve_ids.push_back(sketch::curve_id(sketch, *added));
      source_ids.push_back(source.text);
    }
  }
  // curveIds and sourceIds run in parallel, so a source of three pieces repeats its id three
  // times. curveCount is the sketch's total, earlier curves included.
  json result = {{"sketchId", sketch::sketch_id_text(sketch)},
                 {"curveIds", std::move(curve_ids)},
                 {"sourceIds", std::move(source_ids)},
                 {"curveCount", sketch.curves.size()}};
  // Built before the store, so nothing reads `sketch`, a reference into edit.copy, once the edit
  // is handed over.
  Event changed = sketch_changed_event(sketch);
  if (!store_sketch_edit(context, edit, label)) return lookup_sketch(edit.sketch_id);
  return Outcome::success(std::move(result), {std::move(changed)});
}

}  // namespace kelvo::bus
