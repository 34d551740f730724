#pragma once
// query.provenance: where one face, edge or vertex came from and which recorded operations name it.
namespace kelvo::bus {

class Registry;

void register_provenance_commands(Registry& registry);

}  // namespace kelvo::bus
