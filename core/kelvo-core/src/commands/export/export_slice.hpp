#pragma once
// The `slice` option of export.3mf: everything about the slice checked before the 3MF is written,
// and the slicer run (with the optional send of its result) after, reported inside the reply.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bus/command/outcome.hpp"
#include "kelvo/json.hpp"
#include "print/sliced_send.hpp"
#include "print/slicer.hpp"

namespace kelvo::bus {

struct Context;

struct SlicePlan {
  bool wanted = false;  // `slice` was sent
  print::SlicerProgram slicer;
  std::filesystem::path program;
  std::vector<print::SliceProfile> profiles;
  std::vector<print::ProfileInfo> facts;
  std::filesystem::path output;  // empty: beside the 3MF under its name
  int timeoutSeconds = 300;
  std::optional<print::SendPlan> send;
  std::vector<print::PartSize> parts;  // what the 3MF holds, each as big as it stands
};

json slice_schema();
// A refusal, or nothing with the plan filled (left unwanted when `slice`, the member as sent, is
// null or no object).
std::optional<Outcome> plan_slice(const Context& context, const json* slice, bool preview,
                                  const std::filesystem::path& model, SlicePlan& plan);
// What the slicer run and the send take from the session, on the command thread: the printers'
// place with the printer's key alone in a store of the run's own, and the dialer maker.
struct SliceRun {
  SlicePlan plan;
  std::filesystem::path model;
  std::shared_ptr<platform::CredentialStore> keys;
  print::PrinterPlace place;
  std::function<std::unique_ptr<net::TlsDialer>()> dialer;
};
SliceRun prepare_slice_run(const SlicePlan& plan, const std::filesystem::path& model, const Context& context);
// Adds `slice` to the reply; never refuses. It waits on the slicer and the printer and reaches
// neither a document nor the session, so a worker runs it.
void run_slice(json& reply, const SliceRun& run);

}  // namespace kelvo::bus
