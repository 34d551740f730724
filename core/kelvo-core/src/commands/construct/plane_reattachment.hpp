#pragma once
// What re-pointing a construction plane needs beside its handler: whether a candidate base stands
// on the plane being repaired, and the words of the undo step.
#include <string>
#include <string_view>
#include <vector>

#include "document/document.hpp"
#include "sketch/support.hpp"

namespace kelvo::doc {
struct ConstructionPlane;
}

namespace kelvo::bus {

// True when `candidate` is `plane` itself or is built, directly or through other construction
// planes, from it. Ends on any graph of bases, cycles included; ids that name no plane end their
// branch.
bool plane_depends_on(const doc::Document& document, std::string_view candidate, std::string_view plane);

// "Reattach <name> to ..." naming what the plane now stands on. Texts are empty for arguments not
// sent; `base` is read only when `base_sent`.
struct ReattachTargets {
  bool base_sent = false;
  sketch::Support base;
  std::string edge;
  std::string cylinder;
  std::string point;
  std::string normal;
  std::vector<std::string> points;
  std::string curve;
};
std::string reattach_label(const doc::ConstructionPlane& plane, const ReattachTargets& targets);

}  // namespace kelvo::bus
