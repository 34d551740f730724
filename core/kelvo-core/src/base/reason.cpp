/*
 * Renders a message and remembers the result, so that a later edit of the text can be told from
 * it.
 */
#include "kelvo/reason.hpp"

#include "kelvo/messages.hpp"

namespace kelvo {

void Reason::set(std::string_view message_id, std::string_view message_template, MessageArguments arguments) {
  set_verbatim(message_id, message_template, std::move(arguments));
  text = lower_first_letter(std::move(text));
  // Taken again after the lowering, or to_message() would see a difference and drop the id and
  // arguments.
  rendered = text;
}

void Reason::set_verbatim(std::string_view message_id, std::string_view message_template,
                          MessageArguments arguments) {
  key = std::string(message_id);
  template_text = std::string(message_template);
  args = std::move(arguments);
  text = render_message(template_text, message_arguments_json(args));
  rendered = text;
}

MessageRecord Reason::to_message() const {
  // Edited text may no longer fit its id and arguments, so it goes out alone.
  if (key.empty() || text != rendered) return {text, {}, {}};
  return {text, key, args};
}

}  // namespace kelvo
