/*
 * Writes the outcome sentence of a reply with its id and arguments, either from a sentence already
 * composed or by rendering a template.
 */
#include "result_json.hpp"

namespace kelvo::print {

void detail_payload(json& reply, const IdentifiedSentences& sentence) {
  reply["detail"] = sentence.message;
  if (!sentence.message_id.empty() && render_message(sentence.message_template, sentence.message_args) == sentence.message) {
    reply["detailId"] = std::string(sentence.message_id);
  }
  if (sentence.message_args.is_object() && !sentence.message_args.empty()) reply["detailArgs"] = sentence.message_args;
}

void add_detail(json& reply, const MessageTemplate& message, json args) {
  reply["detail"] = render_message(message.text, args);
  reply["detailId"] = std::string(message.id);
  // Moved only here, after render_message has read the arguments.
  if (args.is_object() && !args.empty()) reply["detailArgs"] = std::move(args);
}

}  // namespace kelvo::print
