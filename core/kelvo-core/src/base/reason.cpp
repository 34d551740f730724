#include "kelvo/reason.hpp"

#include "kelvo/messages.hpp"

namespace kelvo {

void Reason::set(std::string_view message_id, std::string_view message_template, json arguments) {
  key = std::string(message_id);
  template_text = std::string(message_template);
  args = std::move(arguments);
  text = lower_first_letter(render_message(template_text, args));
  rendered = text;
}

void Reason::set_verbatim(std::string_view message_id, std::string_view message_template, json arguments) {
  key = std::string(message_id);
  template_text = std::string(message_template);
  args = std::move(arguments);
  text = render_message(template_text, args);
  rendered = text;
}

json Reason::to_message() const {
  bool identified = !key.empty() && text == rendered;
  return message_payload(text, identified ? std::string_view(key) : std::string_view(), args);
}

}  // namespace kelvo
