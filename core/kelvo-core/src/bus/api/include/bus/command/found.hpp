#pragma once
// What looking up a record an argument names comes to, apart from how it was looked up, so that a
// frame that finds records its own way answers in the same shape as an id field.
#include <optional>
#include <string>

#include "bus/command/outcome.hpp"

namespace kelvo::bus {

// Exactly one of the first two is set; `text` is the id as sent when a field or a list's entry was
// resolved, so that a refusal or a reply that names it reads it once.
template <typename Record>
struct Found {
  const Record* record = nullptr;
  std::optional<Outcome> refusal;
  std::string text;
};

}  // namespace kelvo::bus
