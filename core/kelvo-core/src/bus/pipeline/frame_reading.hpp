#pragma once
// A text frame made ready for the command thread by the thread of the connection that read it:
// parsed, its envelope checked, its command found, what its run records copied, and, where no
// expression waits for the document's parameters, its arguments given their defaults and held to
// the command's schema. All of it costs in proportion to the frame, and none of it reads the
// session, so the command thread is spared it: it limits the rate, routes, and runs or refuses.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "bus/command/outcome.hpp"
#include "kelvo/json.hpp"
#include "schema/handler_runner.hpp"

namespace kelvo::bus {

class Registry;
struct CommandDef;

struct ReadFrame {
  // What it is answered under: the first top-level id it gives, else "unknown".
  std::string id = "unknown";
  // Refused before any command of it is known (no envelope, an unknown command, no room for it),
  // and what the log says of it, when anything.
  std::optional<Error> refusal;
  std::string refusal_log;
  const CommandDef* command = nullptr;
  // The arguments as sent, or, once `prepared`, as the handler gets them (or their refusal).
  json args;
  std::optional<PreparedArguments> prepared;
  // What the timeline and the journal keep of a command that keeps its arguments: as sent, with
  // their defaults.
  json recorded;
  // What the frame holds of the bus's bound on frames not yet begun, given back with it (the
  // transport's FrameHold).
  std::shared_ptr<void> held;
};

// Parses `text` as a frame of the commands in `registry` and does all of a frame's first handling
// that reads nothing of the session. Any thread; never throws but for memory.
ReadFrame read_frame(const Registry& registry, std::string_view text);

// A frame the bus kept none of, for want of room: read to its end and refused under its id with
// RATE_LIMITED, naming the bound (its connection's, `of_connection`, or all connections') it
// would have passed and what was held against it.
ReadFrame unkept_frame(std::string id, std::uint64_t bytes, bool of_connection, std::uint64_t held,
                       std::uint64_t limit);

// A frame's top-level "id" read without building the frame, "unknown" when it gives none as text:
// a text that nests too deeply to be parsed, or breaks off after its id, is still answered under
// the id its sender waits on.
std::string frame_id_or_unknown(std::string_view text);

}  // namespace kelvo::bus
