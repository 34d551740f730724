#pragma once
// The three arguments by which a command puts something flat in the model (`plane`, `face`,
// `constructionPlane`, exactly one of them), their reading into a support, and the writing of a
// support into a result.
#include <string>

#include "bus/command/arguments.hpp"
#include "bus/command/outcome.hpp"
#include "document/document.hpp"
#include "kelvo/json.hpp"
#include "sketch/support.hpp"

namespace kelvo::bus {

// The three arguments as fields; none is required, since the rule of exactly one is
// resolve_support's. `phrase` is what the support is for ("sketch on").
struct SupportFields {
  explicit SupportFields(const std::string& phrase);

  TextField plane;
  TextField face;
  TextField construction_plane;
};
// The schema of an object of just those three.
json support_object_schema(const std::string& phrase);

// `subject` is the caller's noun phrase ("A sketch"); `not_flat_hint` its advice for a curved face.
// A refusal leaves `support` untouched.
bool resolve_support(const doc::Document& document, const json& args, const std::string& subject,
                     const MessageTemplate& not_flat_hint, sketch::Support& support, Outcome& refusal);

// Adds one of `plane`, `face` or `constructionPlane`, after the support's kind, and `frame`.
void support_to_json(json& out, const sketch::Support& support);
// Adds `supportIssue` for a face support: null while the face still resolves, else what became of it.
void add_support_issue(json& out, const doc::Document& document, const sketch::Support& support);

}  // namespace kelvo::bus
