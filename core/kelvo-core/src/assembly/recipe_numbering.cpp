/*
 * Lists an occurrence and everything nested in it, and counts the components that recreating its
 * contents would make, giving a repeated component one number. The walk puts parents before
 * children, which lets components_created run backwards and have each child's count ready for its
 * parent.
 */
#include "assembly/recipe_numbering.hpp"

#include <map>
#include <utility>

#include "document/document.hpp"

namespace kelvo::assembly {

namespace {

// Every placement's nested ones, in document order.
using Children = std::map<std::uint64_t, std::vector<const doc::Occurrence*>>;

Children children_of(const doc::Document& document) {
  Children children;
  for (const doc::Occurrence& occurrence : document.occurrences()) {
    if (occurrence.parent) children[occurrence.parent.value].push_back(&occurrence);
  }
  return children;
}

std::vector<SubtreeEntry> walk(const Children& children, const doc::Occurrence& root) {
  std::vector<SubtreeEntry> entries;
  // A walk in pre-order: each placement taken with its parent's position, children pushed last
  // first so that they are taken in document order.
  std::vector<std::pair<const doc::Occurrence*, std::size_t>> pending{{&root, 0}};
  while (!pending.empty()) {
    const auto [occurrence, parent] = pending.back();
    pending.pop_back();
    const std::size_t at = entries.size();
    // A parent's position is below its child's, so entries[parent] already exists. The root
    // records itself as parent 0, and the test on at below keeps it out of its own children.
    entries.push_back({occurrence, parent, {}, at == 0 ? 0 : entries[parent].depth + 1});
    if (at != 0) entries[parent].children.push_back(at);
    const auto found = children.find(occurrence->number);
    if (found == children.end()) continue;
    for (auto it = found->second.rbegin(); it != found->second.rend(); ++it) pending.push_back({*it, at});
  }
  return entries;
}

}  // namespace

std::vector<SubtreeEntry> subtree_entries(const doc::Document& document, std::uint64_t top) {
  const doc::Occurrence* root = document.occurrences().find(top);
  if (!root) return {};
  return walk(children_of(document), *root);
}

// A component met for the first time takes the number after those made so far. Meeting it again
// returns that number but still adds the nested count stored the first time. With nested 2, the
// first call returns 1 and leaves made_ at 3, the second returns 1 again and leaves it at 5, so
// the next new component gets 6.
RecipeNumbering::Step RecipeNumbering::next(std::uint64_t component, std::uint64_t nested) {
  const auto [seen, first] = met_.try_emplace(component, Met{made_ + 1, nested});
  if (!first) {
    made_ += seen->second.nested;
    return {false, seen->second.number};
  }
  made_ += 1 + nested;
  return {true, seen->second.number};
}

std::vector<std::uint64_t> components_created(const doc::Document& document,
                                              const std::vector<std::uint64_t>& placements) {
  const Children children = children_of(document);
  std::vector<std::uint64_t> counts;
  counts.reserve(placements.size());
  for (std::uint64_t number : placements) {
    const doc::Occurrence* root = document.occurrences().find(number);
    if (!root) {
      // An unknown placement counts as zero, so counts stays aligned with placements.
      counts.push_back(0);
      continue;
    }
    // Children come after their parent, so a walk from the end meets every child's count first.
    const std::vector<SubtreeEntry> entries = walk(children, *root);
    std::vector<std::uint64_t> created(entries.size(), 0);
    for (std::size_t at = entries.size(); at-- > 0;) {
      // Numbering restarts for each entry, so repeats are recognised among siblings only. An
      // entry's count leaves out the entry itself, and a leaf therefore gets 0.
      RecipeNumbering numbering;
      for (std::size_t child : entries[at].children) {
        numbering.next(entries[child].occurrence->component.value, created[child]);
      }
      created[at] = numbering.made();
    }
    counts.push_back(created.front());
  }
  return counts;
}

}  // namespace kelvo::assembly
