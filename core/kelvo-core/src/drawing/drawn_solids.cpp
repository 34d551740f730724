#include "drawing/drawn_solids.hpp"

#include "feature/hole_facts.hpp"
#include "feature/hole_records.hpp"
#include "kernel/thread.hpp"

namespace kelvo::drawing {

DrawnSolids drawn_solids(const doc::Document& document, const std::vector<const doc::Body*>& bodies,
                         const std::vector<std::vector<std::uint64_t>>& marked) {
  DrawnSolids drawn;
  const feature::HoleFeatureRecords records(document);
  for (std::size_t b = 0; b < bodies.size(); ++b) {
    const kernel::Solid& solid = bodies[b]->brep_solid();
    drawn.solids.push_back(&solid);
    if (b < marked.size()) drawn.marked.push_back(marked[b]);
    if (!records.any_modeled()) continue;
    // The shape keeps the grooves its plain form was made for: a shape changed is another shape.
    const std::optional<std::vector<std::uint64_t>> known = kernel::kept_thread_grooves(solid);
    const std::vector<std::uint64_t> grooves =
        known ? *known : feature::thread_groove_faces(document, records, *bodies[b]);
    if (std::shared_ptr<const kernel::Solid> plain = kernel::without_thread_grooves(solid, grooves)) {
      drawn.solids.back() = plain.get();
      drawn.kept.push_back(std::move(plain));
      if (b < marked.size()) drawn.marked.back() = kernel::unthreaded_faces(solid, grooves, marked[b]);
      continue;
    }
    kernel::UnplainThreads unplain = kernel::unplain_threads(solid, grooves);
    if (unplain.faces.empty()) continue;
    DrawnSolids::Unplain& named = drawn.unplain.emplace_back();
    named.body = bodies[b]->id;
    for (const std::uint64_t face : unplain.faces) named.faces.push_back(bodies[b]->face_id(face));
    if (unplain.outline) {
      // The outline's faces are none of the body's: what the marks named cannot be found on it.
      drawn.solids.back() = unplain.outline.get();
      drawn.kept.push_back(std::move(unplain.outline));
      if (b < marked.size()) drawn.marked.back().clear();
    }
  }
  return drawn;
}

}  // namespace kelvo::drawing
