#pragma once
// The solids a view projects. A drawing shows a thread by the wall it is cut on, cosmetic or
// modelled alike, never by projecting its helix: that is what a print says of a thread, and the
// helical faces of a modelled one cost the hidden-line removal minutes a thread.
#include <memory>
#include <vector>

#include "document/document.hpp"
#include "kernel/solid.hpp"

namespace kelvo::drawing {

struct DrawnSolids {
  std::vector<const kernel::Solid*> solids;  // one per body, in the bodies' order
  std::vector<std::shared_ptr<const kernel::Solid>> kept;  // the plain forms `solids` points into
};

// Each body's exact solid, but for a body whose modelled threads cut grooves into it: that body's
// solid with the grooves taken out. A body whose grooves cannot be taken out is drawn as it is.
DrawnSolids drawn_solids(const doc::Document& document, const std::vector<const doc::Body*>& bodies);

}  // namespace kelvo::drawing
