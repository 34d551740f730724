#pragma once
// What feature.thread and feature.fit share: the walk over the faces they name, all of one body,
// each resolved through the body's stable numbering, none twice, and the command's own check of
// each face after that; and the record that makes a timeline feature without geometry.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bus/command/arguments.hpp"
#include "bus/command/id_field.hpp"
#include "bus/command/outcome.hpp"
#include "kelvo/json.hpp"
#include "kelvo/message_template.hpp"

namespace kelvo::doc {
struct Body;
}

namespace kelvo::bus {

struct Context;

// The command's words for the refusals the walk shares.
struct NamedFaceRefusals {
  MessageTemplate not_face_hint;  // of "id_text.not_face"
  Refusal other_body;             // {face, owner, body}: a face of a second body
  MessageTemplate missing_hint;   // of "body_face.missing", with {count}
  Refusal named_twice;            // {same, face, other}
};

struct NamedFaces {
  const doc::Body* body = nullptr;
  std::string body_id;
  std::vector<std::uint64_t> indices;  // positions in the body's exact shape, in the order named
  std::vector<std::string> texts;      // the text that named each
};

// Called for each face once it resolved and was not named before; a refusal ends the walk.
using NamedFaceCheck = std::function<std::optional<Outcome>(std::uint64_t index, const std::string& text)>;

// The faces named by their ids; each command words a text that is no face id itself.
using NamedFacesField = IdsField<SchemaField, OfKind<doc::EntityKind::face>>;
std::optional<Outcome> walk_named_faces(const Context& context, const NamedFacesField& field,
                                        const NamedFaceRefusals& refusals, const NamedFaceCheck& check,
                                        NamedFaces& named);

// "id_text.not_face" for the empty text: what a list of no faces, which the schema keeps out, is
// answered with.
Outcome refuse_missing_face(const NamedFaceRefusals& refusals);

// Appends the feature, which changes no body, as one undo step labelled with its label, and
// answers its id.
std::string record_feature_without_geometry(Context& context, std::string label);

}  // namespace kelvo::bus
