#pragma once
// A sentence carried inside another one (a failure's {reason}) as plain data: the sentence, and
// while it is still its template's rendering, the key and the arguments it was rendered from. The
// JSON of it, its message object, is written by `message_record_json` in kelvo/messages.hpp.
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kelvo {

struct MessageArgument;

struct MessageRecord {
  std::string message;
  std::string_view key;
  std::vector<MessageArgument> arguments;

  bool operator==(const MessageRecord&) const = default;
};

// One named value a message template fills in.
struct MessageArgument {
  std::string name;
  std::variant<std::string, std::uint64_t, std::int64_t, double, MessageRecord> value;

  bool operator==(const MessageArgument&) const = default;
};

// In the order given; a name given twice keeps its last value.
using MessageArguments = std::vector<MessageArgument>;

}  // namespace kelvo
