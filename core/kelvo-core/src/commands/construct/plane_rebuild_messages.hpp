/*
 * Holds the wording for inputs that define no plane, as constants that building and rebuilding can
 * both raise. A Refusal bundles an error code, a message key, the text and a hint, while a
 * MessageTemplate has just the key and text. Names in braces are placeholders filled by name, so
 * renaming one means changing the code that supplies it.
 */
#pragma once
// The refusals a construction plane meets whether it is built for the first time or rebuilt after
// a reference moved: the same input fails the same way, so it reads the same.
#include "bus/command/outcome.hpp"

namespace kelvo::bus {

inline constexpr Refusal plane_point_named_twice{
    ErrorCode::invalid_argument, "sketch.plane_point_named_twice",
    "points names {point} twice, and a plane needs three different points.",
    "Pick a third point. query.vertices lists a body's corners; query.sketch lists a sketch's points."};
// Has no placeholders, so the text reads the same whichever two bases were sent.
inline constexpr Refusal midplane_not_parallel{
    ErrorCode::invalid_argument, "sketch.midplane_needs_two_parallel",
    "A midplane needs two parallel planes, and those two meet at an angle.",
    "Pick two that face the same way - opposite sides of a box, or a face and the base plane it is parallel to."};
// Kept apart from the angle case: coincident planes are parallel, yet leave no gap to halve.
inline constexpr Refusal midplane_same_plane{
    ErrorCode::invalid_argument, "sketch.those_two_bases_same",
    "Those two bases are the same plane, so the plane midway between them is that plane.",
    "Pick two different parallel planes, or use type offset to make a plane a set distance from one."};
inline constexpr MessageTemplate angled_edge_crosses{
    "sketch.edge_crosses_plane_would",
    "Edge {edge} crosses the plane it would swing from, so there is nothing for the plane to hinge on."};
// The {surface} value has to be a phrase that completes the sentence after "is", article included.
inline constexpr Refusal tangent_not_cylinder{
    ErrorCode::invalid_argument, "sketch.tangent_plane_face_not_cylinder", "Face {face} is {surface}.",
    "A tangent plane touches a cylinder; pick a cylindrical face \u2014 a bore, a boss or a fillet's own surface."};
inline constexpr MessageTemplate tangent_axis_crosses{
    "sketch.face_axis_crosses_plane",
    "Face {cylinder}'s axis crosses the plane it would swing from, so there is no tangent plane parallel to that base."};
inline constexpr MessageTemplate tangent_on_base{
    "sketch.base_already_tangent_plane",
    "That base is already tangent to {cylinder} there, so the plane would sit on top of it."};

}  // namespace kelvo::bus
