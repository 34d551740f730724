#pragma once
// Whether a JSON value may be stored under a preference key, and exactly what is stored. A client's
// change and a value read back from the preferences file pass the same check, so the store only
// ever holds values the registry accepts, in their normal form.
#include <string>
#include <string_view>

#include "kelvo/error_code.hpp"
#include "kelvo/json.hpp"
#include "kelvo/messages.hpp"

namespace kelvo::bus {

struct Refusal;

// On failure the sentences say why, and `code` is the refusal's.
struct MessageWithHint : IdentifiedSentences {
  bool ok = false;
  json value;  // on success the value to store; null on failure
  ErrorCode code = ErrorCode::invalid_argument;
};

MessageWithHint make_check_refusal(const Refusal& refusal, json args);
MessageWithHint make_check_refusal(const MessageTemplate& message, const MessageTemplate& hint, json args);

// Never throws, whatever the key and value. Null restores the key's shipped default.
MessageWithHint check_preference(std::string_view key, const json& value);

// The structured texts, once the generic text checks have passed: the empty text, or a compact JSON
// object rebuilt with only the accepted members in a fixed order, whatever the given spacing,
// member order or extra members.
MessageWithHint check_fit_calibration(std::string_view text);  // design.fitCalibration
MessageWithHint check_print_profile(std::string_view text);    // print.profile
MessageWithHint check_shop_rates(std::string_view text);       // shop.rates

}  // namespace kelvo::bus
