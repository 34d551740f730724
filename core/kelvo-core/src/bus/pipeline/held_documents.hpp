#pragma once
// The read-only guard of models held only while a video is drawn.
#include <optional>
#include <string_view>

#include "bus/command/outcome.hpp"

namespace kelvo::bus {

class Session;
struct CommandDef;

// A refusal when a model-changing command is aimed at a held slot; nothing otherwise.
std::optional<Error> held_document_guard(const Session& session, std::string_view client_id, const CommandDef& command);

}  // namespace kelvo::bus
