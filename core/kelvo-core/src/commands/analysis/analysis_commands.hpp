#pragma once
// The reads that judge a finished part as a whole: draft, wall thickness, symmetry, build fit and
// the search for parts of the same shape; and a circuit board read for the case around it.

namespace kelvo::bus {

class Registry;

void register_analysis_commands(Registry& registry);

}  // namespace kelvo::bus
