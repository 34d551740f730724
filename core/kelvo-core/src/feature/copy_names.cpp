/*
 * Names the faces and edges of a moved copy after the operand elements they came from, then reads
 * those names back to find each copied face's source. Both steps keep one entry per history
 * element, so position i means the same element throughout.
 */
#include "feature/copy_names.hpp"

#include <string>
#include <utility>

#include "kelvo/entity_id.hpp"

namespace kelvo::feature {

ElementNameLists moved_copy_names(const doc::Body& operand, const kernel::MotionHistory& history,
                                  std::string_view tag) {
  const kernel::Shape& shape = operand.brep_solid().shape;
  const std::uint64_t faces = shape.face_count(), edges = shape.edge_count();
  const auto names = [tag](std::string id) {
    std::vector<std::string> list{std::move(id)};
    if (!tag.empty()) list.emplace_back(tag);
    return list;
  };
  ElementNameLists lists;
  lists.faces.reserve(history.faces.size());
  for (const std::uint64_t h : history.faces) {
    // An index outside the operand gets an empty list instead of being skipped, which would shift
    // the entries after it.
    lists.faces.push_back(h < faces ? names(operand.face_id(h)) : std::vector<std::string>{});
  }
  lists.edges.reserve(history.edges.size());
  for (const std::uint64_t h : history.edges) {
    lists.edges.push_back(h < edges ? names(operand.edge_id(h)) : std::vector<std::string>{});
  }
  return lists;
}

std::vector<std::optional<doc::CopiedFace>> copied_faces(const doc::Body& operand, const ElementNameLists& names) {
  std::vector<std::optional<doc::CopiedFace>> copies;
  copies.reserve(names.faces.size());
  for (const std::vector<std::string>& list : names.faces) {
    std::optional<doc::CopiedFace> first;
    for (const std::string& name : list) {
      const std::optional<doc::EntityId> id = doc::parse_entity_id(name);
      if (!id || id->kind != doc::EntityKind::face || id->owner != operand.number) continue;
      // The lowest face index wins whatever the order of the names: 7 and 3 give 3. A face with no
      // matching name stays empty.
      if (!first || id->index < first->face) first = doc::CopiedFace{operand.number, id->index};
    }
    copies.push_back(first);
  }
  return copies;
}

}  // namespace kelvo::feature
