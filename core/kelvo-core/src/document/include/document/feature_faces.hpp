#pragma once
// Which timeline feature already says something about a face: a thread on a wall, a fit on a
// round. Faces are matched by the id text the feature recorded, byte for byte.
#include <string_view>

#include "document/timeline.hpp"

namespace kelvo::doc {

class Document;

// The first feature in timeline order made by exactly `command`, not suppressed, whose `faces`
// argument is an array holding `face` as one of its texts; null when there is none.
const Feature* feature_naming_face(const Document& document, std::string_view command, std::string_view face);

// The fit ("feature.fit") that sizes this round, as the design checks and the fits themselves read it.
const Feature* fit_feature_of_face(const Document& document, std::string_view face);

}  // namespace kelvo::doc
