#pragma once
// The named values a sentence is rendered with, as plain data: what a domain library hands up
// with a refusal or a warning, so that its headers need not see the JSON library. The command
// layer writes them as the reply's messageArgs (`message_args_json` in kelvo/messages.hpp), where
// members come out in name order whatever order they were set in.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "kelvo/message_record.hpp"

namespace kelvo {

struct MessageEntry;

// A sentence carried as another's value, written as the message object {message, messageId,
// messageArgs}: its text, and while that is still its template's rendering, the template's id and
// the arguments it was rendered with (a kernel's failure inside a refusal, the words for a surface).
struct MessagePhrase {
  std::string message;
  std::string message_id;  // empty: the text alone
  std::vector<MessageEntry> args;

  bool operator==(const MessagePhrase&) const;
};

// One value. A whole number is written as a JSON integer and a double as a JSON float, so a value
// keeps the spelling it had when it was put straight into JSON: `message_number` picks the one
// `json_number` would.
using MessageValue = std::variant<bool, std::int64_t, std::uint64_t, double, std::string, std::vector<std::string>,
                                  std::vector<double>, MessagePhrase>;

// A named value; a text may be given as a view or a literal.
struct MessageEntry {
  std::string name;
  MessageValue value;

  MessageEntry(std::string entry_name, MessageValue entry_value)
      : name(std::move(entry_name)), value(std::move(entry_value)) {}
  MessageEntry(std::string entry_name, std::string text) : name(std::move(entry_name)), value(std::move(text)) {}
  MessageEntry(std::string entry_name, std::string_view text) : name(std::move(entry_name)), value(std::string(text)) {}
  MessageEntry(std::string entry_name, const char* text) : name(std::move(entry_name)), value(std::string(text)) {}

  bool operator==(const MessageEntry&) const = default;
};

// A whole number below 10^15 as an integer, anything else as a double: json_number's choice.
MessageValue message_number(double value);

class MessageArgs {
public:
  using Entry = MessageEntry;

  MessageArgs() = default;
  MessageArgs(std::initializer_list<Entry> entries);

  // Sets a member, over one of the same name.
  MessageArgs& set(std::string name, MessageValue value);
  const MessageValue* find(std::string_view name) const;
  const std::vector<Entry>& entries() const { return entries_; }
  bool empty() const { return entries_.empty(); }

  bool operator==(const MessageArgs&) const = default;

private:
  std::vector<Entry> entries_;
};

// A sentence carried as a plain record (a kernel's failure) as the phrase another sentence holds;
// both write the same message object.
MessagePhrase phrase_from_record(const MessageRecord& record);

}  // namespace kelvo
