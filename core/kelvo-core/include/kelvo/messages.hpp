#pragma once
// Sentences the core shows: message templates with named arguments, select and plural forms,
// and the one wording for numbers and client values inside them.
#include <string>
#include <string_view>
#include <vector>

#include "kelvo/json.hpp"
#include "kelvo/message_record.hpp"
#include "kelvo/message_template.hpp"

namespace kelvo {

// Renders an ICU-style template against an argument object. Never fails: a template that does
// not parse comes back unchanged; an argument it cannot use shows as its own placeholder.
std::string render_message(std::string_view message_template, const json& args);
// The same, and the names of the placeholders (in the branches the arguments choose) that the
// arguments left as they stand; quoted braces are text and never among them.
std::string render_checked(std::string_view message_template, const json& args, std::vector<std::string>& unfilled);
// How many placeholders every rendering in this process has left as they stand: a sentence that
// reached someone with a "{name}" in it, which a check over many calls wants to stay at zero.
std::uint64_t unfilled_placeholders_rendered();

// The same sentences from arguments the caller worded as JSON (see message_arguments_from_json).
IdentifiedSentences identify_sentences(const MessageTemplate& message, const MessageTemplate& hint, const json& args);

// Writes a sentence into a result as `detail`, with `detailId` only while the id's template
// rendered with the arguments gives exactly that sentence, and `detailArgs` only when there are any.
void detail_payload(json& result, const IdentifiedSentences& sentence);

// The message object of a sentence carried as data: "message", and "messageId" with
// "messageArgs" while there is an id (arguments only when the object has members).
json message_payload(std::string_view text, std::string_view message_id, const json& args);

// Lowers the first letter of a sentence that will sit inside another one, unless the second letter
// is a capital too (an abbreviation keeps its capitals).
std::string lower_first_letter(std::string text);

// The shortest text that reads back to exactly the same number.
std::string format_number(double value);
// A JSON integer whenever the number is whole (below 10^15), else a JSON float.
json json_number(double value);
// The arguments of a sentence carried as plain data, as the JSON object its renderer reads.
json message_arguments_json(const MessageArguments& arguments);
// A sentence carried as data, as its message object (message_payload's); a sentence inside it
// as the same kind of object.
json message_record_json(const MessageRecord& record);
// The other way, for arguments worded as JSON before a lower library carries them: every value an
// argument stands for, a message object as a record; any other value (null, a list of numbers that
// are not all floats) is a broken invariant and throws std::invalid_argument.
MessageArguments message_arguments_from_json(const json& arguments);
// A message object ({message, messageId, messageArgs}) as a record; anything else as an empty one.
MessageRecord message_record_from_json(const json& payload);
// So that a reply names a carried sentence as it names any other value: {"reason", failure.to_message()}.
inline void to_json(json& out, const MessageRecord& record) { out = message_record_json(record); }
// A short identified phrase for a client value ("the string "abc"", "an array", "7").
json describe_json_value(const json& value);
std::string join_options(const std::vector<std::string>& options);
// The stream-style number writer of the fit lookup (six significant digits).
std::string plain_number_text(double value);

}  // namespace kelvo
