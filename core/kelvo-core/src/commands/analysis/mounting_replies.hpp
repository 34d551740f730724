#pragma once
// What the mounting and recognition reads share: the body they read and how a round feature and
// the flats it meets are written. Numbers are held to 1e-9 mm and directions to 1e-12.
#include <optional>
#include <string>
#include <vector>

#include "analysis/mounting_features.hpp"
#include "bus/command/arguments.hpp"
#include "bus/command/outcome.hpp"
#include "kelvo/json.hpp"
#include "kelvo/message_template.hpp"

namespace kelvo::doc {
class Body;
class Document;
}  // namespace kelvo::doc

namespace kelvo::bus {

// The body named by `id` when it holds faces to read; otherwise nothing, with the unknown-body or
// the wire-body refusal (the latter in the caller's words) in `refusal`.
const doc::Body* find_faced_body(const doc::Document& document, const std::string& id, const MessageTemplate& wire_body,
                                 const MessageTemplate& wire_body_hint, std::optional<Outcome>& refusal);

// The tolerance both reads compare sizes and positions within when it is left out, in millimetres.
constexpr double kDefaultFeatureTolerance = 0.01;

json face_contacts_to_json(const doc::Body& body, const std::vector<analysis::FaceContact>& contacts);
// A hole with its depth, openings and through; a boss with its height and what it stands on.
json round_feature_to_json(const doc::Body& body, const analysis::RoundFeature& feature);

}  // namespace kelvo::bus
