#pragma once
// The named values a sentence is rendered with, and a sentence carried inside another one (a
// failure's {reason}), as plain data: what a lower library hands up with a refusal or a warning, so
// that its headers need not see the JSON library. Their JSON, the reply's messageArgs and the
// message object, is written by kelvo/messages.hpp alone.
#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "kelvo/message_template.hpp"

namespace kelvo {

struct MessageArgument;

// A name set twice keeps its last value, in the place it was first set; the JSON object lists the
// members in name order whatever order they were set in.
class MessageArguments {
public:
  using const_iterator = std::vector<MessageArgument>::const_iterator;

  MessageArguments() = default;
  MessageArguments(std::initializer_list<MessageArgument> arguments);

  // Sets a member, over one of the same name.
  MessageArguments& set(MessageArgument argument);
  template <typename Value>
  MessageArguments& set(std::string name, Value&& value);
  // Each of `more`, over those of the same name.
  MessageArguments& set_all(const MessageArguments& more);
  const MessageArgument* find(std::string_view name) const;

  const_iterator begin() const { return arguments_.begin(); }
  const_iterator end() const { return arguments_.end(); }
  std::size_t size() const { return arguments_.size(); }
  bool empty() const { return arguments_.empty(); }

  bool operator==(const MessageArguments&) const;

private:
  std::vector<MessageArgument> arguments_;
};

struct MessageRecord {
  std::string message;
  std::string key;  // owned: a record outlives the failure it was taken from; empty: the text alone
  MessageArguments arguments;

  bool operator==(const MessageRecord&) const = default;
};

// One named value a message template fills in; a text may be given as a view or a literal. A whole
// number is written as a JSON integer and a double as a JSON float, so a value keeps the spelling it
// had when it was put straight into JSON: `message_number` picks the one `json_number` would.
struct MessageArgument {
  // A flag is written as a JSON boolean, so it needs its own alternative rather than a number's.
  using Value = std::variant<std::string, std::uint64_t, std::int64_t, double, bool, MessageRecord,
                             std::vector<std::string>, std::vector<double>>;

  std::string name;
  Value value;

  MessageArgument(std::string argument_name, Value argument_value)
      : name(std::move(argument_name)), value(std::move(argument_value)) {}
  MessageArgument(std::string argument_name, std::string text)
      : name(std::move(argument_name)), value(std::move(text)) {}
  MessageArgument(std::string argument_name, std::string_view text)
      : name(std::move(argument_name)), value(std::string(text)) {}
  MessageArgument(std::string argument_name, const char* text)
      : name(std::move(argument_name)), value(std::string(text)) {}
  // Any whole number, widened as its JSON value is: unsigned to unsigned, signed to signed.
  template <std::integral Number>
    requires(!std::same_as<Number, bool>)
  MessageArgument(std::string argument_name, Number number) : name(std::move(argument_name)) {
    if constexpr (std::is_unsigned_v<Number>) {
      value = static_cast<std::uint64_t>(number);
    } else {
      value = static_cast<std::int64_t>(number);
    }
  }

  // Anything else, a JSON value above all, would otherwise slip in through its conversion to text
  // and throw when it is no text.
  template <typename Other>
    requires(!std::is_arithmetic_v<std::remove_cvref_t<Other>> && !std::same_as<std::remove_cvref_t<Other>, Value> &&
             !std::same_as<std::remove_cvref_t<Other>, std::string> &&
             !std::same_as<std::remove_cvref_t<Other>, std::string_view> &&
             !std::same_as<std::remove_cvref_t<Other>, MessageRecord> &&
             !std::same_as<std::remove_cvref_t<Other>, std::vector<std::string>> &&
             !std::same_as<std::remove_cvref_t<Other>, std::vector<double>> &&
             !std::same_as<std::decay_t<Other>, const char*> && !std::same_as<std::decay_t<Other>, char*>)
  MessageArgument(std::string argument_name, Other&& other) = delete;

  bool operator==(const MessageArgument&) const = default;
};

template <typename Value>
MessageArguments& MessageArguments::set(std::string name, Value&& value) {
  return set(MessageArgument(std::move(name), std::forward<Value>(value)));
}

// A whole number below 10^15 as an integer, anything else as a double: json_number's choice.
MessageArgument::Value message_number(double value);

// What a check that refuses says: the sentence and its hint rendered with `message_args`, and the
// ids and templates they came from. It carries no refusal code: its caller chooses one.
struct IdentifiedSentences {
  std::string message;
  std::string hint;
  std::string_view message_id;
  std::string_view message_template;
  std::string hint_id;  // kept, as it may be derived from the message's
  std::string_view hint_template;
  MessageArguments message_args;
};
IdentifiedSentences identify_sentences(const MessageTemplate& message, const MessageTemplate& hint,
                                       MessageArguments args);

}  // namespace kelvo
