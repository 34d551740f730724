#pragma once
// query.measure, and the word for the kind of surface under a face that its rows (and the commands
// of other families that describe faces) use.
#include <string>
#include <string_view>

namespace kelvo::bus {

class Registry;

void register_measure_commands(Registry& registry);

// "plane", "cylinder", "cone", "sphere", "torus", "bspline", "revolution", "extrusion", "offset",
// or "other", from the kernel's name for the face's surface type.
std::string face_surface_kind(std::string_view surface_type_name);

}  // namespace kelvo::bus
