/*
 * Turns a builder's answers about input sub-shapes into index lists kept per result element. A
 * capture builds a position index over the result's list, asks the builder about the inputs in
 * list order, and appends the input's position, or a tool's tag, to the entry each landing image
 * points at. The lower captures expect lists already sized to the result; the thread and blend
 * captures size, capture and normalise in one call. Since captures only append, several can fill
 * the same history, and repeats remain until it is normalised. The neighbour-naming functions run
 * between capture and normalising, because they read what the captures wrote.
 */
#include "naming/lineage_capture.hpp"

#include <BRepBuilderAPI_Copy.hxx>
#include <BRepBuilderAPI_MakeShape.hxx>
#include <BRepBuilderAPI_ModifyShape.hxx>
#include <BRepBuilderAPI_Sewing.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRepOffset_MakeOffset.hxx>
#include <BRepTools_History.hxx>
#include <Standard_ProgramError.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>

#include "shape/shape_impl.hpp"

namespace kelvo::kernel {

namespace {

// A view keeps a bare pointer instead of owning its list, so the empty list behind an absent shape
// is a static that outlives the views made on it.
const std::vector<TopoDS_Shape>& no_sub_shapes() {
  static const std::vector<TopoDS_Shape> none;
  return none;
}

// Hands `append` the position of every image that lands in the index; true when one did.
template <class Append>
bool land_images(const TopTools_ListOfShape& images, const ShapePositionIndex& index,
                 Append&& append) {
  bool landed = false;
  for (const TopoDS_Shape& image : images) {
    const std::size_t position = index.position_of(image);
    // none() equals the length of the list, so used as a position it would point one past the last
    // entry. An image outside the result, such as a face that a later step removed, is passed over
    // here.
    if (position == index.none()) continue;
    append(position);
    landed = true;
  }
  return landed;
}

// Hands `append` the position of the shape when it is an element of the indexed list.
template <class Append>
void land_if_present(const TopoDS_Shape& shape, const ShapePositionIndex& index, Append&& append) {
  const std::size_t position = index.position_of(shape);
  if (position != index.none()) append(position);
}

void require_entries(std::size_t entries, std::size_t count) {
  // Longer lists pass: 7 entries for 6 elements are accepted, 5 for 6 raise. The check guards the
  // unchecked indexing done when positions are written.
  if (entries < count) {
    throw Standard_ProgramError("a lineage list has fewer entries than the result has elements");
  }
}

// The walk the modified captures share: for each input in list order, its modified images, then its
// generated images, then, when none of them landed, the input itself if the result kept it. Each
// answer is read whole before the builder is asked again: some builders answer both questions in
// one list of their own.
template <class OnModified, class OnGenerated>
void walk_landing_images(BuilderHistory builder, SubShapeList inputs, SubShapeList result,
                         OnModified&& on_modified, OnGenerated&& on_generated) {
  // With either list empty nothing can land, so the builder is not asked at all.
  if (inputs.empty() || result.empty()) return;
  const ShapePositionIndex index(result);
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const auto as_modified = [&](std::size_t position) { on_modified(position, i); };
    // land_images reads the whole modified list before the generated question is put, as the
    // second answer may overwrite the first.
    bool landed = land_images(builder.modified(inputs[i]), index, as_modified);
    // The call stands left of the || on purpose. Written as `landed || land_images(...)` it would
    // be skipped whenever a modified image had landed, and the generated images of that input
    // would go unrecorded.
    landed = land_images(builder.generated(inputs[i]), index,
                         [&](std::size_t position) { on_generated(position, i); }) ||
             landed;
    // An input that came through untouched usually has no images, so it is looked up itself and
    // counted as modified. Example: input face 3 without images that sits at result position 7
    // puts 3 into entry 7; had it been deleted, the lookup finds nothing and no entry changes.
    if (!landed) land_if_present(inputs[i], index, as_modified);
  }
}

template <class History>
void size_aspects_to(History& history, const Shape& result) {
  // assign throws away whatever the history held, so sizing must come before the first capture and
  // not between two operands. The lists are sized by the kind of the result element, not of its
  // source: edges_from_faces has one entry per result edge.
  history.faces.assign(result.face_count(), {});
  history.edges.assign(result.edge_count(), {});
  history.edges_from_faces.assign(result.edge_count(), {});
  history.vertices.assign(result.vertex_count(), {});
  history.vertices_from_edges.assign(result.vertex_count(), {});
}

template <class History, class Target>
void capture_operand_aspects(BuilderHistory builder, const Shape& input, const Shape& result,
                             History& history, Target&& target) {
  // `target` is a factory that wraps one aspect at a time, which lets this sequence serve both
  // kinds of history. The first three calls also take generated images of the same kind, so an
  // edge generated from an edge lands in `edges`; the last two cover origins of a different kind.
  capture_modified(builder, faces_of(input), faces_of(result), target(history.faces));
  capture_modified(builder, edges_of(input), edges_of(result), target(history.edges));
  capture_modified(builder, vertices_of(input), vertices_of(result), target(history.vertices));
  capture_edges_generated_from_faces(builder, faces_of(input), edges_of(result),
                                     target(history.edges_from_faces));
  capture_vertices_generated_from_edges(builder, edges_of(input), vertices_of(result),
                                        target(history.vertices_from_edges));
}

// Tools whose images are faces, then tools whose images are edges; each tool's tag goes into the
// entries its images land on.
template <class Tool, class History>
void capture_tagged_tools(BuilderHistory builder, const std::vector<Tool>& face_tools,
                          const std::vector<Tool>& edge_tools, const Shape& result,
                          History& history) {
  for (const Tool& tool : face_tools) {
    // The view points at the shape inside the caller's vector, so no copy is made and it stays
    // valid for this pass of the loop. The tool's position in its one-element list is 0 each time
    // and means nothing; the tag targets ignore it.
    const SubShapeList one = SubShapeList::single(tool.shape);
    // Through the kept test of capture_modified, a tool face that went into the result unchanged
    // is tagged as well.
    capture_modified(builder, one, faces_of(result), HistoryTarget::tags(history.faces, tool.tag));
    capture_generated(builder, one, edges_of(result), TopAbs_EDGE,
                      HistoryTarget::tags(history.edges_from_faces, tool.tag));
    capture_generated(builder, one, vertices_of(result), TopAbs_VERTEX,
                      HistoryTarget::tags(history.vertices_from_edges, tool.tag));
  }
  // Edge tools leave `faces` and `edges_from_faces` alone; their images are looked for only among
  // the result's edges and vertices.
  for (const Tool& tool : edge_tools) {
    const SubShapeList one = SubShapeList::single(tool.shape);
    capture_modified(builder, one, edges_of(result), HistoryTarget::tags(history.edges, tool.tag));
    capture_generated(builder, one, vertices_of(result), TopAbs_VERTEX,
                      HistoryTarget::tags(history.vertices_from_edges, tool.tag));
  }
}

// Every input whose modified shape is an element of the result, with that element's position.
template <class OnLanded>
void land_modified_shapes(const BRepBuilderAPI_ModifyShape& builder, SubShapeList inputs,
                          SubShapeList result, OnLanded&& on_landed) {
  if (inputs.empty() || result.empty()) return;
  const ShapePositionIndex index(result);
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const TopoDS_Shape image = builder.ModifiedShape(inputs[i]);
    // A null image stands for no shape, so the input is dropped before the lookup. Unlike
    // walk_landing_images, there is no second try with the input itself.
    if (image.IsNull()) continue;
    land_if_present(image, index, [&](std::size_t position) { on_landed(position, i); });
  }
}

// Each element of `kind` with no origin in `first`, neither kept nor made, gets in `made` the
// origins of the `neighbour` elements of the result around it, as `neighbours` names them.
void name_new_elements_by_neighbours(const Shape& result, TopAbs_ShapeEnum kind,
                                     TopAbs_ShapeEnum neighbour,
                                     const std::vector<CombineOrigins>& kept,
                                     std::vector<CombineOrigins>& made,
                                     const std::vector<CombineOrigins>& neighbours) {
  // Only two pairings are told apart: edges with faces around them, or vertices with edges around
  // them. Any other `kind` would be treated as vertices.
  const SubShapeList elements = kind == TopAbs_EDGE ? edges_of(result) : vertices_of(result);
  const ShapePositionIndex around(neighbour == TopAbs_FACE ? faces_of(result) : edges_of(result));
  require_entries(kept.size(), elements.size());
  require_entries(made.size(), elements.size());
  TopTools_IndexedDataMapOfShapeListOfShape ancestors;
  // The map goes from each element of `kind` to the neighbours that contain it. It numbers its
  // keys in its own order, so both the element and its neighbours are translated through lookups
  // rather than by shared positions.
  TopExp::MapShapesAndAncestors(occt_shape(result), kind, neighbour, ancestors);
  for (std::size_t i = 0; i < elements.size(); ++i) {
    // Only `first` counts as an origin. An edge that carries just a tool's tag in `second` is
    // still given the origins of the faces around it.
    if (!kept[i].first.empty() || !made[i].first.empty()) continue;
    const int found = ancestors.FindIndex(elements[i]);
    if (found == 0) continue;
    IndexList& sources = made[i].first;
    for (const TopoDS_Shape& next : ancestors.FindFromIndex(found)) {
      const std::size_t at = around.position_of(next);
      if (at == around.none()) continue;
      // `neighbours` is read by result position, so it must be sized to the result and already
      // captured; neighbours with an empty `first` contribute nothing.
      const IndexList& origins = neighbours[at].first;
      // Origins are appended unfiltered. An edge between a face from {2} and one from {2, 5} gets
      // {2, 2, 5}, which normalising reduces to {2, 5}.
      sources.insert(sources.end(), origins.begin(), origins.end());
    }
  }
}

}  // namespace

// ---- Lists, index, builders, targets -----------------------------------------------------------

SubShapeList faces_of(const Shape& shape) {
  return shape ? SubShapeList(shape.impl()->faces) : SubShapeList(no_sub_shapes());
}
SubShapeList edges_of(const Shape& shape) {
  return shape ? SubShapeList(shape.impl()->edges) : SubShapeList(no_sub_shapes());
}
SubShapeList vertices_of(const Shape& shape) {
  return shape ? SubShapeList(shape.impl()->vertices) : SubShapeList(no_sub_shapes());
}

ShapePositionIndex::ShapePositionIndex(SubShapeList list) : none_(list.size()) {
  positions_.reserve(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    // The set grows only when the shape is new, so comparing its size tells a first occurrence
    // from a repeat. For the list A, B, A, C the members are A, B, C and positions_ is {0, 1, 3}.
    const int before = set_.Extent();
    set_.Add(list[i]);
    if (set_.Extent() > before) positions_.push_back(i);
  }
}

std::size_t ShapePositionIndex::position_of(const TopoDS_Shape& shape) const {
  const int member = set_.FindIndex(shape);
  // The map numbers its members from 1 and answers 0 for a stranger. In the list A, B, A, C, shape
  // C is member 3, so positions_[2] gives 3, its place in the list; an unknown shape gives 4, the
  // list's length.
  return member == 0 ? none_ : positions_[static_cast<std::size_t>(member - 1)];
}

const TopTools_ListOfShape& BuilderHistory::modified(const TopoDS_Shape& input) const {
  // Each constructor sets exactly one of the three pointers, so the history is the remaining case
  // once both builders are ruled out. The reference returned belongs to the object asked, not to
  // this view.
  if (shape_builder_ != nullptr) return shape_builder_->Modified(input);
  return offset_builder_ != nullptr ? offset_builder_->Modified(input) : history_->Modified(input);
}

const TopTools_ListOfShape& BuilderHistory::generated(const TopoDS_Shape& input) const {
  if (shape_builder_ != nullptr) return shape_builder_->Generated(input);
  return offset_builder_ != nullptr ? offset_builder_->Generated(input) : history_->Generated(input);
}

std::size_t HistoryTarget::size() const {
  switch (form_) {
    // entries_ has lost its type, and form_ alone says which vector it is. A new form needs its
    // matching cast both here and in append.
    case Form::lists: return static_cast<const IndexLists*>(entries_)->size();
    case Form::first:
    case Form::second:
    case Form::second_tags:
      return static_cast<const std::vector<CombineOrigins>*>(entries_)->size();
    case Form::tagged_first:
    case Form::tagged_tags: return static_cast<const std::vector<TaggedOrigins>*>(entries_)->size();
  }
  // Reached only if form_ holds no named value; a size of 0 then makes require raise for any
  // result that is not empty.
  return 0;
}

void HistoryTarget::require(std::size_t count) const { require_entries(size(), count); }

void HistoryTarget::append(std::size_t position, std::uint64_t input) const {
  // The position is not checked here: callers run require first and pass only positions that the
  // index found. The two tag forms ignore `input` and write tag_ instead.
  switch (form_) {
    case Form::lists: (*static_cast<IndexLists*>(entries_))[position].push_back(input); return;
    case Form::first:
      (*static_cast<std::vector<CombineOrigins>*>(entries_))[position].first.push_back(input);
      return;
    case Form::second:
      (*static_cast<std::vector<CombineOrigins>*>(entries_))[position].second.push_back(input);
      return;
    case Form::second_tags:
      (*static_cast<std::vector<CombineOrigins>*>(entries_))[position].second.push_back(tag_);
      return;
    case Form::tagged_first:
      (*static_cast<std::vector<TaggedOrigins>*>(entries_))[position].first.push_back(input);
      return;
    // The narrowing loses nothing, because this form is set only by the tags overload that takes a
    // byte.
    case Form::tagged_tags:
      (*static_cast<std::vector<TaggedOrigins>*>(entries_))[position].tags.push_back(
          static_cast<std::uint8_t>(tag_));
      return;
  }
}

// ---- Capture routines ---------------------------------------------------------------------------

void capture_modified(BuilderHistory builder, SubShapeList inputs, SubShapeList result,
                      HistoryTarget target) {
  // Checked before the empty-list return inside the walk, so a list that is too short raises even
  // when there are no inputs.
  target.require(result.size());
  // One callback serves both roles, so the target cannot tell modified from generated;
  // capture_modified_and_generated keeps them apart.
  const auto append = [&](std::size_t position, std::size_t i) { target.append(position, i); };
  walk_landing_images(builder, inputs, result, append, append);
}

void capture_generated(BuilderHistory builder, SubShapeList inputs, SubShapeList result,
                       TopAbs_ShapeEnum kind, HistoryTarget target) {
  target.require(result.size());
  if (inputs.empty() || result.empty()) return;
  const ShapePositionIndex index(result);
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    // The loop reads the builder's own list in place, which holds only because nothing in the body
    // asks the builder again.
    for (const TopoDS_Shape& image : builder.generated(inputs[i])) {
      if (image.ShapeType() != kind) continue;
      land_if_present(image, index, [&](std::size_t position) { target.append(position, i); });
    }
  }
}

void capture_modified_and_generated(BuilderHistory builder, SubShapeList inputs,
                                    SubShapeList result, IndexLists& modified,
                                    IndexLists& generated) {
  require_entries(modified.size(), result.size());
  require_entries(generated.size(), result.size());
  // An input with landing images of both sorts appears in both records, while a kept input goes to
  // `modified` alone.
  walk_landing_images(
      builder, inputs, result,
      [&](std::size_t position, std::size_t i) { modified[position].push_back(i); },
      [&](std::size_t position, std::size_t i) { generated[position].push_back(i); });
}

void capture_modified_only(BuilderHistory builder, SubShapeList inputs, SubShapeList result,
                           HistoryTarget target) {
  target.require(result.size());
  // The empty second callback is not the same as skipping the question: land_images still reports
  // a landing, and that keeps the input from being recorded as kept.
  walk_landing_images(
      builder, inputs, result,
      [&](std::size_t position, std::size_t i) { target.append(position, i); },
      [](std::size_t, std::size_t) {});
}

void capture_edges_generated_from_faces(BuilderHistory builder, SubShapeList input_faces,
                                        SubShapeList result_edges, HistoryTarget edges_from_faces) {
  capture_generated(builder, input_faces, result_edges, TopAbs_EDGE, edges_from_faces);
}

void capture_vertices_generated_from_edges(BuilderHistory builder, SubShapeList input_edges,
                                           SubShapeList result_vertices,
                                           HistoryTarget vertices_from_edges) {
  capture_generated(builder, input_edges, result_vertices, TopAbs_VERTEX, vertices_from_edges);
}

// ---- Named captures -----------------------------------------------------------------------------

void size_history_to(CombineHistory& history, const Shape& result) {
  size_aspects_to(history, result);
}

void size_history_to(TaggedHistory& history, const Shape& result) {
  size_aspects_to(history, result);
}

void capture_operand_history(BuilderHistory builder, const Shape& input, const Shape& result,
                             CombineHistory& history, Operand operand) {
  // The operand picks `first` or `second` in all five aspects. Two operands can therefore share
  // one history: size it once, then call this once for each.
  capture_operand_aspects(builder, input, result, history,
                          [&](std::vector<CombineOrigins>& aspect) {
                            return HistoryTarget(aspect, operand);
                          });
}

void capture_operand_history(BuilderHistory builder, const Shape& input, const Shape& result,
                             TaggedHistory& history) {
  capture_operand_aspects(builder, input, result, history,
                          [](std::vector<TaggedOrigins>& aspect) { return HistoryTarget(aspect); });
}

void capture_tool_history(BuilderHistory builder, const std::vector<TaggedTool>& face_tools,
                          const std::vector<TaggedTool>& edge_tools, const Shape& result,
                          TaggedHistory& history) {
  capture_tagged_tools(builder, face_tools, edge_tools, result, history);
}

void capture_thread_history(BuilderHistory builder, const Shape& body,
                            const std::vector<TaggedTool>& face_tools,
                            const std::vector<TaggedTool>& edge_tools, const Shape& result,
                            TaggedHistory& history) {
  // The order matters: sizing clears the lists, the captures append to them, and normalising comes
  // last because the same tag or position may have been appended more than once.
  size_history_to(history, result);
  capture_operand_history(builder, body, result, history);
  capture_tool_history(builder, face_tools, edge_tools, result, history);
  for (auto* aspect : {&history.faces, &history.edges, &history.edges_from_faces,
                       &history.vertices, &history.vertices_from_edges}) {
    normalize_tagged_index_lists(*aspect);
  }
}

void capture_thread_history(BuilderHistory builder, const Shape& body,
                            const std::vector<TaggedPiece>& face_pieces,
                            const std::vector<TaggedPiece>& edge_pieces, const Shape& result,
                            CombineHistory& history) {
  size_history_to(history, result);
  capture_operand_history(builder, body, result, history, Operand::first);
  // The aspects hold CombineOrigins here, so the overload of HistoryTarget::tags that writes the
  // full 64-bit tag into `second` is chosen. The body's positions in `first` stay separate from
  // the tags.
  capture_tagged_tools(builder, face_pieces, edge_pieces, result, history);
  normalize_combine_history(history);
}

void capture_blend_history(BuilderHistory builder, const Shape& input, const Shape& result,
                           BlendHistory& history) {
  history.faces.assign(result.face_count(), {});
  history.edges.assign(result.edge_count(), {});
  // One entry per result face, although the values stored in it are positions of input edges.
  history.faces_from_edges.assign(result.face_count(), {});
  history.vertices.assign(result.vertex_count(), {});
  capture_modified(builder, faces_of(input), faces_of(result), history.faces);
  // Edges and vertices leave out generated images, so an edge the blend made from another edge is
  // not listed as that edge's continuation. Faces use capture_modified, which takes both.
  capture_modified_only(builder, edges_of(input), edges_of(result), history.edges);
  capture_generated(builder, edges_of(input), faces_of(result), TopAbs_FACE,
                    history.faces_from_edges);
  capture_modified_only(builder, vertices_of(input), vertices_of(result), history.vertices);
  normalize_index_list_vector(history.faces);
  normalize_index_list_vector(history.edges);
  normalize_index_list_vector(history.faces_from_edges);
  normalize_index_list_vector(history.vertices);
}

// ---- Lineage a builder does not report ---------------------------------------------------------

void name_new_edges_by_cut_faces(const Shape& result, CombineHistory& history) {
  // Reads `edges` and `faces` and writes only edges_from_faces, while the vertex version reads
  // `vertices` and `edges` and writes only vertices_from_edges. Neither uses what the other adds,
  // so they may run in either order.
  name_new_elements_by_neighbours(result, TopAbs_EDGE, TopAbs_FACE, history.edges,
                                  history.edges_from_faces, history.faces);
}

void name_new_vertices_by_cut_edges(const Shape& result, CombineHistory& history) {
  name_new_elements_by_neighbours(result, TopAbs_VERTEX, TopAbs_EDGE, history.vertices,
                                  history.vertices_from_edges, history.edges);
}

// ---- Recorders ----------------------------------------------------------------------------------

void record_modified_shapes(const BRepBuilderAPI_ModifyShape& builder, SubShapeList inputs,
                            SubShapeList result, IndexLists& target) {
  require_entries(target.size(), result.size());
  // Positions are appended, so two inputs that end up as the same result element are both kept in
  // its entry.
  land_modified_shapes(builder, inputs, result, [&](std::size_t position, std::size_t i) {
    target[position].push_back(i);
  });
}

void record_identical_sub_shapes(SubShapeList inputs, SubShapeList result,
                                 std::vector<CombineOrigins>& aspect) {
  require_entries(aspect.size(), result.size());
  if (inputs.empty() || result.empty()) return;
  const ShapePositionIndex index(result);
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    // Sameness includes the location, so an input that was moved is not found here even if its
    // geometry is shared.
    land_if_present(inputs[i], index,
                    [&](std::size_t position) { aspect[position].first.push_back(i); });
  }
}

void record_transformed_positions(const BRepBuilderAPI_Transform& builder, SubShapeList inputs,
                                  SubShapeList result, PositionTable& table) {
  require_entries(table.size(), result.size());
  land_modified_shapes(builder, inputs, result,
                       [&](std::size_t position, std::size_t i) { table[position] = i; });
}

TopoDS_Shape sewn_image(const BRepBuilderAPI_Sewing& sewing, const TopoDS_Shape& sub_shape) {
  // A sub-shape the sewing left alone answers no to both questions and is returned as its own
  // image, so callers can look it up like any other.
  if (sewing.IsModified(sub_shape)) return sewing.Modified(sub_shape);
  if (sewing.IsModifiedSubShape(sub_shape)) return sewing.ModifiedSubShape(sub_shape);
  return sub_shape;
}

void record_sewn_images(const BRepBuilderAPI_Sewing& sewing,
                        const Handle(BRepTools_History)& history, const TopoDS_Shape& input,
                        SubShapeList result, std::vector<CombineOrigins>& aspect,
                        std::uint64_t value) {
  require_entries(aspect.size(), result.size());
  const TopoDS_Shape image = sewn_image(sewing, input);
  if (image.IsNull() || result.empty()) return;
  const ShapePositionIndex index(result);
  const auto append = [&](std::size_t position) { aspect[position].first.push_back(value); };
  // Once the history reports modified images, only those are looked up. If none of them is in the
  // result nothing is recorded, and the sewn image is not tried in their place.
  if (!history.IsNull() && !history->Modified(image).IsEmpty()) {
    for (const TopoDS_Shape& candidate : history->Modified(image)) {
      land_if_present(candidate, index, append);
    }
    return;
  }
  land_if_present(image, index, append);
}

std::uint64_t index_of_copy_source(const TopTools_IndexedMapOfShape& copied,
                                   const BRepBuilderAPI_Copy& copy, SubShapeList sources,
                                   const TopoDS_Shape& sub_shape) {
  for (std::size_t i = 0; i < sources.size(); ++i) {
    // The copy is asked only about shapes known to have gone into it; it has no image to give for
    // others.
    if (!copied.Contains(sources[i])) continue;
    // A linear search that stops at the first match, comparing without regard to orientation.
    if (copy.ModifiedShape(sources[i]).IsSame(sub_shape)) return i;
  }
  // The count is not a valid position, so callers must compare against it before indexing: with 4
  // sources, 4 means not found.
  return sources.size();
}

}  // namespace kelvo::kernel
