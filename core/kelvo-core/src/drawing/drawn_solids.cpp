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
    const std::vector<std::uint64_t> grooves = feature::thread_groove_faces(document, records, *bodies[b]);
    if (std::shared_ptr<const kernel::Solid> plain = kernel::without_thread_grooves(solid, grooves)) {
      drawn.solids.back() = plain.get();
      drawn.kept.push_back(std::move(plain));
      if (b < marked.size()) drawn.marked.back() = kernel::unthreaded_faces(solid, grooves, marked[b]);
    }
  }
  return drawn;
}

}  // namespace kelvo::drawing
