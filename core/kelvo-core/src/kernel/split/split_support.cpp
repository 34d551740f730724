/*
 * Records the lineage of a division with one operand, and tests whether a loop of a face borders
 * any second face.
 */
#include "split/split_support.hpp"

#include <TopExp_Explorer.hxx>

namespace kelvo::kernel {

void capture_division_history(BuilderHistory builder, const Shape& operand, const Shape& result,
                              CombineHistory& history) {
  size_history_to(history, result);
  capture_operand_history(builder, operand, result, history);
  normalize_combine_history(history);
}

bool loop_is_free(const TopoDS_Wire& wire,
                  const TopTools_IndexedDataMapOfShapeListOfShape& edge_faces) {
  for (TopExp_Explorer explorer(wire, TopAbs_EDGE); explorer.More(); explorer.Next()) {
    // FindIndex gives 0 for an edge the map lacks, and 0 is no valid index for FindFromIndex, so
    // it is tested first.
    const int found = edge_faces.FindIndex(explorer.Current());
    if (found != 0 && edge_faces.FindFromIndex(found).Extent() > 1) return false;
  }
  return true;
}

}  // namespace kelvo::kernel
