#pragma once
// Capturing lineage from Open CASCADE builders: what a builder made of each input face, edge or
// vertex, written as the input's canonical position into the entry of every result element that
// came out of it. Kernel-private: the records themselves are in kernel/lineage.hpp.
//
// The captures only append. The operation that owns a record sizes each list to the result first
// and normalises it afterwards; a list shorter than the result is a programming error, raised as
// Standard_ProgramError before anything is written. Open CASCADE failures raised while a builder is
// queried pass to the calling operation's guard.
#include <Standard_Handle.hxx>
#include <TopAbs_ShapeEnum.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopTools_ListOfShape.hxx>
#include <TopoDS_Shape.hxx>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kernel/lineage.hpp"
#include "kernel/solid.hpp"

class BRepBuilderAPI_Copy;
class BRepBuilderAPI_MakeShape;
class BRepBuilderAPI_ModifyShape;
class BRepBuilderAPI_Sewing;
class BRepBuilderAPI_Transform;
class BRepOffset_MakeOffset;
class BRepTools_History;

namespace kelvo::kernel {

// A read-only view of an ordered list of sub-shapes (a shape's canonical faces, edges or vertices),
// whatever the element type of the vector behind it.
class SubShapeList {
public:
  SubShapeList() = default;
  template <class Element>
  SubShapeList(const std::vector<Element>& list)  // NOLINT: views convert implicitly
      : data_(list.data()), size_(list.size()), at_(&element_at<Element>) {}
  template <class Element, class Hash>
  SubShapeList(const RunList<Element, Hash>& list)  // NOLINT: views convert implicitly
      : data_(&list), size_(list.size()), at_(&run_element_at<Element, Hash>) {}
  // The one-element list holding `shape`, which must outlive the view.
  static SubShapeList single(const TopoDS_Shape& shape) {
    SubShapeList one;
    one.data_ = &shape;
    one.size_ = 1;
    one.at_ = &element_at<TopoDS_Shape>;
    return one;
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const TopoDS_Shape& operator[](std::size_t i) const { return at_(data_, i); }

private:
  template <class Element>
  static const TopoDS_Shape& element_at(const void* data, std::size_t i) {
    return static_cast<const Element*>(data)[i];
  }

  template <class Element, class Hash>
  static const TopoDS_Shape& run_element_at(const void* data, std::size_t i) {
    return (*static_cast<const RunList<Element, Hash>*>(data))[i];
  }

  const void* data_ = nullptr;
  std::size_t size_ = 0;
  const TopoDS_Shape& (*at_)(const void*, std::size_t) = nullptr;
};

// The canonical lists of a Shape; empty for a Shape without implementation.
SubShapeList faces_of(const Shape& shape);
SubShapeList edges_of(const Shape& shape);
SubShapeList vertices_of(const Shape& shape);

// Where a sub-shape first occurs in one ordered list, by sameness (same underlying shape and
// location, orientation ignored). A repeat keeps the position of its first occurrence. Hashed:
// building it is linear in the list, each lookup constant.
class ShapePositionIndex {
public:
  explicit ShapePositionIndex(SubShapeList list);

  // The list's length: the position of a sub-shape the list does not hold.
  std::size_t none() const { return none_; }
  std::size_t position_of(const TopoDS_Shape& shape) const;

private:
  TopTools_IndexedMapOfShape set_;
  std::vector<std::size_t> positions_;  // by member number - 1
  std::size_t none_;
};

// The two questions the captures ask a builder about an input sub-shape, answered by any kind of
// builder that keeps a history: the common interface of the booleans, splitters, blends and thick
// solids, the offset builder, whose history methods are its own, or a history gathered over
// several steps.
class BuilderHistory {
public:
  BuilderHistory(BRepBuilderAPI_MakeShape& builder) : shape_builder_(&builder) {}  // NOLINT
  BuilderHistory(BRepOffset_MakeOffset& builder) : offset_builder_(&builder) {}  // NOLINT
  BuilderHistory(const BRepTools_History& history) : history_(&history) {}  // NOLINT

  // Each answer stays valid only until the builder is asked again.
  const TopTools_ListOfShape& modified(const TopoDS_Shape& input) const;
  const TopTools_ListOfShape& generated(const TopoDS_Shape& input) const;

private:
  BRepBuilderAPI_MakeShape* shape_builder_ = nullptr;
  BRepOffset_MakeOffset* offset_builder_ = nullptr;
  const BRepTools_History* history_ = nullptr;
};

enum class Operand : std::uint8_t { first, second };

// Where a capture writes, one entry per result element, and what it writes there: the input's
// position, or (for the tools of a tagged history) the tool's tag.
class HistoryTarget {
public:
  HistoryTarget(IndexLists& lists)  // NOLINT: targets convert implicitly
      : entries_(&lists), form_(Form::lists) {}
  HistoryTarget(std::vector<CombineOrigins>& aspect, Operand operand = Operand::first)  // NOLINT
      : entries_(&aspect), form_(operand == Operand::first ? Form::first : Form::second) {}
  HistoryTarget(std::vector<TaggedOrigins>& aspect)  // NOLINT: the body's positions, in `first`
      : entries_(&aspect), form_(Form::tagged_first) {}
  static HistoryTarget tags(std::vector<TaggedOrigins>& aspect, std::uint8_t tag) {
    HistoryTarget target(aspect);
    target.form_ = Form::tagged_tags;
    target.tag_ = tag;
    return target;
  }
  // The tag goes into `second`, where a two-operand history keeps the second operand's positions.
  static HistoryTarget tags(std::vector<CombineOrigins>& aspect, std::uint64_t tag) {
    HistoryTarget target(aspect, Operand::second);
    target.form_ = Form::second_tags;
    target.tag_ = tag;
    return target;
  }

  std::size_t size() const;
  // Raises Standard_ProgramError unless there is an entry for every one of `count` elements.
  void require(std::size_t count) const;
  void append(std::size_t position, std::uint64_t input) const;

private:
  enum class Form : std::uint8_t { lists, first, second, second_tags, tagged_first, tagged_tags };
  void* entries_;
  Form form_;
  std::uint64_t tag_ = 0;
};

// A tool of a tagged history: its shape and the byte its images are tagged with.
struct TaggedTool {
  TopoDS_Shape shape;
  std::uint8_t tag = 0;
};

// A groove piece of a thread cut into a body: its shape and the tag its images carry.
struct TaggedPiece {
  TopoDS_Shape shape;
  std::uint64_t tag = 0;
};

// ---- Capture routines -------------------------------------------------------------------------
// Each builds one position index over `result` and reads the builder's images of every input in
// list order. An image lands when it is an element of `result`.

// Modified, then generated images; when none landed, the input itself if the result kept it.
void capture_modified(BuilderHistory builder, SubShapeList inputs, SubShapeList result,
                      HistoryTarget target);
// Generated images whose own type is `kind` (a compound holding such shapes does not count).
void capture_generated(BuilderHistory builder, SubShapeList inputs, SubShapeList result,
                       TopAbs_ShapeEnum kind, HistoryTarget target);
// Modified images (and the kept input) into `modified`, generated images into `generated`.
void capture_modified_and_generated(BuilderHistory builder, SubShapeList inputs,
                                    SubShapeList result, IndexLists& modified,
                                    IndexLists& generated);
// Modified images (and the kept input); a landing generated image records nothing but stops the
// kept test.
void capture_modified_only(BuilderHistory builder, SubShapeList inputs, SubShapeList result,
                           HistoryTarget target);

// Result edges generated where input faces meet, and result vertices where input edges cross.
void capture_edges_generated_from_faces(BuilderHistory builder, SubShapeList input_faces,
                                        SubShapeList result_edges, HistoryTarget edges_from_faces);
void capture_vertices_generated_from_edges(BuilderHistory builder, SubShapeList input_edges,
                                           SubShapeList result_vertices,
                                           HistoryTarget vertices_from_edges);

// Lists of one empty entry per result element of each aspect's kind.
void size_history_to(CombineHistory& history, const Shape& result);
void size_history_to(TaggedHistory& history, const Shape& result);

// One operand's lineage into a history already sized to the result: faces, edges and vertices
// modified or kept, then edges generated from faces, then vertices generated from edges.
void capture_operand_history(BuilderHistory builder, const Shape& input, const Shape& result,
                             CombineHistory& history, Operand operand = Operand::first);
// The same for the body of a tagged history, into the `first` lists.
void capture_operand_history(BuilderHistory builder, const Shape& input, const Shape& result,
                             TaggedHistory& history);
// The tools of a tagged history, after the body's capture: tools whose images are faces, then tools
// whose images are edges; each tool's tag goes into the `tags` of the entries its images land on.
void capture_tool_history(BuilderHistory builder, const std::vector<TaggedTool>& face_tools,
                          const std::vector<TaggedTool>& edge_tools, const Shape& result,
                          TaggedHistory& history);
// A cut thread's whole history: sized to the result, the body's capture, the tools', normalised.
void capture_thread_history(BuilderHistory builder, const Shape& body,
                            const std::vector<TaggedTool>& face_tools,
                            const std::vector<TaggedTool>& edge_tools, const Shape& result,
                            TaggedHistory& history);
// The same into a two-operand record: the body's positions in `first`, the tags of the pieces of
// the first group (whose images are faces) and of the second (whose images are edges) in `second`.
void capture_thread_history(BuilderHistory builder, const Shape& body,
                            const std::vector<TaggedPiece>& face_pieces,
                            const std::vector<TaggedPiece>& edge_pieces, const Shape& result,
                            CombineHistory& history);
// A fillet's or chamfer's whole history: sized to the result, captured, normalised.
void capture_blend_history(BuilderHistory builder, const Shape& input, const Shape& result,
                           BlendHistory& history);

// ---- Lineage a builder does not report ---------------------------------------------------------
// For a history already captured, before it is normalised. A splitter reports the edges a tool lays
// into a face as images of the tool, not as made from the face, and some splitters report nothing
// made at all; yet the face an edge cuts, and the edge a vertex cuts, are what lineage can follow.

// A result edge with no origin in `first` (kept, modified or made from faces) is made from the
// operand faces of the result faces it bounds.
void name_new_edges_by_cut_faces(const Shape& result, CombineHistory& history);
// A result vertex with no origin in `first` is made from the operand edges of the result edges
// that meet there.
void name_new_vertices_by_cut_edges(const Shape& result, CombineHistory& history);

// ---- Recorders for builders without a Generated/Modified history ------------------------------

// Every input the modifier changed lands on the result element that is its modified shape.
void record_modified_shapes(const BRepBuilderAPI_ModifyShape& builder, SubShapeList inputs,
                            SubShapeList result, IndexLists& target);
// Every input that is itself an element of the result, into `first`.
void record_identical_sub_shapes(SubShapeList inputs, SubShapeList result,
                                 std::vector<CombineOrigins>& aspect);
// Slot j gets the input whose transformed shape is result element j; other slots keep the caller's
// "none" value.
void record_transformed_positions(const BRepBuilderAPI_Transform& builder, SubShapeList inputs,
                                  SubShapeList result, PositionTable& table);
// What the sewing made of one sub-shape of an operand: its modified shape, else its modified
// sub-shape, else itself.
TopoDS_Shape sewn_image(const BRepBuilderAPI_Sewing& sewing, const TopoDS_Shape& sub_shape);
// The sewn image of `input`, carried through `history` (may be null) when that history modified
// it, lands in `first` with `value`.
void record_sewn_images(const BRepBuilderAPI_Sewing& sewing,
                        const Handle(BRepTools_History)& history, const TopoDS_Shape& input,
                        SubShapeList result, std::vector<CombineOrigins>& aspect,
                        std::uint64_t value);
// The position of the first source in `copied` whose copy is `sub_shape`; the sources' count when
// none is.
std::uint64_t index_of_copy_source(const TopTools_IndexedMapOfShape& copied,
                                   const BRepBuilderAPI_Copy& copy, SubShapeList sources,
                                   const TopoDS_Shape& sub_shape);

}  // namespace kelvo::kernel
