#pragma once
// The shared tail of every command that builds a new body from scratch: the built shape becomes
// a body of the caller's document in one undo step, and the command answers with the same result
// members and event. Also the optional `occurrence` argument that puts the new body inside a
// component placement.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bus/command/outcome.hpp"
#include "document/body.hpp"
#include "kelvo/entity_id.hpp"
#include "kelvo/json.hpp"
#include "kelvo/values.hpp"
#include "kernel/solid.hpp"
#include "kernel/types.hpp"

namespace kelvo::doc {
class Document;
struct Body;
}

namespace kelvo::bus {

struct Context;

// An argument resolved to an object of the document: left out (no handle, no refusal), found (a
// handle), or refused. A handler returns a refusal as its own outcome.
struct Resolved {
  doc::PlacementNumber handle;
  std::optional<Outcome> refusal;
};

// The schema property of the `occurrence` argument; it has no default.
json occurrence_schema();
// The same for the features that may also join, cut or intersect, whose description says that it
// places only a new body.
json new_body_placement_schema();

// The placement the `occurrence` argument names in the caller's document. Call it after the
// no-document check and before building the shape.
Resolved resolve_occurrence_argument(const Context& context);

// "There is no component placement {id} in this document.", naming the text sent.
Outcome refuse_unknown_placement(const std::string& text);

// A built shape on its way into the document, named part by part at the call
// (`add_built_body(context, {.base_name = "box", ...})`).
struct NewBody {
  std::string base_name;  // the stem of the default name: "box" and number 3 give "Box3"
  kernel::Solid built;
  std::uint32_t segments = 64;
  doc::FeatureNumber feature;      // none: tied to no feature
  doc::BodyNumber source_body;     // its placement, colour, material and rule are inherited
  doc::PlacementNumber placement;  // none: the source body's placement, when there is one
  std::optional<doc::SheetMetalRule> rule;  // none: the source body's
  // Empty, or one per face of `built`: the face of another body it was copied from.
  std::vector<std::optional<doc::CopiedFace>> face_copies;
};

// Adds the built exact shape to the caller's document as a new body, named by the "name"
// argument or else from its base name and number, in a step of the running command, and answers
// with its ids, box and kind.
Outcome add_built_body(Context& context, NewBody body);

// The answer of a command whose new body is not an exact shape: its own `reply` with the body's
// `bodyId`, `name` and `featureId` added, and the event naming the body.
Outcome made_body_reply(const doc::Body& made, json reply);

// `whole` grown to take in `box`; the first box sets it.
void widen_box(std::optional<Box>& whole, const Box& box);

// The answer of a command that adds several bodies under one feature: `featureId`, `bodyIds` in the
// order given, `faceIds` (each new body's face ids in face order) and `boundingBox` (of them all, a
// body without an exact shape counting as the zero box); and the event naming the bodies.
Outcome added_bodies_reply(const doc::Document& document, const std::vector<std::string>& ids, std::uint64_t feature,
                           json result = json::object());

// {"x", "y", "z"} and {"max", "min"}, numbers as JSON numbers.
json point_json(double x, double y, double z);
// The same with each coordinate held to a multiple of `step` (positive), never a negative zero:
// 1e-12 for unit directions, 1e-9 for points.
json point3_to_json_snapped(const Vec3& p, double step);
json bounding_box_json(const kernel::Box& box);

}  // namespace kelvo::bus
