/*
 * Renders a refusal into its English sentence while keeping the key, template and arguments it
 * came from.
 */
#include "kernel/kernel_error.hpp"

#include "kelvo/messages.hpp"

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

// Text changed after `set` no longer equals `rendering`, so it travels alone, without a key that
// describes another sentence.
MessageRecord KernelError::to_message() const {
  if (key.empty() || message != rendering) return {message, {}, {}};
  return {message, std::string(key), arguments};
}

}  // namespace kelvo::kernel
