// Read-only questions about the assembly tree: lookups of assembly records, what a placement
// holds, what holds it in space, its ordinal among its siblings and the placements that move with
// it; and the two ends of the undo history's cursor.
#include <algorithm>
#include <map>
#include <set>

#include "document/document.hpp"
#include "domain_record_sets.hpp"

namespace kelvo::doc {
const Occurrence* Document::grounded_ancestor(std::uint64_t number) const {
  if (number == 0) return nullptr;
  // One more round than there are placements: a longer walk has gone round a loop of parents.
  for (std::size_t round = 0; round <= assembly_->occurrences.size(); ++round) {
    const Occurrence* occurrence = assembly_->occurrences.find(number);
    if (!occurrence) return nullptr;
    if (occurrence->grounded) return occurrence;
    number = occurrence->parent.value;
    if (number == 0) return nullptr;
  }
  return nullptr;
}

std::uint64_t Document::occurrence_ordinal(const Occurrence& wanted) const {
  std::uint64_t count = 0;
  for (const Occurrence& occurrence : assembly_->occurrences) {
    if (occurrence.component == wanted.component && occurrence.parent == wanted.parent) ++count;
    if (occurrence.number == wanted.number) return count;
  }
  return 0;
}

// Found through the parent links in every direction, so a placement listed before its own parent
// (a nesting built bottom-up) is found as surely as one listed after it; a loop of parents ends
// where it closes.
std::vector<std::uint64_t> Document::occurrence_subtree(std::uint64_t number) const {
  if (number == 0 || !assembly_->occurrences.find(number)) return {};
  std::map<std::uint64_t, std::vector<std::uint64_t>> children;
  for (const Occurrence& occurrence : assembly_->occurrences) {
    if (occurrence.parent) children[occurrence.parent.value].push_back(occurrence.number);
  }
  std::set<std::uint64_t> members{number};
  std::vector<std::uint64_t> pending{number};
  while (!pending.empty()) {
    const std::uint64_t parent = pending.back();
    pending.pop_back();
    auto found = children.find(parent);
    if (found == children.end()) continue;
    for (std::uint64_t child : found->second) {
      if (members.insert(child).second) pending.push_back(child);
    }
  }
  std::vector<std::uint64_t> subtree{number};
  for (const Occurrence& occurrence : assembly_->occurrences) {
    if (occurrence.number != number && members.erase(occurrence.number) != 0) subtree.push_back(occurrence.number);
  }
  return subtree;
}

std::vector<std::uint64_t> Document::occurrence_subtree_bodies(std::uint64_t number) const {
  const std::vector<std::uint64_t> subtree = occurrence_subtree(number);
  const std::set<std::uint64_t> placements(subtree.begin(), subtree.end());
  std::vector<std::uint64_t> found;
  for (const Body& body : bodies_) {
    if (body.occurrence != 0 && placements.contains(body.occurrence)) found.push_back(body.number);
  }
  return found;
}

std::vector<std::uint64_t> Document::rigid_group_of(std::uint64_t number) const {
  const Occurrence* occurrence = number == 0 ? nullptr : assembly_->occurrences.find(number);
  if (!occurrence) return {};
  if (!occurrence->rigid_group) return {number};
  std::vector<std::uint64_t> members;
  for (const Occurrence& other : assembly_->occurrences) {
    if (other.rigid_group == occurrence->rigid_group) members.push_back(other.number);
  }
  return members;
}

std::vector<std::uint64_t> Document::carried_occurrences(std::uint64_t number) const {
  if (number == 0 || !assembly_->occurrences.find(number)) return {};
  std::vector<std::uint64_t> carried{number};
  std::set<std::uint64_t> seen{number};
  const auto carry = [&](std::uint64_t other) {
    if (other != 0 && seen.insert(other).second) carried.push_back(other);
  };
  // Indexed, not iterated: the list grows while it is walked.
  for (std::size_t i = 0; i < carried.size(); ++i) {
    const std::uint64_t member = carried[i];
    for (const Joint& joint : assembly_->joints) {
      if (joint.parent.value == member) carry(joint.child.value);
    }
    for (std::uint64_t welded : rigid_group_of(member)) carry(welded);
  }
  return carried;
}

bool Document::interference_pair_ignored(std::uint64_t a, std::uint64_t b) const {
  const std::pair<std::uint64_t, std::uint64_t> pair{std::min(a, b), std::max(a, b)};
  return std::find(assembly_->ignored_interference_pairs.begin(), assembly_->ignored_interference_pairs.end(), pair) !=
         assembly_->ignored_interference_pairs.end();
}

}  // namespace kelvo::doc
