#include "naming/edit_history.hpp"

#include <BRepOffsetAPI_DraftAngle.hxx>

#include <algorithm>

namespace kelvo::kernel {

namespace {

// What a skin's (or half wall's) element j stands for: the body elements it is an image of (A)
// and those that generated it (B).
struct SeedTable {
  IndexLists images;
  IndexLists generated;
};

void append_all(IndexList& to, const IndexList& from) {
  to.insert(to.end(), from.begin(), from.end());
}

const IndexList& seed_at(const IndexLists& seeds, std::size_t j) {
  static const IndexList none;
  return j < seeds.size() ? seeds[j] : none;
}

// A skin without an offset is the body: element i stands for itself.
SeedTable skin_seeds(const std::optional<BuilderHistory>& offset, SubShapeList body,
                     SubShapeList skin) {
  SeedTable seeds{IndexLists(skin.size()), IndexLists(skin.size())};
  if (!offset) {
    for (std::size_t i = 0; i < std::min(skin.size(), body.size()); ++i) seeds.images[i] = {i};
    return seeds;
  }
  capture_modified_and_generated(*offset, body, skin, seeds.images, seeds.generated);
  return seeds;
}

// Carries each operand element's seeds through the boolean onto the result elements it became:
// a modified image keeps both lists apart, a generated one takes both as generated, and an element
// the boolean kept passes its seeds on unchanged.
void carry_seeds_through(BuilderHistory boolean, SubShapeList operand, const IndexLists& images,
                         const IndexLists& generated, SubShapeList result,
                         IndexLists& result_images, IndexLists& result_generated) {
  if (operand.empty() || result.empty()) return;
  const ShapePositionIndex index(result);
  for (std::size_t j = 0; j < operand.size(); ++j) {
    const IndexList& a = seed_at(images, j);
    const IndexList& b = seed_at(generated, j);
    bool landed = false;
    // An output takes the seeds' images as images when it is modified, as generated when it was
    // generated; what generated the seeds generated it either way.
    const auto carry = [&](const TopTools_ListOfShape& outputs, IndexLists& images_into) {
      for (const TopoDS_Shape& image : outputs) {
        const std::size_t p = index.position_of(image);
        if (p == index.none()) continue;
        append_all(images_into[p], a);
        append_all(result_generated[p], b);
        landed = true;
      }
    };
    carry(boolean.modified(operand[j]), result_images);
    carry(boolean.generated(operand[j]), result_generated);
    if (landed) continue;
    const std::size_t p = index.position_of(operand[j]);
    if (p == index.none()) continue;
    append_all(result_images[p], a);
    append_all(result_generated[p], b);
  }
}

// The three kinds of an OffsetHistory with the lists of one kind of element.
struct OffsetKind {
  SubShapeList (*elements)(const Shape&);
  IndexLists OffsetHistory::*images;
  IndexLists OffsetHistory::*generated;
};
constexpr OffsetKind kOffsetKinds[] = {
    {&faces_of, &OffsetHistory::faces, &OffsetHistory::faces_generated},
    {&edges_of, &OffsetHistory::edges, &OffsetHistory::edges_generated},
    {&vertices_of, &OffsetHistory::vertices, &OffsetHistory::vertices_generated},
};

SubShapeList operand_elements(const HollowOperand& operand, std::size_t kind) {
  return kind == 0 ? operand.faces : kind == 1 ? operand.edges : operand.vertices;
}

void size_offset_history(OffsetHistory& history, const Shape& result) {
  for (const OffsetKind& kind : kOffsetKinds) {
    const std::size_t count = kind.elements(result).size();
    (history.*kind.images).assign(count, {});
    (history.*kind.generated).assign(count, {});
  }
}

void normalize_offset_history(OffsetHistory& history) {
  for (const OffsetKind& kind : kOffsetKinds) {
    normalize_index_list_vector(history.*kind.images);
    normalize_index_list_vector(history.*kind.generated);
  }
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
      const SeedTable seeds = skin_seeds(operand->offset, kind.elements(input), skin);
      carry_seeds_through(cut, skin, seeds.images, seeds.generated, kind.elements(result),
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
      carry_seeds_through(fuse, kind.elements(half->shape), half_history->*kind.images,
                          half_history->*kind.generated, kind.elements(result.shape),
                          history.*kind.images, history.*kind.generated);
    }
  }
  normalize_offset_history(history);
}

}  // namespace kelvo::kernel
