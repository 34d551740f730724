#pragma once
// What sketch.project and sketch.section share: the curves they bring into a sketch are ordinary
// curves linked to the reference they came from, added after every reference has been read, so a
// refused call leaves the sketch and its curve numbering as they were.
#include <string>
#include <vector>

#include "bus/command/context.hpp"
#include "bus/command/outcome.hpp"
#include "sketch_edit_support.hpp"
#include "kelvo/curve_geometry.hpp"
#include "sketch/projection.hpp"

namespace kelvo::bus {

// The pieces one reference gave, and its id text exactly as named, which becomes their link.
struct LinkedSource {
  std::string text;
  std::vector<sketch::ProjectedGeometry> pieces;
};

// The kernel's curves as pieces.
std::vector<sketch::ProjectedGeometry> curve_pieces(const std::vector<CurveGeometry>& curves);

// Adds every piece to the copy, source by source and in order, as a curve linked to its source;
// records the edit as one step labelled `label` and answers {sketchId, curveIds, sourceIds,
// curveCount} with one sketch.changed. `not_storable` ({id}: the source) refuses a piece the
// sketch cannot hold.
Outcome add_linked_curves(Context& context, SketchEdit& edit, const std::vector<LinkedSource>& sources,
                          const Refusal& not_storable, const std::string& label);

}  // namespace kelvo::bus
