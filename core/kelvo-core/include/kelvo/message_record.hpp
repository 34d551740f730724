#pragma once
// A sentence carried inside another one (a failure's {reason}) as plain data: the sentence, and
// while it is still its template's rendering, the key and the arguments it was rendered from. The
// JSON of it, its message object, is written by `message_record_json` in kelvo/messages.hpp.
#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "kelvo/message_template.hpp"

namespace kelvo {

struct MessageArgument;

struct MessageRecord {
  std::string message;
  std::string key;  // owned: a record outlives the failure it was taken from
  std::vector<MessageArgument> arguments;

  bool operator==(const MessageRecord&) const = default;
};

// One named value a message template fills in; a text may be given as a view or a literal.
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

// In the order given; a name given twice keeps its last value.
using MessageArguments = std::vector<MessageArgument>;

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
