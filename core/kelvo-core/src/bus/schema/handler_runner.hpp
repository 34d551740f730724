#pragma once
// What a replay asks of the one road every command takes: the arguments prepared as a live
// command's are, then the handler run so that whatever it throws leaves the slot as it was. The
// pipeline is that road; a replay reaches it through this interface, which its registry hands it,
// so the replay stands below the pipeline and never reads its headers.
#include <functional>
#include <optional>
#include <string>

#include "bus/command/outcome.hpp"
#include "kelvo/json.hpp"

namespace kelvo::bus {

struct CommandDef;
struct Context;
struct DocumentSlot;
struct ReplayContext;

struct PreparedArguments {
  bool ok = true;
  json args;  // what the handler gets
  Error error;
  // How a log line names the refusal: "CODE - message", or "SCHEMA_VALIDATION_FAILED (...)".
  std::string failure_log;
};

// A step between the expressions and the defaults (a replay re-resolves recorded element ids
// there): nothing when the arguments may go on, the refusal otherwise.
using ArgumentStep = std::function<std::optional<Error>(json& args)>;

struct HandlerRun {
  Outcome outcome;
  // What the handler threw, when it threw: the outcome is then a KERNEL_OP_FAILED refusal and the
  // caller's slot is as it was before the handler ran.
  std::optional<std::string> thrown;
  // Puts the caller's slot back as the handler found it, after a live run that succeeded but whose
  // change cannot be kept (its journal line could not be written); empty where there is nothing to
  // put back. Called at most once, while the run is held.
  std::function<void()> undo;
};

class HandlerRunner {
public:
  virtual ~HandlerRunner() = default;
  // Resolves the argument expressions of a recorded command against the slot's parameters (or the
  // replay's), runs `between`, fills the schema's defaults and checks the result against it.
  virtual PreparedArguments prepare(const CommandDef& command, json args, const DocumentSlot& slot,
                                    const ReplayContext* replay, const ArgumentStep& between) const = 0;
  virtual HandlerRun run(const CommandDef& command, Context& context) const = 0;
};

// The pipeline's road: the runner of every registry not given another.
const HandlerRunner& command_road();

}  // namespace kelvo::bus
