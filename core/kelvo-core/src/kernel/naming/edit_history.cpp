#include "naming/edit_history.hpp"

#include <BRepOffsetAPI_DraftAngle.hxx>

#include "offset/offset_lineage.hpp"

namespace kelvo::kernel {

namespace {

SubShapeList operand_elements(const HollowOperand& operand, std::size_t kind) {
  return kind == 0 ? operand.faces : kind == 1 ? operand.edges : operand.vertices;
}

}  // namespace

void capture_draft_history(const BRepOffsetAPI_DraftAngle& draft, const Shape& input,
                           const Shape& result, DraftHistory& history) {
  history.faces.assign(result.face_count(), {});
  history.edges.assign(result.edge_count(), {});
  history.vertices.assign(result.vertex_count(), {});
  history.tapered.clear();
  record_modified_shapes(draft, faces_of(input), faces_of(result), history.faces);
  record_modified_shapes(draft, edges_of(input), edges_of(result), history.edges);
  record_modified_shapes(draft, vertices_of(input), vertices_of(result), history.vertices);
  normalize_index_list_vector(history.faces);
  normalize_index_list_vector(history.edges);
  normalize_index_list_vector(history.vertices);
  const ShapePositionIndex input_faces(faces_of(input));
  for (const TopoDS_Shape& face : draft.ModifiedFaces()) {
    const std::size_t position = input_faces.position_of(face);
    if (position != input_faces.none()) history.tapered.push_back(position);
  }
  normalize_index_list(history.tapered);
}

void capture_hollow_history(const HollowOperand& outer, const HollowOperand& inner,
                            BuilderHistory cut, const Shape& input, const Shape& result,
                            OffsetHistory& history) {
  size_offset_history(history, result);
  for (const HollowOperand* operand : {&outer, &inner}) {
    for (std::size_t k = 0; k < std::size(kOffsetKinds); ++k) {
      const OffsetKind& kind = kOffsetKinds[k];
      const SubShapeList skin = operand_elements(*operand, k);
      const StageLists stage = capture_stage_history(operand->offset, kind.elements(input), skin);
      capture_offset_history(cut, skin, kind.elements(result), stage.images, stage.generated,
                             history.*kind.images, history.*kind.generated);
    }
  }
  normalize_offset_history(history);
}

void merge_middle_wall_history(const Solid& first_half, const OffsetHistory& first_history,
                               const Solid& second_half, const OffsetHistory& second_history,
                               BuilderHistory fuse, const Solid& result, OffsetHistory& history) {
  size_offset_history(history, result.shape);
  const std::pair<const Solid*, const OffsetHistory*> halves[] = {
      {&first_half, &first_history}, {&second_half, &second_history}};
  for (const auto& [half, half_history] : halves) {
    for (const OffsetKind& kind : kOffsetKinds) {
      capture_offset_history(fuse, kind.elements(half->shape), kind.elements(result.shape),
                             half_history->*kind.images, half_history->*kind.generated,
                             history.*kind.images, history.*kind.generated);
    }
  }
  normalize_offset_history(history);
}

}  // namespace kelvo::kernel
