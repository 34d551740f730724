#pragma once
// What a flat-pattern view cannot carry: it is no picture of the model from anywhere, so nothing
// that lands by projecting a corner, an edge or a face of the model has anywhere to land.
#include <optional>
#include <string_view>

#include "document/drawing.hpp"
#include "drawing/drawing_refusal.hpp"

namespace kelvo::drawing {

// Nothing for an ordinary view; for a flat-pattern view the refusal naming it and `what` would
// have been put on it ("leader", "dimension", "feature control frame" or "hole table").
std::optional<DrawingRefusal> refuse_on_flat_view(const doc::View& view, std::string_view what);

}  // namespace kelvo::drawing
