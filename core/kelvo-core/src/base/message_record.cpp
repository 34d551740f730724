/*
 * Keeps a list of named sentence arguments in order of first insertion, with set replacing the
 * value of a name already held so that lookups meet one entry per name.
 */
#include "kelvo/message_record.hpp"

#include <algorithm>

namespace kelvo {

MessageArguments::MessageArguments(std::initializer_list<MessageArgument> arguments) {
  for (const MessageArgument& argument : arguments) set(argument);
}

MessageArguments& MessageArguments::set(MessageArgument argument) {
  const auto same = std::find_if(arguments_.begin(), arguments_.end(),
                                 [&argument](const MessageArgument& held) { return held.name == argument.name; });
  if (same == arguments_.end()) {
    arguments_.push_back(std::move(argument));
  } else {
    same->value = std::move(argument.value);
  }
  return *this;
}

// Values in `more` win over those held under the same name, and new names go to the end in their
// order there.
MessageArguments& MessageArguments::set_all(const MessageArguments& more) {
  for (const MessageArgument& argument : more) set(argument);
  return *this;
}

// Returns null for an unknown name; otherwise the pointer holds only until the list grows.
const MessageArgument* MessageArguments::find(std::string_view name) const {
  const auto found = std::find_if(arguments_.begin(), arguments_.end(),
                                  [name](const MessageArgument& held) { return held.name == name; });
  return found == arguments_.end() ? nullptr : &*found;
}

bool MessageArguments::operator==(const MessageArguments&) const = default;

}  // namespace kelvo
