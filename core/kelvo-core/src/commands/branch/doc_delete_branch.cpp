// doc.delete_branch: one of the branches that is not open forgotten, recipe and all.
#include <algorithm>

#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "branch_commands.hpp"

namespace kelvo::bus {
namespace doc_delete_branch_detail {

constexpr Refusal delete_open{
    ErrorCode::invalid_argument, "branch.delete_open",
    "''{name}'' is the branch that is open, so it cannot be deleted.",
    "Switch to another branch with doc.switch_branch first, then delete this one. This document's branches are: "
    "{branches}."};

struct DeleteBranchArguments {
  TextField name{"name", "The branch to delete - one of the names query.branches lists, other than the open one.",
                 {.required = true}};
};

// Only the slot's records change here: the open document is neither replayed nor rebuilt. Both
// refusals come before the erase, so a refused call leaves the branch list as it was.
Outcome delete_branch(Context& context) {
  DocumentSlot& slot = context.document_slot();
  const std::string name = argument_fields<DeleteBranchArguments>().name.read(context.args);
  // The open branch is held in slot.branch, apart from slot.other_branches, so it needs its own
  // test. Made first, it gives the open branch a refusal that names doc.switch_branch and not the
  // one for an unknown name.
  if (name == slot.branch.name) {
    return Outcome::failure(delete_open, {{"name", name}, {"branches", branch_names_text(slot)}});
  }
  if (!find_branch(slot, name)) return refuse_no_such_branch(slot, name);
  // The lookup above found the name, so this removes an entry and the remaining branches keep
  // their order. name is a copy owned by this function, so it stays valid for the reply after the
  // entry is gone.
  std::erase_if(slot.other_branches, [&name](const Branch& branch) { return branch.name == name; });
  return Outcome::success({{"name", name}, {"documentId", *slot.document_id()}}, {branches_changed_event(context)});
}

}  // namespace doc_delete_branch_detail

CommandDef doc_delete_branch() {
  using namespace doc_delete_branch_detail;
  return {
      .name = "doc.delete_branch",
      .summary = "Forget one of this document's branches that is not the open one, recipe and all. The open branch "
                 "cannot be deleted - switch to another first. Not a step and not undoable; the branch is gone from "
                 "the document and from its next save.",
      .schema = object_schema({argument_fields<DeleteBranchArguments>().name}),
      .handler = delete_branch,
      .command_class = CommandClass::journaled,
      .needs_document = true,
      .road = Road::records,
  };
}

}  // namespace kelvo::bus
