#pragma once
// What the canvas commands share: the placement object both the query and the placement change
// answer with, and the advice for a curved face a canvas was asked to lie on.
#include "bus/command/outcome.hpp"
#include "document/construction.hpp"
#include "kelvo/json.hpp"

namespace kelvo::bus {

inline constexpr MessageTemplate canvas_curved_face_hint{
    "support_curved_face.canvas", "A canvas needs a planar face; pick a flat one, or place the image on a base plane."};

// widthMm, heightMm, mmPerPixel, calibration, support ({plane}, {face} or {constructionPlane}),
// frame, origin [u, v], rotation and flip.
json canvas_placement_json(const doc::Canvas& canvas);

}  // namespace kelvo::bus
