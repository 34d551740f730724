/*
 * Turns a surface's type name into the short word used for it: "plane" and four others stay as
 * they are, "spline surface" becomes "bspline", and unlisted names become "other".
 */
#include "measure_commands.hpp"

namespace kelvo::bus {

std::string face_surface_kind(std::string_view surface_type_name) {
  for (std::string_view same : {"plane", "cylinder", "cone", "sphere", "torus"}) {
    if (surface_type_name == same) return std::string(same);
  }
  if (surface_type_name == "spline surface") return "bspline";
  if (surface_type_name == "surface of revolution") return "revolution";
  if (surface_type_name == "surface of extrusion") return "extrusion";
  if (surface_type_name == "offset surface") return "offset";
  return "other";
}

}  // namespace kelvo::bus
