// query.branches: the document's branches, sorted by name, with the open one marked.
#include <algorithm>

#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "branch_commands.hpp"
#include "replay/rollback.hpp"

namespace kelvo::bus {
namespace query_branches_detail {

// Gives the open branch and the others one shape, so that they can be sorted together although the
// slot keeps them in separate places. An empty forked_from means the branch has no parent.
struct BranchRow {
  std::string name;
  std::string forked_from;
  std::uint64_t operations = 0;
  bool current = false;
};

Outcome list_branches(Context& context) {
  const DocumentSlot& slot = context.document_slot();
  // The open branch's count is taken from the live slot with its rollback marker included.
  // doc.switch_branch stores a branch it leaves in the same form, so the counts are comparable
  // whichever branch is open.
  std::vector<BranchRow> rows{{slot.branch.name, slot.branch.forkedFrom, recipe_with_rollback_marker(slot).size(), true}};
  for (const Branch& branch : slot.other_branches) {
    rows.push_back({branch.name, branch.forkedFrom, branch.operations.size(), false});
  }
  // Compares with std::string's own ordering, which is by character code and not by locale: Zed
  // sorts before alpha. The open branch gets no special place and is recognised by its current
  // flag.
  std::sort(rows.begin(), rows.end(), [](const BranchRow& a, const BranchRow& b) { return a.name < b.name; });
  json branches = json::array();
  for (const BranchRow& row : rows) {
    branches.push_back({{"name", row.name},
                        {"forkedFrom", row.forked_from.empty() ? json(nullptr) : json(row.forked_from)},
                        {"operations", row.operations},
                        {"current", row.current}});
  }
  return Outcome::success({{"branches", std::move(branches)}, {"current", slot.branch.name}});
}

}  // namespace query_branches_detail

CommandDef query_branches() {
  using namespace query_branches_detail;
  return {
      .name = "query.branches",
      .summary = "List this document's branches, sorted by name: each one's name, the branch it was forked from (null "
                 "for the original line), how many operations its recipe holds, and whether it is the one that is "
                 "open. current names the open branch. A document that has never branched answers one row, main.",
      .schema = object_schema({}),
      .readOnly = true,
      .handler = list_branches,
      .command_class = CommandClass::other,
      .needs_document = true,
      .road = Road::records,
  };
}

}  // namespace kelvo::bus
