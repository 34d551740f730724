#include "kernel/kernel_error.hpp"

namespace kelvo::kernel {

void KernelError::set(std::string_view message_key, std::string_view english_template,
                      json message_arguments) {
  key = message_key;
  message_template = english_template;
  arguments = std::move(message_arguments);
  // Lowered so that another sentence can carry this one in mid-sentence.
  message = lower_first_letter(render_message(message_template, arguments));
  rendering = message;
}

json KernelError::to_message() const {
  const bool still_rendered = !key.empty() && message == rendering;
  return message_payload(message, still_rendered ? key : std::string_view{}, arguments);
}

}  // namespace kelvo::kernel
