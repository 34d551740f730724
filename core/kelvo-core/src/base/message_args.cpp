#include "kelvo/message_args.hpp"

#include <cmath>
#include <utility>

#include "kelvo/json.hpp"
#include "kelvo/messages.hpp"

namespace kelvo {

MessageValue message_number(double value) {
  const json number = json_number(value);
  if (number.is_number_integer()) return number.get<std::int64_t>();
  return value;
}

MessageArgs::MessageArgs(std::initializer_list<Entry> entries) {
  for (const Entry& entry : entries) set(entry.name, entry.value);
}

MessageArgs& MessageArgs::set(std::string name, MessageValue value) {
  for (Entry& entry : entries_) {
    if (entry.name == name) {
      entry.value = std::move(value);
      return *this;
    }
  }
  entries_.push_back({std::move(name), std::move(value)});
  return *this;
}

const MessageValue* MessageArgs::find(std::string_view name) const {
  for (const Entry& entry : entries_) {
    if (entry.name == name) return &entry.value;
  }
  return nullptr;
}

json message_args_json(const MessageArgs& args) {
  json out = json::object();
  for (const MessageArgs::Entry& entry : args.entries()) {
    out[entry.name] = std::visit([](const auto& value) { return json(value); }, entry.value);
  }
  return out;
}

}  // namespace kelvo
