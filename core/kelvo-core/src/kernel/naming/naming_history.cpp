/*
 * Follows sub-shapes from the profile pieces they came from to the finished solid. Captures find
 * or add entries through TrackedShapeIndex, later builders and modifiers rewrite the lists, and
 * apply_tracked_shapes matches what is left against the solid's faces, edges and vertices.
 * solid_history_entries goes the other way, so that a further builder can carry on from a finished
 * solid. Carrying may leave several entries for one shape; they are merged when applied.
 */
#include "naming/naming_history.hpp"

#include <BRepBuilderAPI_MakeShape.hxx>
#include <BRepBuilderAPI_ModifyShape.hxx>
#include <TopTools_ListOfShape.hxx>

#include <algorithm>
#include <iterator>
#include <utility>

#include "naming/lineage_capture.hpp"
#include "shape/shape_impl.hpp"

namespace kelvo::kernel {

namespace {

// Each image gets its own copy of the origins and flags: an edge with origins {2} split in two
// becomes two entries with {2}. The kind of the image is not checked, so a face generated from an
// edge goes into the edge list and later matches no edge of the result.
void append_images(const TopTools_ListOfShape& images, const TrackedShape& entry,
                   std::vector<TrackedShape>& carried) {
  for (const TopoDS_Shape& image : images) {
    if (image.IsNull()) continue;
    carried.push_back({image, entry.origins, entry.at_start, entry.at_end});
  }
}

void carry_tracked_list(std::vector<TrackedShape>& list, BRepBuilderAPI_MakeShape& builder) {
  std::vector<TrackedShape> carried;
  carried.reserve(list.size());
  for (TrackedShape& entry : list) {
    const std::size_t before = carried.size();
    // These images are copied out before Generated is asked, because a builder may return a
    // reference to one list that it refills on each query.
    append_images(builder.Modified(entry.shape), entry, carried);
    append_images(builder.Generated(entry.shape), entry, carried);
    // Null images were skipped and do not count, so an entry with nothing but null images is kept
    // unless the builder deleted it.
    if (carried.size() == before && !builder.IsDeleted(entry.shape)) {
      carried.push_back(std::move(entry));
    }
  }
  list = std::move(carried);
}

void apply_tracked_list(const std::vector<TrackedShape>& tracked, SubShapeList elements,
                        std::vector<ElementOrigins>& entries) {
  // Done even when nothing is tracked, so that entry i belongs to element i and older contents are
  // gone.
  entries.assign(elements.size(), {});
  if (!tracked.empty() && !elements.empty()) {
    const ShapePositionIndex index(elements);
    for (const TrackedShape& shape : tracked) {
      const std::size_t position = index.position_of(shape.shape);
      if (position == index.none()) continue;
      ElementOrigins& entry = entries[position];
      // Several tracked shapes can be the same element: origins {3, 1} and {1} gather here as 3,
      // 1, 1 and end as {1, 3} after the sort below, which unique needs because it drops only
      // neighbouring repeats.
      entry.origins.insert(entry.origins.end(), shape.origins.begin(), shape.origins.end());
      entry.at_start = entry.at_start || shape.at_start;
      entry.at_end = entry.at_end || shape.at_end;
    }
  }
  for (ElementOrigins& entry : entries) {
    std::sort(entry.origins.begin(), entry.origins.end());
    entry.origins.erase(std::unique(entry.origins.begin(), entry.origins.end()),
                        entry.origins.end());
  }
}

std::vector<TrackedShape> tracked_from_entries(SubShapeList elements,
                                               const std::vector<ElementOrigins>& entries) {
  std::vector<TrackedShape> tracked;
  tracked.reserve(elements.size());
  for (std::size_t i = 0; i < elements.size(); ++i) {
    TrackedShape& shape = tracked.emplace_back();
    shape.shape = elements[i];
    // An element without a record is still tracked, with no origins and both flags false.
    if (i >= entries.size()) continue;
    shape.origins = entries[i].origins;
    shape.at_start = entries[i].at_start;
    shape.at_end = entries[i].at_end;
  }
  return tracked;
}

}  // namespace

std::vector<OriginSeed> seed_shape_origins(const std::vector<TopoDS_Shape>& shapes) {
  std::vector<OriginSeed> seeds;
  seeds.reserve(shapes.size());
  for (std::size_t k = 0; k < shapes.size(); ++k) seeds.push_back({shapes[k], {k}});
  return seeds;
}

TrackedShapeIndex::TrackedShapeIndex(std::vector<TrackedShape>& list) : list_(list) {
  for (std::size_t i = 0; i < list_.size(); ++i) {
    // Positions are stored rather than pointers, since growing the list may move its entries. The
    // check keeps the first of several equal shapes.
    if (!positions_.IsBound(list_[i].shape)) positions_.Bind(list_[i].shape, i);
  }
}

TrackedShape& TrackedShapeIndex::find_or_add(const TopoDS_Shape& shape) {
  if (const std::size_t* at = positions_.Seek(shape)) return list_[*at];
  // The size before appending is the position the new entry will take: with two entries present it
  // is 2.
  positions_.Bind(shape, list_.size());
  TrackedShape& added = list_.emplace_back();
  added.shape = shape;
  return added;
}

void carry_history_through_builder(TrackedShapes& tracked, BRepBuilderAPI_MakeShape& builder) {
  carry_tracked_list(tracked.faces, builder);
  carry_tracked_list(tracked.edges, builder);
  carry_tracked_list(tracked.vertices, builder);
}

void carry_history_through_modifier(TrackedShapes& tracked,
                                    const BRepBuilderAPI_ModifyShape& modifier) {
  for (std::vector<TrackedShape>* list : {&tracked.faces, &tracked.edges, &tracked.vertices}) {
    for (TrackedShape& entry : *list) {
      // One shape gives at most one modified shape, so the lists keep their length and order, and
      // origins and flags stay untouched.
      TopoDS_Shape modified = modifier.ModifiedShape(entry.shape);
      if (!modified.IsNull()) entry.shape = std::move(modified);
    }
  }
}

TopoDS_Shape modified_or_same(const TopoDS_Shape& shape, BRepBuilderAPI_MakeShape& builder) {
  if (shape.IsNull()) return shape;
  // Only the first of several images is returned, and deletion is not asked about: a deleted shape
  // without images comes back as itself.
  const TopTools_ListOfShape& images = builder.Modified(shape);
  return images.IsEmpty() ? shape : images.First();
}

void apply_tracked_shapes(const TrackedShapes& tracked, const Solid& result,
                          NamingHistory& history) {
  apply_tracked_list(tracked.faces, faces_of(result.shape), history.faces);
  apply_tracked_list(tracked.edges, edges_of(result.shape), history.edges);
  apply_tracked_list(tracked.vertices, vertices_of(result.shape), history.vertices);
}

// Records are paired with elements by position, so `history` has to be the one made for this
// solid.
TrackedShapes solid_history_entries(const Solid& solid, const NamingHistory& history) {
  TrackedShapes tracked;
  tracked.faces = tracked_from_entries(faces_of(solid.shape), history.faces);
  tracked.edges = tracked_from_entries(edges_of(solid.shape), history.edges);
  tracked.vertices = tracked_from_entries(vertices_of(solid.shape), history.vertices);
  return tracked;
}

void append_tracked(TrackedShapes& into, TrackedShapes&& more) {
  // The pairs hold pointers, so the copies made by the loop still reach the real lists. Nothing is
  // merged: a shape present in both records ends up with two entries.
  for (auto [to, from] : {std::pair{&into.faces, &more.faces}, std::pair{&into.edges, &more.edges},
                          std::pair{&into.vertices, &more.vertices}}) {
    to->insert(to->end(), std::make_move_iterator(from->begin()), std::make_move_iterator(from->end()));
  }
}

}  // namespace kelvo::kernel
