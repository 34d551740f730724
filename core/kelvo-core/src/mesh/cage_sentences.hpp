/*
 * Constants that pair a message id with a text template, whose names in braces are filled by the
 * values given when a refusal is set.
 */
#pragma once
// The sentences several cage edits refuse in, each declared once so that its id names one text.
#include "kelvo/message_template.hpp"

namespace kelvo::mesh {

// The reason is itself a finished message, such as the failure that validate_cage reports.
inline constexpr MessageTemplate kCageUnreadable{"subdiv.cage_unreadable", "Its cage cannot be read: {reason}"};
inline constexpr MessageTemplate kNoSuchFace{"subdiv.no_such_face", "The cage has {faces} faces and no face {face}"};
inline constexpr MessageTemplate kNoSuchEdge{"subdiv.no_such_edge",
                                             "The cage has {edges} edge names and no edge {edge}"};
// Needs three values, since the edge's number alone would not show which points it used to join.
inline constexpr MessageTemplate kEdgeTakenApart{
    "subdiv.edge_taken_apart",
    "Edge {edge} (from point {from} to point {to}) is no longer an edge of the cage - an edit took it apart"};
inline constexpr MessageTemplate kNoEdgesNamed{"subdiv.no_edges_named", "No edges were named"};
inline constexpr MessageTemplate kNoFacesNamed{"subdiv.no_faces_named", "No faces were named"};
inline constexpr MessageTemplate kPointNotANumber{"subdiv.point_not_a_number",
                                                  "Point {point} would move to a position that is not a number"};

}  // namespace kelvo::mesh
