#include "drawing/drawn_solids.hpp"

#include "feature/hole_facts.hpp"
#include "feature/hole_records.hpp"
#include "kernel/thread.hpp"

namespace kelvo::drawing {

DrawnSolids drawn_solids(const doc::Document& document, const std::vector<const doc::Body*>& bodies) {
  DrawnSolids drawn;
  const feature::HoleFeatureRecords records(document);
  for (const doc::Body* body : bodies) {
    const kernel::Solid& solid = body->brep_solid();
    drawn.solids.push_back(&solid);
    if (!records.any_modeled()) continue;
    if (std::shared_ptr<const kernel::Solid> plain =
            kernel::without_thread_grooves(solid, feature::thread_groove_faces(document, records, *body))) {
      drawn.solids.back() = plain.get();
      drawn.kept.push_back(std::move(plain));
    }
  }
  return drawn;
}

}  // namespace kelvo::drawing
