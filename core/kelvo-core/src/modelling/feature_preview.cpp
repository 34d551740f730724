/*
 * Provides the `preview` flag and the replies for calls that report a result without keeping it.
 * The flag builders differ in their descriptions but share the name "preview". The replies come in
 * two shapes, one with a single bodyId and one with a bodyIds array.
 */
#include "modelling/feature_preview.hpp"

#include "kernel/solid.hpp"
#include "modelling/new_body_reply.hpp"

namespace kelvo::bus {

FlagField preview_field() {
  return FlagField("preview",
      "Tell me, do not do it. The call runs exactly as a real one - every check, the kernel build of every body it "
      "meets and every refusal with its own code and sentence - and nothing is changed: the reply is {preview: true, "
      "bodyIds, boundingBox} with no featureId, no event and no step. Use it to ask whether a size will land before "
      "committing it.");
}

FlagField sweep_preview_field() {
  return FlagField("preview",
      "Tell me, do not do it. The call runs exactly as a real one - every check, the kernel sweep and, for "
      "join/cut/intersect, the build of every body it meets, every refusal with its own code and sentence - and "
      "nothing is changed: the reply is {preview: true, bodyIds, boundingBox} with no featureId, no event and no "
      "step. bodyIds is the bodies the tool met, empty for new_body; boundingBox is the result's envelope. Use it to "
      "ask whether a distance or angle will land before committing it.");
}

FlagField body_preview_field() {
  return FlagField("preview",
      "Tell me, do not do it. The call runs exactly as a real one - every check, the kernel build and every refusal "
      "with its own code and sentence - and nothing is changed: the reply is {preview: true, bodyId, boundingBox} "
      "with no featureId, no event and no step. Use it to ask whether a size will land before committing it.");
}

// For a call about one body; the caller supplies both the ID text and the box.
Outcome preview_reply(std::string_view body_id, const Box& box) {
  return Outcome::success({{"preview", true}, {"bodyId", std::string(body_id)}, {"boundingBox", bounding_box_json(box)}});
}

// For a tool solid that is reported on its own: bodyIds is an empty array, not left out, and the
// box is that of the tool itself.
Outcome preview_reply(const kernel::Solid& tool) {
  return Outcome::success(
      {{"preview", true}, {"bodyIds", json::array()}, {"boundingBox", bounding_box_json(tool.bounds())}});
}

bool preview_requested(const json& args) {
  // Built once and reused, since building the field means putting together its long description
  // each time.
  static const FlagField preview = preview_field();
  return preview.read(args);
}

}  // namespace kelvo::bus
