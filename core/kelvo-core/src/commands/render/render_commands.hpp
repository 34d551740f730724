#pragma once
// What the picture commands share: the named views and display styles they offer, the explode and
// section states a picture is drawn through, the deferred answer, and the round trip of one picture
// through the render router.
#include <optional>
#include <string>
#include <vector>

#include "bus/command/outcome.hpp"
#include "bus/session/render_router.hpp"
#include "document_frame/view_states.hpp"
#include "kelvo/json.hpp"

namespace kelvo::bus {

struct Context;
struct DocumentSlot;
class Session;

// front, back, left, right, top, bottom, home, iso.
const std::vector<std::string>& picture_view_names();
// shaded, shaded_edges, wireframe, zebra, curvature.
const std::vector<std::string>& display_styles();


// The picture the caller's document is asked for in: a named view, or else the shared camera as it
// stands; the size; the document; the explode and section states. Writes `reply` with what the
// answer echoes of it (view, camera, explode and section ids); the refusal of a state argument.
std::optional<Outcome> describe_picture(const json& args, const DocumentSlot& slot, std::optional<std::string> view,
                                        std::int64_t width, std::int64_t height, RenderCallState& wanted, json& reply);

// The answer a handler gives when the caller will be answered later, labelled with what it waits on.
Outcome deferred_outcome(std::string label);

// Bodies of the document the connection is on now; 0 when it is on none.
std::size_t caller_body_count(const Session& session, const std::string& client_id);

// One picture asked of the router for the caller: answered later with `reply` plus the picture's
// format, size, provider, bodyCount and data, or with the router's refusal.
Outcome request_picture(Context& context, const RenderCallState& wanted, const RenderAsk& ask, json reply);

}  // namespace kelvo::bus
