/*
 * Turns the reason a settings write did not go through into a failed Outcome that always carries
 * the same hint.
 */
#include "bus/settings/settings_refusals.hpp"

#include "kelvo/messages.hpp"

namespace kelvo::bus {

namespace settings_refusals_detail {

constexpr MessageTemplate not_saved_hint{"settings_file.not_saved.hint",
                                         "Nothing was changed. Check that the folder is writable, then try again."};

}  // namespace settings_refusals_detail

using namespace settings_refusals_detail;

Outcome refuse_not_saved(const Reason& reason) {
  Error error;
  error.code = ErrorCode::file_locked;
  error.message = reason.text;
  error.hint = std::string(not_saved_hint.text);
  error.hintMark = TemplateMark{std::string(not_saved_hint.id), error.hint};
  // The mark names the key and arguments behind the message, so it is attached only while the text
  // still equals its rendered form and has a key.
  if (reason.text == reason.rendered && !reason.key.empty()) {
    error.messageMark = TemplateMark{reason.key, reason.text};
    error.messageArgs = message_arguments_json(reason.args);
  }
  return Outcome::failure(std::move(error));
}

}  // namespace kelvo::bus
