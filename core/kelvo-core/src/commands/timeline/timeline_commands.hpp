#pragma once
// The timeline commands: the features listed with who made them, and the edits of a feature's or
// a construction plane's arguments, its suppression, its place and the rollback marker, each of
// which rebuilds the part from its own recipe.
#include <cstdint>
#include <vector>

#include "bus/command/outcome.hpp"
#include "kelvo/json.hpp"

namespace kelvo::doc {
class Document;
struct Feature;
}  // namespace kelvo::doc

namespace kelvo::bus {

class Registry;

// A feature id the timeline does not hold, as the commands that name timeline features refuse it.
inline constexpr Refusal feature_not_in_timeline{ErrorCode::unknown_entity, "intent.feature_document_timeline",
                                                 "No feature {id} is in this document's timeline.",
                                                 "query.features lists every timeline feature this document holds."};

// query.features, feature.edit, construct.edit, feature.suppress and feature.suppressed,
// feature.reorder, feature.set_rollback and feature.move.
void register_timeline_commands(Registry& registry);

// The arguments of the feature.suppressed record that stands in for the feature: its command,
// label and arguments, and what rebuilds it when that differs from its arguments.
json suppressed_record_args(const doc::Feature& feature);

// The numbers of the document's features in timeline order.
std::vector<std::uint64_t> feature_numbers_in_order(const doc::Document& document);

}  // namespace kelvo::bus
