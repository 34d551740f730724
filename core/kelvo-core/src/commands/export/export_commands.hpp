#pragma once
// The body exports: STEP, IGES, STL, OBJ, 3MF and binary glTF, and sketches and faces drawn flat to
// DXF and SVG, over the frame they share (export_frame.hpp).
#include "export_frame/export_frame.hpp"

namespace kelvo::bus {

class Registry;

void register_export_commands(Registry& registry);

}  // namespace kelvo::bus
