#pragma once
// The fabrication outputs: a body's quote packet and the model's build-instruction booklet (PDF),
// the one-page web viewer (HTML), and the programs the desktop offers to open a kind of file.

namespace kelvo::bus {

class Registry;

// The quote copies the schemas of query.print_estimate and query.flat_pattern once every family is
// registered (Registry::finish_registration).
void register_fabrication_commands(Registry& registry);

}  // namespace kelvo::bus
