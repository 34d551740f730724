#pragma once
// The one refusal of an edge index past a body's edge list, for every operation that names edges.
#include "kelvo/message_template.hpp"

namespace kelvo::kernel {

inline constexpr MessageTemplate kEdgeIndexPastEnd{
    "kernel.body_only_edges_no_edge_index",
    "That body has only {edges, plural, one {# edge} other {# edges}}, so there is no edge at "
    "index {index}"};

}  // namespace kelvo::kernel
