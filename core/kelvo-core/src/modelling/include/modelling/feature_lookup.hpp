#pragma once
// The one refusal every timeline command gives for an ft: id this document does not hold.
#include <string>

#include "bus/command/outcome.hpp"
#include "kelvo/message_template.hpp"

namespace kelvo::bus {

inline constexpr MessageTemplate feature_not_found{"feature_lookup.not_found",
                                                   "There is no feature {id} in this document."};
inline constexpr MessageTemplate feature_not_found_hint{"feature_lookup.not_found.hint",
                                                        "Call query.features for the ft: ids this document holds."};

// UNKNOWN_ENTITY naming the text as sent, under the given hint.
Outcome refuse_unknown_feature(const std::string& sent, const MessageTemplate& hint = feature_not_found_hint);

}  // namespace kelvo::bus
