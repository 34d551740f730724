#pragma once
// What the commands that make construction geometry share: where a point stands on the element
// it is taken from, and the reply of a preview or a committed call.
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "bus/command/arguments.hpp"
#include "bus/command/connection.hpp"
#include "bus/command/context.hpp"
#include "bus/command/id_field.hpp"
#include "bus/command/outcome.hpp"
#include "document/document.hpp"
#include "kelvo/geometry.hpp"

namespace kelvo::bus {

// The centre of the circle or ellipse a round edge lies on, of the ball of a spherical face, or
// the axis point of a cylindrical face (nearest its area centroid, so a bore gives its mid-height).
bool centre_point_of_entity(const doc::Document& document, const SentId& entity, Vec3& position, Outcome& refusal);
// Half the arc length along an edge with two ends.
bool midpoint_of_edge(const doc::Document& document, const SentId& entity, Vec3& position, Outcome& refusal);

// The draft with the texts every creating command hands over beside the geometry: the `name`
// argument (empty for the default) and the step's.
template <typename Draft>
Draft with_creation_texts(Draft draft, const Context& context, const TextField& name) {
  draft.name = name.find(context.args).value_or("");
  const Draft step = context.step<Draft>();
  draft.command = step.command;
  draft.client_id = step.client_id;
  draft.group = step.group;
  return draft;
}

// A construction plane's origin must lie in the modelling volume: each offset is bounded, but an
// offset from an offset adds up. The refusal, when it does not.
std::optional<Outcome> refuse_plane_outside_volume(const PlaneFrame& frame);

// A preview shows the would-be entity without an identity: its id field and name are null and no
// event follows.
Outcome preview_reply(json written, const char* id_field);
// A committed call answers the stored entity and one event naming it.
Outcome created_reply(json written, const char* id_field, std::string event_type);
// What a query adds to the entity's object.
Outcome queried_reply(json written, bool visible);

}  // namespace kelvo::bus
