#pragma once
// The `targets` argument of the features that change bodies they meet: the bodies a feature may
// change and measures its stops against, read once for every such command so that each refuses a
// bad list in the same words.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bus/outcome.hpp"
#include "kelvo/json.hpp"

namespace kelvo::doc {
class Document;
struct Body;
}  // namespace kelvo::doc

namespace kelvo::bus {

// A further refusal of one named body, asked after the checks every list makes.
using TargetCheck = std::function<std::optional<Outcome>(const doc::Body& body, const std::string& text)>;

// Each entry in order must be a body id the document holds, named once (however spelled), and pass
// `check` when one is given; without `targets`, every body in document order, hidden ones too.
std::optional<Outcome> resolve_target_bodies(const doc::Document& document, const json& args,
                                             std::vector<const doc::Body*>& targets, const TargetCheck& check = {});

}  // namespace kelvo::bus
