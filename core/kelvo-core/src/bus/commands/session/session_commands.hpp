#pragma once
// The commands of the running core rather than of a document's geometry: who is connected and what
// each says it is, the AI pause, the shared selection and camera of each open document, which
// build is running and the tail of its log. Each registration adds its commands; the registry
// builder calls them in its fixed order.
namespace kelvo::bus {

class Registry;

void register_version_command(Registry& registry);      // query.version
void register_diagnostics_command(Registry& registry);  // query.diagnostics
// core.pause, core.resume, query.pause_state, query.activity
void register_pause_commands(Registry& registry);
void register_identity_command(Registry& registry);     // core.identify
void register_connections_command(Registry& registry);  // query.connections
void register_selection_commands(Registry& registry);   // select.set, query.selection
void register_camera_commands(Registry& registry);      // view.set_camera, query.camera

}  // namespace kelvo::bus
