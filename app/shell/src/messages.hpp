#pragma once
// Failures that the page shows in the window's own language. Each carries its English sentence and
// hint, rendered here, together with the ids the page looks its translation up by and the values
// that were filled in, so that a page without an entry still has the English text.
#include <map>
#include <string>
#include <string_view>
#include <variant>

#include "json.hpp"

namespace kelvo::shell::messages {

// An English template and the stable id it is known by. Both live as long as the program.
struct Template {
  std::string_view id;
  std::string_view text;
};

// A declared sentence used as an argument of another: its rendered text and its id.
struct NestedMessage {
  std::string message;
  std::string_view message_id;
};

// Plain text, or a nested declared sentence.
using MessageArg = std::variant<std::string, NestedMessage>;
// Ordered by the bytes of the names, as the page receives them.
using MessageArgs = std::map<std::string, MessageArg>;

// Fills "{name}" placeholders (white space around the name ignored) from the map. A placeholder
// whose name is not in the map, and a "{" with no "}" after it, stay exactly as written; an
// argument's own text is inserted as it is and never rendered again. Never fails.
std::string render(std::string_view text, const MessageArgs& arguments);

struct HostMessage {
  std::string message;
  std::string hint;
  std::string_view message_id;
  std::string_view hint_id;
  MessageArgs message_args;

  // Renders both templates with the same arguments and keeps them.
  static HostMessage declared(Template message, Template hint, MessageArgs arguments = {});
};

// {message, hint, messageId, hintId, messageArgs}, the last only when there are arguments.
json to_json(const HostMessage& message);

}  // namespace kelvo::shell::messages
