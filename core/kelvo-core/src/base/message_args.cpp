/*
 * Holds the named arguments of a sentence and converts them to JSON and back. A value may itself
 * be a phrase with arguments, so the conversions call each other in both directions until they
 * reach plain values. Records from the other argument type are turned into phrases by the same
 * kind of descent.
 */
#include "kelvo/message_args.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "kelvo/json.hpp"
#include "kelvo/messages.hpp"

namespace kelvo {

// A whole number below 1e15 in size is held as an integer, so 3.0 becomes 3 while 2.5 stays a
// double.
MessageValue message_number(double value) {
  const json number = json_number(value);
  if (number.is_number_integer()) return number.get<std::int64_t>();
  return value;
}

bool MessagePhrase::operator==(const MessagePhrase&) const = default;

MessageArgs::MessageArgs(std::initializer_list<Entry> entries) {
  for (const Entry& entry : entries) set(entry.name, entry.value);
}

// Keeps names unique: a repeated name replaces the value but keeps its first position. Setting a,
// b and then a again leaves a with the newer value, followed by b.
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

// The pointer leads into entries_, so a later set that adds an entry can invalidate it.
const MessageValue* MessageArgs::find(std::string_view name) const {
  for (const Entry& entry : entries_) {
    if (entry.name == name) return &entry.value;
  }
  return nullptr;
}

namespace {

json entries_json(const std::vector<MessageEntry>& entries);

json value_json(const MessageValue& value) {
  return std::visit(
      [](const auto& held) -> json {
        if constexpr (std::is_same_v<std::decay_t<decltype(held)>, MessagePhrase>) {
          return message_payload(held.message, held.message_id, entries_json(held.args));
        } else {
          return json(held);
        }
      },
      value);
}

json entries_json(const std::vector<MessageEntry>& entries) {
  json out = json::object();
  for (const MessageEntry& entry : entries) out[entry.name] = value_json(entry.value);
  return out;
}

MessageValue value_from_json(const json& value) {
  if (value.is_boolean()) return value.get<bool>();
  // Tested before the signed case, because is_number_integer is also true for unsigned numbers and
  // would take values too large for int64.
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_number_float()) return value.get<double>();
  if (value.is_string()) return value.get<std::string>();
  if (value.is_object()) return phrase_from_payload(value);
  if (value.is_array()) {
    // all_of is true for an empty array, so that comes back as an empty list of strings. An array
    // of integers such as [1, 2] passes neither test and ends in the throw, as do null and mixed
    // arrays.
    if (std::all_of(value.begin(), value.end(), [](const json& item) { return item.is_string(); })) {
      return value.get<std::vector<std::string>>();
    }
    if (std::all_of(value.begin(), value.end(), [](const json& item) { return item.is_number_float(); })) {
      return value.get<std::vector<double>>();
    }
  }
  throw std::invalid_argument("a sentence argument holds a value no message value stands for");
}

}  // namespace

// Copies the arguments in order and descends into each nested record, so the phrase owns its whole
// tree.
MessagePhrase phrase_from_record(const MessageRecord& record) {
  MessagePhrase phrase{record.message, std::string(record.key), {}};
  for (const MessageArgument& argument : record.arguments) {
    std::visit(
        [&](const auto& value) {
          if constexpr (std::is_same_v<std::decay_t<decltype(value)>, MessageRecord>) {
            phrase.args.emplace_back(argument.name, MessageValue(phrase_from_record(value)));
          } else {
            phrase.args.emplace_back(argument.name, MessageValue(value));
          }
        },
        argument.value);
  }
  return phrase;
}

json message_args_json(const MessageArgs& args) { return entries_json(args.entries()); }

// Anything but an object gives an empty set, while an unsupported value inside an object throws
// from value_from_json.
MessageArgs message_args_from_json(const json& args) {
  MessageArgs out;
  if (!args.is_object()) return out;
  for (const auto& [name, value] : args.items()) out.set(name, value_from_json(value));
  return out;
}

MessagePhrase phrase_from_payload(const json& payload) {
  MessagePhrase phrase;
  if (!payload.is_object()) return phrase;
  // The default covers a missing key only; a key that is present with a value of another type
  // makes the JSON library throw.
  phrase.message = payload.value("message", std::string());
  phrase.message_id = payload.value("messageId", std::string());
  if (const auto args = payload.find("messageArgs"); args != payload.end()) {
    phrase.args = message_args_from_json(*args).entries();
  }
  return phrase;
}

}  // namespace kelvo
