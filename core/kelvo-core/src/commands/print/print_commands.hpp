#pragma once
// The reads and settings of printing: the fit calibrations kept beside the documents and the
// clearance they give a joint, a body's print estimate and the poses it may print in.

namespace kelvo::bus {

class Registry;

void register_print_commands(Registry& registry);

}  // namespace kelvo::bus
