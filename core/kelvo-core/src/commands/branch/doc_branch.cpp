// doc.branch: a named copy of the recipe as it stands, kept inside the document; the open branch
// stays open.
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "branch_commands.hpp"
#include "replay/rollback.hpp"

namespace kelvo::bus {
namespace doc_branch_detail {

// One refusal serves both failures of usable_branch_name, too long and nothing but blanks, so its
// text names both rules.
constexpr Refusal bad_name{
    ErrorCode::invalid_argument, "branch.bad_name",
    "A branch name must be 1 to 64 characters and not only whitespace.",
    "Send a short name a person would recognise, such as \"thinner-wall\"."};
constexpr Refusal name_taken{
    ErrorCode::invalid_argument, "branch.name_taken",
    "This document already has a branch called ''{name}''.",
    "Branch names are unique within a document. Pick another name, or delete that branch first with "
    "doc.delete_branch. This document's branches are: {branches}."};

constexpr std::size_t max_branch_name_bytes = 64;

// The limits stated in this description are enforced by usable_branch_name and the name_taken
// test, so they must change together.
struct DocBranchArguments {
  TextField name{"name",
                 "What to call the branch, e.g. \"thinner-wall\". 1 to 64 characters, not only whitespace, and not the "
                 "name of a branch this document already has.",
                 {.required = true}};
};

// Names are compared and kept byte for byte, never trimmed; only blanks and line ends do not
// count as something to recognise the branch by.
bool usable_branch_name(const std::string& name) {
  if (name.size() > max_branch_name_bytes) return false;
  // An empty name is caught here too, since the search finds nothing and returns npos. " a "
  // passes and keeps its blanks.
  return name.find_first_not_of(" \t\n\r") != std::string::npos;
}

// Both refusals come before the first change, so a refused call leaves the slot as it was.
Outcome make_branch(Context& context) {
  DocumentSlot& slot = context.document_slot();
  const std::string name = argument_fields<DocBranchArguments>().name.read(context.args);
  if (!usable_branch_name(name)) {
    return Outcome::failure(bad_name, {{"name", name}});
  }
  // The open branch is held in slot.branch, apart from the other_branches list that new ones join,
  // so its name is compared separately.
  if (name == slot.branch.name || find_branch(slot, name)) {
    return Outcome::failure(name_taken, {{"name", name}, {"branches", branch_names_text(slot)}});
  }
  // The new branch records the open one as its origin, and its base is the recipe at this moment,
  // rollback marker included.
  Branch branch{name, slot.branch.name, shared_records(recipe_with_rollback_marker(slot)), {}};
  // At the fork the two are equal: operations is the branch's own recipe, base the point it was
  // taken from.
  branch.operations = branch.base;
  // Counted before the move below, which leaves `branch` with unspecified contents.
  const std::size_t operations = branch.operations.size();
  slot.other_branches.push_back(std::move(branch));
  // slot.branch has not been touched, so forkedFrom and the event's `current` both still name the
  // open branch.
  return Outcome::success({{"name", name},
                           {"forkedFrom", slot.branch.name},
                           {"operations", operations},
                           {"documentId", *slot.document_id()}},
                          {branches_changed_event(context)});
}

}  // namespace doc_branch_detail

// Journaled, and without the readOnly mark the queries carry, because the document's set of
// branches grows even though its timeline gains no step.
CommandDef doc_branch() {
  using namespace doc_branch_detail;
  return {
      .name = "doc.branch",
      .summary =
          "Make a named branch of this document's timeline: a complete copy of the recipe as it stands, kept inside "
          "the document and saved in the document file. Does not switch to it - you stay on the branch you are on; "
          "doc.switch_branch opens it. The copy remembers the branch it was taken from and that branch's recipe at "
          "that moment. Names are unique within a document. Not a step in the timeline and not undoable.",
      .schema = object_schema({argument_fields<DocBranchArguments>().name}),
      .handler = make_branch,
      .command_class = CommandClass::journaled,
      .needs_document = true,
      .road = Road::records,
  };
}

}  // namespace kelvo::bus
