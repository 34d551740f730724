#pragma once
// The classes of a command as the bus, the AI pause, the held-document guard and the replays ask
// for them; every answer comes from the traits the command declares.
#include <string_view>

#include "bus/command/command_def.hpp"

namespace kelvo::bus {

// Changes models: journaled, held by an AI pause, refused on a held document.
bool is_journaled_command(const CommandDef& command);
// An operation of the document, recorded in its timeline (read-only or not).
bool records_operation(const CommandDef& command);
// Not read-only and recording an operation: its arguments may carry expressions.
bool is_recorded_command(const CommandDef& command);
// A model change that a replay runs again.
bool is_replayable_command(const CommandDef& command);

bool is_representation_neutral(const CommandDef& command);
// "brep" always; otherwise the representations the command declares.
bool accepts_representation(Representations accepted, std::string_view representation);

}  // namespace kelvo::bus
