#pragma once
// The `preview` argument of the solid and sheet-metal features, and the reply of a preview whose
// result would be a new body.
#include "bus/command/outcome.hpp"
#include <string_view>

#include "bus/command/arguments.hpp"
#include "kelvo/geometry.hpp"
#include "kelvo/json.hpp"

namespace kelvo::kernel {
class Solid;
}

namespace kelvo::bus {

// For feature.hole and the sheet-metal features.
FlagField preview_field();
// For feature.extrude and feature.revolve, whose preview also reports the bodies the tool met.
FlagField sweep_preview_field();

// For the commands that edit one existing body in place.
FlagField body_preview_field();

// {preview: true, bodyIds: [], boundingBox} of the tool; no events.
Outcome preview_reply(const kernel::Solid& tool);
// {preview: true, bodyId, boundingBox} of an edit of one body: what the committed result would
// span. No events.
Outcome preview_reply(std::string_view body_id, const Box& box);

// Whether the arguments ask for a preview; an absent `preview` is a real call.
bool preview_requested(const json& args);

}  // namespace kelvo::bus
