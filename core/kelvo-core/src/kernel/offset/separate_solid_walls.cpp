/*
 * Supports shells and hollows of bodies made of several solids once each piece has been built.
 * Overlaps are found in two stages: a sweep over bounding boxes proposes candidate pairs, and a
 * boolean intersection then decides each one in ascending order. The surviving walls are gathered
 * into one compound, and each wall's lineage is rewritten from piece numbers to body numbers
 * against that compound. Walls, histories and origins are parallel lists, so position m must mean
 * the same piece in each of them.
 */
#include "offset/separate_solid_walls.hpp"

#include <BRepAlgoAPI_Common.hxx>
#include <BRep_Builder.hxx>
#include <TopoDS_Compound.hxx>

#include <algorithm>
#include <numeric>

#include "offset/offset_lineage.hpp"
#include "shape/shape_checks.hpp"
#include "shape/shape_impl.hpp"

namespace kelvo::kernel {

namespace {

// The number is a position in kOffsetKinds, so that table must run faces, edges, vertices; any
// number past 1 reads the vertex table.
const std::vector<std::uint64_t>& lump_table(const LumpOrigins& origins, std::size_t kind) {
  return kind == 0 ? origins.faces : kind == 1 ? origins.edges : origins.vertices;
}

// The pairs j < k whose boxes meet, ascending: a sweep along x keeps only the walls whose boxes
// still reach the current one's lower x, so scattered walls cost about n log n.
std::vector<std::pair<std::size_t, std::size_t>> pairs_whose_boxes_meet(
    const std::vector<Solid>& walls) {
  struct Boxed {
    Bnd_Box box;
    double low = 0.0, high = 0.0;
    std::size_t wall = 0;
  };
  std::vector<Boxed> boxed;
  for (std::size_t i = 0; i < walls.size(); ++i) {
    Boxed b;
    // The enlarged box, never smaller than the solid: walls whose boxes are apart cannot share
    // volume.
    BRepBndLib::Add(occt_shape(walls[i].shape), b.box, Standard_False);
    // An empty box has no corners to read, and a wall without extent can overlap nothing.
    if (b.box.IsVoid()) continue;
    double y = 0.0, z = 0.0;
    b.box.Get(b.low, y, z, b.high, y, z);
    b.wall = i;
    boxed.push_back(b);
  }
  std::sort(boxed.begin(), boxed.end(), [](const Boxed& a, const Boxed& b) {
    return a.low != b.low ? a.low < b.low : a.wall < b.wall;
  });
  std::vector<std::pair<std::size_t, std::size_t>> pairs;
  // These pointers stay good because boxed no longer grows or moves once it is sorted.
  std::vector<const Boxed*> reaching;
  for (const Boxed& current : boxed) {
    // With x ranges 0 to 2, 1 to 3 and 5 to 6, the first two are compared with each other, and
    // both are dropped on reaching the third because 2 and 3 lie below 5.
    std::erase_if(reaching, [&](const Boxed* b) { return b->high < current.low; });
    for (const Boxed* b : reaching) {
      // The sweep meets walls in x order, not list order, so the two numbers are put smaller
      // first.
      if (!b->box.IsOut(current.box)) pairs.push_back(std::minmax(b->wall, current.wall));
    }
    reaching.push_back(&current);
  }
  std::sort(pairs.begin(), pairs.end());
  return pairs;
}

}  // namespace

void record_inner_failure(KernelError& error, const KernelError& inner,
                          const MessageTemplate& sentence, MessageArguments arguments) {
  MessageRecord reason = inner.to_message();
  error = inner;
  arguments.set("reason", std::move(reason));
  error.set(sentence, std::move(arguments));
}

std::optional<std::pair<std::size_t, std::size_t>> first_overlapping_walls(
    const std::vector<Solid>& walls, std::size_t* intersections) {
  if (intersections != nullptr) *intersections = 0;
  for (const auto& [j, k] : pairs_whose_boxes_meet(walls)) {
    if (intersections != nullptr) ++*intersections;
    BRepAlgoAPI_Common common;
    // Walls that only touch have a common part without volume, so they do not count as
    // overlapping.
    if (run_common(common, occt_shape(walls[j].shape), occt_shape(walls[k].shape)) &&
        has_positive_volume(common.Shape())) {
      return std::pair{j, k};
    }
  }
  return std::nullopt;
}

TopoDS_Shape compound_of_walls(const std::vector<Solid>& walls) {
  BRep_Builder builder;
  TopoDS_Compound whole;
  builder.MakeCompound(whole);
  for (const Solid& wall : walls) {
    for (TopExp_Explorer it(occt_shape(wall.shape), TopAbs_SOLID); it.More(); it.Next()) {
      builder.Add(whole, it.Current());
    }
  }
  return whole;
}

void merge_piece_histories(const Shape& body, const std::vector<Solid>& walls,
                           const std::vector<OffsetHistory>& histories,
                           const std::vector<LumpOrigins>& origins, const Shape& result,
                           OffsetHistory& history) {
  size_offset_history(history, result);
  for (std::size_t k = 0; k < std::size(kOffsetKinds); ++k) {
    const OffsetKind& kind = kOffsetKinds[k];
    const ShapePositionIndex whole(kind.elements(result));
    for (std::size_t m = 0; m < walls.size(); ++m) {
      remap_stage_lists(kind.elements(walls[m].shape), histories[m].*kind.images,
                        histories[m].*kind.generated, lump_table(origins[m], k),
                        kind.elements(body).size(), whole, history.*kind.images,
                        history.*kind.generated);
    }
  }
  normalize_offset_history(history);
}

}  // namespace kelvo::kernel
