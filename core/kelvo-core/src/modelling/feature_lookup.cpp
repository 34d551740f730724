/*
 * Builds the unknown-entity refusal for a feature ID, echoing the sent text beside the caller's
 * hint.
 */
#include "modelling/feature_lookup.hpp"

namespace kelvo::bus {

Outcome refuse_unknown_feature(const std::string& sent, const MessageTemplate& hint) {
  return Outcome::failure(
      make_error_with_entities(ErrorCode::unknown_entity, feature_not_found, hint, {{"id", sent}}, {sent}));
}

}  // namespace kelvo::bus
