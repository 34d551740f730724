/*
 * Wraps leftover JSON members in a shared, read-only object, with a null pointer standing for
 * "nothing to keep".
 */
#include "kept_members.hpp"

namespace kelvo::print {

std::shared_ptr<const KeptMembers> keep_members(json members) {
  if (!members.is_object() || members.empty()) return nullptr;
  return std::make_shared<const KeptMembers>(KeptMembers{std::move(members)});
}

json kept_json(const std::shared_ptr<const KeptMembers>& kept) { return kept ? kept->members : json::object(); }

}  // namespace kelvo::print
