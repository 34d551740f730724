#pragma once
// Named branches of a document's timeline: each other branch is a whole recipe kept inside the
// document, and opening one replays it in place of the open one. None of this is a step of the
// timeline: it changes which recipes the document holds, not the part.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bus/command/document_slot.hpp"
#include "bus/command/outcome.hpp"
#include "document_frame/branch_names.hpp"

namespace kelvo::bus {

class Registry;
struct Context;

// doc.branch, doc.switch_branch, doc.delete_branch and query.branches.
void register_branch_commands(Registry& registry);

Event branches_changed_event(const Context& context);

}  // namespace kelvo::bus
