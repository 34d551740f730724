/*
 * Builds the event announcing changed branches; the document id is dereferenced untested, so it
 * must exist.
 */
#include "branch_commands.hpp"

#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"

namespace kelvo::bus {

Event branches_changed_event(const Context& context) {
  const DocumentSlot& slot = context.document_slot();
  return Event{"document.branches_changed", {{"documentId", *slot.document_id()}, {"current", slot.branch.name}}};
}

}  // namespace kelvo::bus
