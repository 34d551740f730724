/*
 * Looks up the body, face, edge or vertex a reference names in the lists of the body's record, and
 * otherwise sets an error and returns a null shape. The body is checked first, then the kind picks
 * the list, then the index is checked against that list.
 */
#include "shape/sub_shape.hpp"

#include <string>
#include <vector>

#include "shape/shape_impl.hpp"

namespace kelvo::kernel {

namespace {

// Adjacent string literals join at compile time, so the messages that name a body open with the
// same choice of words.
#define KELVO_WHICH_BODY                                                                          \
  "{which, select, first {The first body} second {The second body} that {That body} other {That " \
  "body}}"

constexpr MessageTemplate kReferenceNoSolid{"kernel.which_body_no_solid_nothing_measure",
                                            KELVO_WHICH_BODY
                                            " has no solid, so there is nothing to measure"};
constexpr MessageTemplate kReferenceFacePastEnd{
    "kernel.body_only_faces_no_face_index_measure", KELVO_WHICH_BODY
    " has only {faces, plural, one {# face} other {# faces}}, so there is no "
    "face at index {index}"};
constexpr MessageTemplate kReferenceEdgePastEnd{
    "kernel.body_only_edges_no_edge_index_measure", KELVO_WHICH_BODY
    " has only {edges, plural, one {# edge} other {# edges}}, so there is no "
    "edge at index {index}"};
constexpr MessageTemplate kReferenceNotAPart{
    "kernel.not_part_body_measure", "That is not a part of a body this kernel can measure"};

#undef KELVO_WHICH_BODY

// The element at the index, or a null shape with the list's past-the-end sentence.
template <class List>
TopoDS_Shape element_or_refusal(const List& list, const SubShapeRef& ref,
                                std::string_view which, const MessageTemplate& past_end,
                                const char* count_name, KernelError& error) {
  // Valid indices run from 0 to size - 1: with 6 faces, index 6 is refused, and the message
  // reports the count 6 and the index 6.
  if (ref.index < list.size()) return list[ref.index];
  // `count_name` must match the placeholder in `past_end`, "faces" or "edges", for the count to
  // reach the sentence.
  error.set(past_end, {{"which", std::string(which)},
                       {count_name, static_cast<std::uint64_t>(list.size())},
                       {"index", ref.index}});
  return {};
}

}  // namespace

TopoDS_Shape resolve_sub_shape(const Solid& body, const SubShapeRef& ref, std::string_view which,
                               KernelError& error) {
  // This also catches a Shape without a record, for which occt_shape gives a null shape, so the
  // dereference of impl() below is sound.
  if (occt_shape(body.shape).IsNull()) {
    error.set(kReferenceNoSolid, {{"which", std::string(which)}});
    return {};
  }
  const Shape::Impl& impl = *body.shape.impl();
  switch (ref.kind) {
    case sub_shape_body:
      return impl.shape;
    case sub_shape_face:
      return element_or_refusal(impl.faces, ref, which, kReferenceFacePastEnd, "faces", error);
    case sub_shape_edge:
      return element_or_refusal(impl.edges, ref, which, kReferenceEdgePastEnd, "edges", error);
    case sub_shape_vertex:
      // A corner past the end has no sentence of its own.
      if (ref.index < impl.vertices.size()) return impl.vertices[ref.index];
      break;
    default:
      break;
  }
  // Reached by a vertex index past the end and by a kind that no case handles.
  error.set(kReferenceNotAPart);
  return {};
}

}  // namespace kelvo::kernel
