#pragma once
// The solids a picture projects: a view, a quote's pictures, a booklet's pages. A drawing shows a
// thread by the wall it is cut on, cosmetic or modelled alike, never by projecting its helix: that
// is what a print says of a thread, and the helical faces of a modelled one cost the hidden-line
// removal minutes a thread.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "document/document.hpp"
#include "kernel/solid.hpp"

namespace kelvo::drawing {

struct DrawnSolids {
  std::vector<const kernel::Solid*> solids;  // one per body, in the bodies' order
  std::vector<std::shared_ptr<const kernel::Solid>> kept;  // the plain forms `solids` points into
  // Per body, when faces were asked to be marked: the faces of its drawn solid standing for them.
  std::vector<std::vector<std::uint64_t>> marked;
  // Each body whose modelled threads could not be drawn from their plain walls, with the faces
  // (ids) those walls could not be made to meet: drawn by its outline instead, as a cosmetic thread
  // shows, which whoever asked is told.
  struct Unplain {
    std::string body;
    std::vector<std::string> faces;
  };
  std::vector<Unplain> unplain;
};

// Each body's exact solid, but for a body whose modelled threads cut grooves into it: that body's
// solid with the grooves taken out. A body whose grooves cannot be taken out is drawn by the
// outline of its faces outside them with its walls whole, or, where not even the walls are found,
// as it is; either way it is named in `unplain`.
// `marked`, when given, holds for each body faces of its exact solid, which `marked` of the result
// translates into the drawn solid's.
DrawnSolids drawn_solids(const doc::Document& document, const std::vector<const doc::Body*>& bodies,
                         const std::vector<std::vector<std::uint64_t>>& marked = {});

}  // namespace kelvo::drawing
