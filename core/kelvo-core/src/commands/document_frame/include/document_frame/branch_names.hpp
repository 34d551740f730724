#pragma once
// A document's branches by name: finding one, listing them, and the refusal of a name none has.
#include <string>
#include <string_view>

#include "bus/command/document_slot.hpp"
#include "bus/command/outcome.hpp"

namespace kelvo::bus {

// The other branch of exactly that name; null when there is none.
const Branch* find_branch(const SlotState& slot, std::string_view name);
// Every branch's name, the open one's too, in byte order, joined by ", ".
std::string branch_names_text(const SlotState& slot);
Outcome refuse_no_such_branch(const SlotState& slot, const std::string& name);

}  // namespace kelvo::bus
