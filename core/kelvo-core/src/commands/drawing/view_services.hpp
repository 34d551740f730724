#pragma once
// What a view's picture is worked out with from a command: a flat-pattern blank developed by the
// read query.flat_pattern answers from, and faces read as every face argument is.
// query.view_geometry and drawing.export draw from the same services, so a print and the geometry
// answer always show one picture.
#include "bus/command/outcome.hpp"
#include "document/document.hpp"
#include "drawing/view_geometry.hpp"

namespace kelvo::bus {

// `face_refusal` receives what a face read says when it fails; only a fold dangles on it.
drawing::ViewGeometryServices view_geometry_services(const doc::Document& document, Outcome& face_refusal);

}  // namespace kelvo::bus
