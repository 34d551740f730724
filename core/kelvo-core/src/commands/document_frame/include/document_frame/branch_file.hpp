#pragma once
// The branches in a document file: the open branch's header under "currentBranch" and every other
// branch, recipe and all, under "otherBranches". Written only when the document has branched.
#include <optional>
#include <vector>

#include "base/journal.hpp"
#include "kelvo/json.hpp"

namespace kelvo::bus {

struct CurrentBranch;
struct SlotState;

// Anything but the single, never-forked branch "main".
bool has_branch_data(const SlotState& slot);
// {"currentBranch", "otherBranches"}, the others sorted by name.
json write_branches(const SlotState& slot);
// Replaces the slot's branches with what the two values hold; what cannot be read is skipped (a
// value missing from the file comes as null).
void read_branches(SlotState& slot, const json& current, const json& others);

json write_branch_header(const CurrentBranch& header);
std::optional<CurrentBranch> read_branch_header(const json& value);
json write_operation_list(const std::vector<journal::Record>& records);
// Entries that are not operations are skipped; the rest are numbered from 1 without a gap.
std::vector<journal::Record> read_operation_list(const json& value);

}  // namespace kelvo::bus
