#pragma once
// The members of a settings file, or of one of its entries, that this build does not know: kept
// as read, in the file's own JSON, so that a save by this build writes them back unchanged.
#include <memory>

#include "kelvo/json.hpp"

namespace kelvo::print {

struct KeptMembers {
  json members = json::object();
};

// None when there are no members to keep.
std::shared_ptr<const KeptMembers> keep_members(json members);
// The members kept, or an empty object.
json kept_json(const std::shared_ptr<const KeptMembers>& kept);

}  // namespace kelvo::print
