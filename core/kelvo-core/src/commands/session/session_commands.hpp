#pragma once
// The commands of the running core rather than of a document's geometry: who is connected and what
// each says it is, the AI pause, the shared selection and camera of each open document, which
// build is running and the tail of its log.
namespace kelvo::bus {

class Registry;

void register_session_commands(Registry& registry);

}  // namespace kelvo::bus
