/*
 * Fills named placeholders in message templates and turns the result into JSON. A declared message
 * renders its two texts from one set of arguments, then keeps the ids and arguments beside them,
 * so the JSON carries the finished sentences along with what they were built from.
 */
#include "messages.hpp"

namespace kelvo::shell::messages {

namespace {

bool is_message_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim_placeholder_name(std::string_view name) {
  while (!name.empty() && is_message_blank(name.front())) name.remove_prefix(1);
  while (!name.empty() && is_message_blank(name.back())) name.remove_suffix(1);
  return name;
}

const std::string& argument_text(const MessageArg& argument) {
  if (const auto* nested = std::get_if<NestedMessage>(&argument)) return nested->message;
  return std::get<std::string>(argument);
}

}  // namespace

// Works in one pass from left to right: inserted text is not scanned again, so an argument holding
// "{x}" comes out unchanged. With name = "Ada", "Hi { name }{" gives "Hi Ada{", the unclosed brace
// being copied as it stands.
std::string render(std::string_view text, const MessageArgs& arguments) {
  std::string out;
  out.reserve(text.size());
  while (true) {
    const std::size_t open = text.find('{');
    if (open == std::string_view::npos) {
      out.append(text);
      return out;
    }
    out.append(text.substr(0, open));
    const std::size_t close = text.find('}', open + 1);
    if (close == std::string_view::npos) {
      out.append(text.substr(open));
      return out;
    }
    const std::string_view placeholder = text.substr(open, close - open + 1);
    auto found = arguments.find(std::string(trim_placeholder_name(placeholder.substr(1, placeholder.size() - 2))));
    // A name with no argument stays in the text, braces included, rather than failing the render.
    out.append(found == arguments.end() ? std::string(placeholder) : argument_text(found->second));
    text.remove_prefix(close + 1);
  }
}

HostMessage HostMessage::declared(Template message, Template hint, MessageArgs arguments) {
  HostMessage result;
  result.message = render(message.text, arguments);
  result.hint = render(hint.text, arguments);
  result.message_id = message.id;
  result.hint_id = hint.id;
  // Moved only here, because both renders above still read the arguments.
  result.message_args = std::move(arguments);
  return result;
}

json to_json(const HostMessage& message) {
  json value = json::object();
  value["message"] = message.message;
  value["hint"] = message.hint;
  value["messageId"] = message.message_id;
  value["hintId"] = message.hint_id;
  // Without arguments the member is left out, not written as an empty object.
  if (!message.message_args.empty()) {
    json arguments = json::object();
    for (const auto& [name, argument] : message.message_args) {
      if (const auto* nested = std::get_if<NestedMessage>(&argument)) {
        arguments[name] = json{{"message", nested->message}, {"messageId", nested->message_id}};
      } else {
        arguments[name] = std::get<std::string>(argument);
      }
    }
    value["messageArgs"] = std::move(arguments);
  }
  return value;
}

}  // namespace kelvo::shell::messages
