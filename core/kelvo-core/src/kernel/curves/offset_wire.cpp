/*
 * Offsets a planar wire with Open CASCADE's builder and, on request, records which source edges
 * each edge of the answer came from. The builder reports images per source edge, so that relation
 * is first inverted into a list keyed by image, and the answer's edges are then looked up in it.
 */
#include "curves/offset_wire.hpp"

#include <BRepOffsetAPI_MakeOffset.hxx>

#include <algorithm>

namespace kelvo::kernel {

std::vector<TopoDS_Wire> offset_wire(const TopoDS_Wire& wire, double distance,
                                     const std::vector<TopoDS_Shape>& source_edges,
                                     std::uint64_t first_index, std::vector<OriginSeed>* origins) {
  // Zero bypasses the builder: the wire itself is the answer and each source edge is its own
  // origin. With `first_index` 10, the third edge is recorded as 12.
  if (distance == 0.0) {
    if (origins != nullptr) {
      for (std::size_t i = 0; i < source_edges.size(); ++i) {
        origins->push_back({source_edges[i], {first_index + i}});
      }
    }
    return {wire};
  }
  BRepOffsetAPI_MakeOffset builder(wire, GeomAbs_Intersection, Standard_False);
  builder.Perform(distance, 0.0);
  if (!builder.IsDone() || builder.Shape().IsNull()) return {};
  const TopoDS_Shape& made = builder.Shape();
  std::vector<TopoDS_Wire> wires;
  // The result may be a single wire or a shape holding several.
  if (made.ShapeType() == TopAbs_WIRE) {
    wires.push_back(TopoDS::Wire(made));
  } else {
    for (TopExp_Explorer explorer(made, TopAbs_WIRE); explorer.More(); explorer.Next()) {
      wires.push_back(TopoDS::Wire(explorer.Current()));
    }
  }
  if (origins == nullptr) return wires;
  std::vector<OriginSeed> generated;
  for (std::size_t i = 0; i < source_edges.size(); ++i) {
    for (const TopoDS_Shape& image : builder.Generated(source_edges[i])) {
      auto found = std::find_if(generated.begin(), generated.end(),
                                [&](const OriginSeed& seed) { return seed.shape.IsSame(image); });
      // Several source edges can share one image, which then collects all their indices.
      if (found != generated.end()) {
        found->origins.push_back(first_index + i);
      } else {
        generated.push_back({image, {first_index + i}});
      }
    }
  }
  for (const TopoDS_Wire& answer : wires) {
    for (TopExp_Explorer explorer(answer, TopAbs_EDGE); explorer.More(); explorer.Next()) {
      const TopoDS_Shape& edge = explorer.Current();
      auto found = std::find_if(generated.begin(), generated.end(),
                                [&](const OriginSeed& seed) { return seed.shape.IsSame(edge); });
      // An edge with no known source still gets a record, with an empty list.
      origins->push_back({edge, found != generated.end() ? found->origins : IndexList{}});
    }
  }
  return wires;
}

}  // namespace kelvo::kernel
