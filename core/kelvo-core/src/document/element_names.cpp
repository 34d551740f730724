// A body's stable element numbers: the ids of positions in its current shape, the positions of
// stable numbers, and naming its elements anew when the shape changes.
#include <algorithm>

#include "document/body.hpp"
#include "document/naming.hpp"
#include "document/naming_builders.hpp"
#include "kelvo/entity_id.hpp"

namespace kelvo::doc {

namespace {

// With numbers {7, 9}, position 1 gives 9, while position 2 lies past the end and gives 2. A body
// without recorded numbers therefore has ids that equal its positions.
std::string element_id(EntityKind kind, std::uint64_t body, const RunList<std::uint64_t>& numbers,
                        std::uint64_t index) {
  const std::uint64_t number = index < numbers.size() ? numbers[index] : index;
  return format_entity_id(make_sub_entity_id(kind, body, number));
}

// The way back from `element_id`: 9 in {7, 9} gives position 1, and a number the list does not
// hold gives nothing.
std::optional<std::uint64_t> position_in(const RunList<std::uint64_t>& numbers, std::uint64_t number) {
  const auto found = std::find(numbers.begin(), numbers.end(), number);
  if (found == numbers.end()) return std::nullopt;
  return static_cast<std::uint64_t>(found - numbers.begin());
}

// Used when a step does not describe the shape: every element descends from every live number.
naming::Step fallback_step(const Body& body, naming::ElementKind kind, std::uint64_t count) {
  naming::Step step;
  step.feature_id = "ft:0";
  step.kind = kind;
  step.entries.resize(count);
  step.from_every_live = true;
  step.order_key = naming::signature_measure(body.brep_solid(), kind);
  return step;
}

void apply_step(Body& body, BodyElementTable& table, RunList<std::uint64_t>& numbers,
                naming::ElementKind kind, naming::Step step) {
  // Counted on the body itself, so the body must already hold its new shape when a step is
  // applied.
  const std::uint64_t count = naming::element_count(body, kind);
  if (step.entries.size() != count) step = fallback_step(body, kind, count);
  // The kind that goes with the table and numbers passed in wins over the one in the caller's
  // step.
  step.kind = kind;
  const std::vector<naming::NamedElement> rows = naming::apply_naming_step(table, std::move(step));
  std::vector<std::uint64_t> by_position(count, 0);
  // Rows are placed by their own index, so their order does not matter. Each index must be below
  // the count; a position without a row keeps 0.
  for (const naming::NamedElement& row : rows) by_position[row.index] = row.number;
  // The old list is moved aside rather than overwritten, because `share_runs_of` needs it once the
  // new numbers are in.
  const RunList<std::uint64_t> before = std::move(numbers);
  numbers = std::move(by_position);
  numbers.share_runs_of(before);
}

}  // namespace

std::string Body::face_id(std::uint64_t index) const {
  return element_id(EntityKind::face, number, face_numbers, index);
}
std::string Body::edge_id(std::uint64_t index) const {
  return element_id(EntityKind::edge, number, edge_numbers, index);
}
std::string Body::vertex_id(std::uint64_t index) const {
  return element_id(EntityKind::vertex, number, vertex_numbers, index);
}

// Each face gets a list holding its single id. The count comes from `face_names`, so a body
// without `face_numbers` still lists its faces.
std::vector<std::vector<std::string>> Body::face_ids() const {
  std::vector<std::vector<std::string>> lists;
  lists.reserve(face_names.size());
  for (std::uint64_t i = 0; i < face_names.size(); ++i) lists.push_back({face_id(i)});
  return lists;
}

std::optional<std::uint64_t> Body::face_index_of(std::uint64_t stable) const {
  // Without recorded numbers a face's number is its position: with six faces, 5 gives 5 and 6
  // gives nothing.
  if (face_numbers.empty()) return stable < face_names.size() ? std::optional<std::uint64_t>(stable) : std::nullopt;
  return position_in(face_numbers, stable);
}
std::optional<std::uint64_t> Body::edge_index_of(std::uint64_t stable) const {
  if (edge_numbers.empty()) return stable;
  return position_in(edge_numbers, stable);
}
std::optional<std::uint64_t> Body::vertex_index_of(std::uint64_t stable) const {
  if (vertex_numbers.empty()) return stable;
  return position_in(vertex_numbers, stable);
}

// Each kind has its own table and numbers, so a face step leaves edge and vertex numbers as they
// were.
void Body::apply_face_step(naming::Step step) {
  apply_step(*this, face_table, face_numbers, naming::ElementKind::face, std::move(step));
}
void Body::apply_edge_step(naming::Step step) {
  apply_step(*this, edge_table, edge_numbers, naming::ElementKind::edge, std::move(step));
}
void Body::apply_vertex_step(naming::Step step) {
  apply_step(*this, vertex_table, vertex_numbers, naming::ElementKind::vertex, std::move(step));
}

}  // namespace kelvo::doc
