#pragma once
// Why a lower-level operation failed, carried up to the handler that turns it into a refusal or a
// message object. It keeps its message id only while its text is still the rendered template.
#include <string>
#include <string_view>

#include "kelvo/message_record.hpp"

namespace kelvo {

struct Reason {
  std::string text;           // the sentence, its first letter lowered to sit inside another one
  std::string key;            // message id of the template
  std::string template_text;  // the English template
  MessageArguments args;
  std::string rendered;       // `text` as it was set

  // Renders the template with the arguments. The first letter is lowered unless the second is a
  // capital too, so an abbreviation keeps its capitals.
  void set(std::string_view message_id, std::string_view message_template, MessageArguments arguments = {});
  // The same, with the text kept exactly as rendered: for a sentence that stands first in the
  // message that quotes it.
  void set_verbatim(std::string_view message_id, std::string_view message_template, MessageArguments arguments = {});
  // The sentence as data another sentence can carry; the id and arguments only while `text` is
  // unchanged. The command layer writes it as the message object (kelvo/messages.hpp).
  MessageRecord to_message() const;
  bool empty() const { return text.empty(); }
};

}  // namespace kelvo
