#pragma once
// The sentences of a body or an edge the kernel could not read, shared by the lookups and chains
// that answer them, each declared once so that its id names one text.
#include "kelvo/message_template.hpp"

namespace kelvo::bus {

inline constexpr MessageTemplate kEntityUnreadableHint{"entity.unreadable.hint",
                                                       "Call query.tree to check the body is still there."};
inline constexpr MessageTemplate kEntityUnreadableEdgesOf{"entity.unreadable_edges_of",
                                                          "Could not read the edges of {body}: {reason}"};
inline constexpr MessageTemplate kEntityUnreadableEdge{"entity.unreadable_edge", "Could not read edge {edge}: {reason}"};
inline constexpr MessageTemplate kEntityUnreadableEdgeHint{"entity.unreadable_edge.hint_edges",
                                                           "Call query.edges for this body's live edge IDs."};

}  // namespace kelvo::bus
