/*
 * Keeps a role and its owner for each thread separately. A CommandThreadScope replaces both and
 * restores the earlier pair when destroyed, so scopes can nest but must end in reverse order, on
 * the thread that made them.
 */
#include "bus/command/command_thread.hpp"

namespace kelvo::bus {

namespace command_thread_detail {

thread_local CommandThreadRole role = CommandThreadRole::none;
thread_local const void* owner = nullptr;

}  // namespace command_thread_detail

CommandThreadScope::CommandThreadScope(CommandThreadRole role, const void* owner)
    : outer_role_(command_thread_detail::role), outer_owner_(command_thread_detail::owner) {
  command_thread_detail::role = role;
  command_thread_detail::owner = owner;
}

CommandThreadScope::~CommandThreadScope() {
  command_thread_detail::role = outer_role_;
  command_thread_detail::owner = outer_owner_;
}

CommandThreadRole command_thread_role(const void* owner) {
  using namespace command_thread_detail;
  // A null owner matches whichever owner is set.
  if (owner && owner != command_thread_detail::owner) return CommandThreadRole::none;
  return role;
}

}  // namespace kelvo::bus
