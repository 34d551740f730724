#include "feature/support_equality.hpp"

namespace kelvo::feature {

bool support_equal(const sketch::Support& a, const sketch::Support& b) {
  if (a.kind != b.kind) return false;
  if (a.kind == 0 && a.plane != b.plane) return false;
  if (a.kind == 1 && a.face != b.face) return false;
  if (a.kind == 2 && a.construction_plane != b.construction_plane) return false;
  // Member by member with ==, so a NaN anywhere in either frame makes them differ.
  return a.frame == b.frame;
}

}  // namespace kelvo::feature
