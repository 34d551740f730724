// What became of a recorded face, edge or vertex number, and the issue that reports a stale
// reference to a client. Nothing here refuses: the record keeps its text.
#include <string>

#include "document/document.hpp"
#include "document/naming.hpp"
#include "document/reference_keys.hpp"

namespace kelvo::doc {

namespace {

ReferenceIssue gone() { return ReferenceIssue{}; }

// The candidates are bare numbers in the body's element table; they become full ids under the same
// kind and body so that a client can offer them as they are.
ReferenceIssue ambiguous(EntityKind kind, std::uint64_t body, const std::vector<std::uint64_t>& candidates) {
  ReferenceIssue issue{.ambiguous = true};
  for (std::uint64_t candidate : candidates) {
    issue.candidates.push_back(format_entity_id(make_sub_entity_id(kind, body, candidate)));
  }
  return issue;
}

// The default branch takes whatever is not a face or an edge for a vertex, so callers must narrow
// the kind to these three first.
std::optional<std::uint64_t> position_of(const Body& body, EntityKind kind, std::uint64_t number) {
  switch (kind) {
    case EntityKind::face: return body.face_index_of(number);
    case EntityKind::edge: return body.edge_index_of(number);
    default: return body.vertex_index_of(number);
  }
}

}  // namespace

// The record's index in `entries` is the element's number, so records must keep their place after
// they retire. The tests run from live to retired: a live record answers for itself, and only a
// retired one is judged by its successors.
ElementLookup BodyElementTable::resolve_element(std::uint64_t n) const {
  const std::string number = std::to_string(n);
  if (n >= entries.size()) {
    return {ElementStatus::never_existed, 0, {},
            "No element " + number +
                " has ever existed on this body. Re-select the face, edge or vertex you meant and reapply the "
                "feature."};
  }
  const ElementRecord& record = entries[n];
  // A live element without a tie is the one answer that carries no message.
  if (record.live && !record.tie) return {ElementStatus::found, n, {}, {}};
  if (record.live) {
    return {ElementStatus::ambiguous, n, {n},
            "Element " + number +
                " cannot be told apart from a neighbour it was created with, so a later edit may resolve it the "
                "other way. Add a distinguishing constraint, or re-select it after the model rebuilds."};
  }
  // Successors {8, 9} give ambiguous with number 0 and both as candidates; {8} alone gives merged
  // with number 8; none gives removed.
  const std::vector<std::uint64_t>& successors = record.successors.values();
  if (successors.size() >= 2) {
    return {ElementStatus::ambiguous, 0, successors,
            "Element " + number + " was divided into elements " + naming::joined_numbers(successors) +
                ". Pick which one this feature should use -- Kelvo will not guess."};
  }
  if (successors.size() == 1) {
    const std::uint64_t m = successors.front();
    // Only one hop is taken here: element m may itself have retired since, so a caller that wants
    // the final element must ask again with m.
    return {ElementStatus::merged, m, {m},
            "Element " + number + " was merged into element " + std::to_string(m) +
                ". The reference now points at the merged element."};
  }
  return {ElementStatus::removed, 0, {},
          "Element " + number +
              " was removed by a later feature. Edit or suppress the feature that removed it, or point this "
              "reference at something that still exists."};
}

// Nothing returned means either that the reference still holds or that there is nothing to judge:
// empty text, text that is no id, or a kind without an element table.
std::optional<ReferenceIssue> Document::entity_reference_issue(std::string_view text) const {
  if (text.empty()) return std::nullopt;
  const std::optional<EntityId> id = parse_entity_id(text);
  if (!id) return std::nullopt;
  if (id->kind == EntityKind::body) {
    if (find(parse_number<BodyNumber>(text)) != nullptr) return std::nullopt;
    return gone();
  }
  const BodyElementTable* table = nullptr;
  const Body* body = nullptr;
  if (id->kind == EntityKind::face || id->kind == EntityKind::edge || id->kind == EntityKind::vertex) {
    body = bodies_.find(*id->owner);
    if (body == nullptr) return gone();
    table = element_table(*body, id->kind);
  }
  if (table == nullptr) return std::nullopt;
  // A number still on the body settles it before the table is asked, so an element that is present
  // but tied to a neighbour raises no issue.
  if (position_of(*body, id->kind, id->index)) return std::nullopt;

  // A merge chain ends: a successor was live when its predecessor retired, and retired records
  // never change again. The bound only guards a table that breaks that rule.
  ElementLookup answer = table->resolve_element(id->index);
  // If 4 merged into 7 and 7 into 9, the first answer names 7, the next 9, and the third finds 9
  // live. Should the bound run out, the status is still merged and the reference is reported as
  // gone.
  for (std::size_t hops = 0; answer.status == ElementStatus::merged && hops <= table->entries.size(); ++hops) {
    answer = table->resolve_element(answer.number);
  }
  switch (answer.status) {
    case ElementStatus::found:
      // Being live in the table is not enough; the final number must also have a position on the
      // body as it is now.
      if (position_of(*body, id->kind, answer.number)) return std::nullopt;
      return gone();
    case ElementStatus::ambiguous: return ambiguous(id->kind, *id->owner, answer.candidates);
    default: return gone();
  }
}

std::optional<ReferenceIssue> Document::reference_issue(const sketch::Support& support) const {
  // Only a support of kind 1 names a face; the face text of the other kinds means nothing and is
  // not read.
  if (support.kind != 1) return std::nullopt;
  return entity_reference_issue(support.face);
}

// Keeps one entry for each base, empty where there is no issue, so that entry i always speaks of
// `plane.bases[i]`.
std::vector<std::optional<ReferenceIssue>> Document::plane_reference_issues(const ConstructionPlane& plane) const {
  std::vector<std::optional<ReferenceIssue>> issues;
  issues.reserve(plane.bases.size());
  for (const sketch::Support& base : plane.bases) issues.push_back(reference_issue(base));
  return issues;
}

}  // namespace kelvo::doc
