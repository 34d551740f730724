/*
 * Keeps a refusal as a message key with its arguments beside the English sentence rendered from
 * them, and turns both into JSON. An argument may itself be a message, so message_arguments_json
 * and nested_message_json call each other down to the innermost one.
 */
#include "kernel/kernel_error.hpp"

#include <type_traits>

#include "kelvo/messages.hpp"
#include "kernel/kernel_error_json.hpp"

namespace kelvo::kernel {

void KernelError::set(std::string_view message_key, std::string_view english_template,
                      MessageArguments message_arguments) {
  key = message_key;
  message_template = english_template;
  arguments = std::move(message_arguments);
  // Lowered so that another sentence can carry this one in mid-sentence.
  message = lower_first_letter(render_message(message_template, message_arguments_json(arguments)));
  rendering = message;
}

NestedMessage KernelError::nested() const {
  // A `message` changed since set no longer equals `rendering`, and its key is then withheld,
  // because key and arguments would render a different sentence from the one the message now
  // holds.
  const bool still_rendered = !key.empty() && message == rendering;
  return NestedMessage(message, still_rendered ? key : std::string_view{}, arguments);
}

namespace {

json nested_message_json(const NestedMessage& nested) {
  return message_payload(nested.message, nested.message_id, message_arguments_json(nested.arguments));
}

}  // namespace

json message_arguments_json(const MessageArguments& arguments) {
  json object = json::object();
  for (const MessageArgument& argument : arguments) {
    std::visit(
        [&](const auto& value) {
          if constexpr (std::is_same_v<std::decay_t<decltype(value)>, NestedMessage>) {
            object[argument.name] = nested_message_json(value);
          } else {
            object[argument.name] = value;
          }
        },
        argument.value);
  }
  return object;
}

json kernel_error_message(const KernelError& error) { return nested_message_json(error.nested()); }

}  // namespace kelvo::kernel
