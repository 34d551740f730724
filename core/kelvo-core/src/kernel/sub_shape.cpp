/*
 * Turns a reference to a whole body, or to one of its faces, edges or vertices by index, into the
 * Open CASCADE shape it names. The index counts into the lists kept in the body's Shape::Impl. A
 * failed lookup fills the error and returns a null shape, so a caller can test either one.
 */
#include "kernel/sub_shape.hpp"

#include <string>

#include "kernel/shape_impl.hpp"

namespace kelvo::kernel {

namespace {

// The word passed as which picks the subject: first, second or that, and any other word reads as
// "That other body".
#define KELVO_WHICH_BODY                                                                       \
  "{which, select, first {The first body} second {The second body} that {That body} other {That " \
  "body}}"

constexpr MessageTemplate kReferenceNoSolid{"kernel.which_body_no_solid_nothing_measure",
                                            KELVO_WHICH_BODY
                                            " has no solid, so there is nothing to measure"};
constexpr MessageTemplate kReferenceFacePastEnd{
    "kernel.body_only_faces_no_face_index_measure",
    KELVO_WHICH_BODY " has only {faces, plural, one {# face} other {# faces}}, so there is no "
                     "face at index {index}"};
constexpr MessageTemplate kReferenceEdgePastEnd{
    "kernel.body_only_edges_no_edge_index_measure",
    KELVO_WHICH_BODY " has only {edges, plural, one {# edge} other {# edges}}, so there is no "
                     "edge at index {index}"};
constexpr MessageTemplate kReferenceNotAPart{"kernel.not_part_body_measure",
                                             "That is not a part of a body this kernel can measure"};

#undef KELVO_WHICH_BODY

}  // namespace

TopoDS_Shape resolve_sub_shape(const Solid& body, const SubShapeRef& ref, std::string_view which,
                               KernelError& error) {
  // A body without geometry is refused here, before its Impl is dereferenced below.
  if (occt_shape(body.shape).IsNull()) {
    error.set(kReferenceNoSolid, {{"which", std::string(which)}});
    return {};
  }
  const Shape::Impl& impl = *body.shape.impl();
  switch (ref.kind) {
    case sub_shape_body: return impl.shape;
    case sub_shape_face:
      // Indices start at zero: a body with 6 faces accepts 0 to 5, and index 6 reports that it has
      // only 6 faces.
      if (ref.index < impl.faces.size()) return impl.faces[ref.index];
      error.set(kReferenceFacePastEnd,
                {{"which", std::string(which)},
                 {"faces", static_cast<std::uint64_t>(impl.faces.size())},
                 {"index", ref.index}});
      return {};
    case sub_shape_edge:
      if (ref.index < impl.edges.size()) return impl.edges[ref.index];
      error.set(kReferenceEdgePastEnd,
                {{"which", std::string(which)},
                 {"edges", static_cast<std::uint64_t>(impl.edges.size())},
                 {"index", ref.index}});
      return {};
    case sub_shape_vertex:
      // A vertex index past the end has no message of its own; it leaves the switch and shares the
      // general refusal with unknown kinds.
      if (ref.index < impl.vertices.size()) return impl.vertices[ref.index];
      break;
    default: break;
  }
  error.set(kReferenceNotAPart);
  return {};
}

}  // namespace kelvo::kernel
