#include "kernel/kernel_error.hpp"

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

json message_arguments_json(const MessageArguments& arguments) {
  json object = json::object();
  for (const MessageArgument& argument : arguments) {
    std::visit([&](const auto& value) { object[argument.name] = value; }, argument.value);
  }
  return object;
}

json kernel_error_message(const KernelError& error) {
  const bool still_rendered = !error.key.empty() && error.message == error.rendering;
  return message_payload(error.message, still_rendered ? error.key : std::string_view{},
                         message_arguments_json(error.arguments));
}

}  // namespace kelvo::kernel
