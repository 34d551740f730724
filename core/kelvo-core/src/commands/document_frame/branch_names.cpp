/*
 * Finds a document's branches by name and words the refusal for a name it does not have. The
 * current branch is held apart from other_branches, so the lookup passes over it while the list of
 * names puts it in.
 */
#include "document_frame/branch_names.hpp"

#include <algorithm>

namespace kelvo::bus {

namespace branch_names_detail {

constexpr Refusal no_such_branch{
    ErrorCode::invalid_argument, "branch.no_such",
    "There is no branch called ''{name}'' in this document.",
    "This document's branches are: {branches}. Read them with "
    "query.branches."};

}  // namespace branch_names_detail

// Null also for the current branch's name, which callers must compare themselves. The pointer
// leads into other_branches and must not be used once that container changes.
const Branch* find_branch(const SlotState& slot, std::string_view name) {
  const auto found = std::find_if(slot.other_branches.begin(), slot.other_branches.end(),
                                  [name](const Branch& branch) { return branch.name == name; });
  return found == slot.other_branches.end() ? nullptr : &*found;
}

// Sorted so the text does not depend on storage order: current main with others b and a gives a,
// b, main.
std::string branch_names_text(const SlotState& slot) {
  std::vector<std::string> names{slot.branch.name};
  for (const Branch& branch : slot.other_branches) names.push_back(branch.name);
  std::sort(names.begin(), names.end());
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

Outcome refuse_no_such_branch(const SlotState& slot, const std::string& name) {
  using namespace branch_names_detail;
  return Outcome::failure(no_such_branch, {{"name", name}, {"branches", branch_names_text(slot)}});
}

}  // namespace kelvo::bus
