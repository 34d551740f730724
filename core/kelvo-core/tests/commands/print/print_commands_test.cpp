// The printing commands in process: a session with nowhere to keep calibrations, and reads run by
// name through the registry, as a composite command runs them, on a real box.
#include <gtest/gtest.h>

#include "bus/command/registered_read.hpp"
#include "bus/command/registry.hpp"
#include "commands/command_families.hpp"
#include "kernel/kernel_error.hpp"
#include "kernel/primitives.hpp"
#include "part_document.hpp"

namespace kelvo::bus {
namespace {

constexpr MessageTemplate caller_hint{"registry.read_not_registered.quote_hint",
                                      "This build cannot read what the packet prints."};

class PrintCommands : public ::testing::Test {
protected:
  PrintCommands() {
    register_command_families(registry);
    // A read that shows what it was given and by whom.
    registry.add(CommandDef{.name = "query.echo_context",
                            .schema = {{"type", "object"},
                                       {"properties", {{"depth", {{"type", "number"}, {"default", 3}}},
                                                       {"inner", {{"type", "object"}}}}}},
                            .readOnly = true,
                            .handler = [](Context& context) {
                              return Outcome::success({{"args", context.args},
                                                       {"requestId", context.requestId},
                                                       {"client", context.caller_id()},
                                                       {"answersLater", static_cast<bool>(context.complete)}},
                                                      {Event{"echo.heard", json::object()}});
                            },
                            .command_class = CommandClass::other});
  }

  Outcome run(const std::string& name, json args = json::object()) {
    return registry.find(name)->handler(*context(std::move(args)));
  }
  std::unique_ptr<Context> context(json args) {
    auto made = std::make_unique<Context>(part.context(std::move(args)));
    made->registry = &registry;
    made->requestId = "r7";
    return made;
  }

  Registry registry;
  test::PartDocument part;
};

TEST_F(PrintCommands, WithNowhereToKeepCalibrationsChangesAreRefusedAndTheListHasNoPath) {
  ASSERT_TRUE(part.session.fit_calibrations_file.empty());
  const Outcome listed = run("query.fit_calibrations");
  EXPECT_EQ(listed.result, (json{{"calibrations", json::array()}, {"path", nullptr}, {"notRead", nullptr}}));
  const json identity = {{"printer", "Prusa MK4"}, {"material", "PLA"}, {"nozzle", 0.4},
                         {"holes", {{{"nominal", 5}, {"measured", 4.8}}}}};
  for (const char* command : {"core.set_fit_calibration", "core.delete_fit_calibration"}) {
    SCOPED_TRACE(command);
    const json error = run(command, identity).error.to_json();
    EXPECT_EQ(error["code"], "NO_CALIBRATION_STORE");
    EXPECT_EQ(error["messageId"], "fit_calibration_store.nowhere");
    EXPECT_EQ(error["message"], "This Kelvo has nowhere to keep fit calibrations.");
  }
  const json unknown = run("query.fit_clearance", {{"calibration", identity}, {"size", 10}}).error.to_json();
  EXPECT_EQ(unknown["messageId"], "fit_clearance.unknown");
  EXPECT_EQ(unknown["hint"], "This installation has: (none). query.fit_calibrations lists them exactly as they must be "
                             "sent, and core.set_fit_calibration records a new one.");
}

TEST_F(PrintCommands, AReadRunByNameGetsItsDefaultsAndTheCallersRequest) {
  const std::unique_ptr<Context> caller = context(json::object());
  const Outcome echoed = run_registered(registry, *caller, "query.echo_context", {{"inner", json::object()}}, caller_hint);
  ASSERT_TRUE(echoed.ok);
  EXPECT_EQ(echoed.result["args"], (json{{"depth", 3}, {"inner", json::object()}})) << "top level only";
  EXPECT_EQ(echoed.result["requestId"], "r7");
  EXPECT_EQ(echoed.result["client"], "cl:1");
  EXPECT_EQ(echoed.result["answersLater"], false);
  EXPECT_EQ(echoed.events.size(), 1u) << "the read's events come back to the caller, who decides";

  const Outcome missing = RegisteredReader(registry, *caller).read("query.nothing", json::object(), caller_hint);
  const json error = missing.error.to_json();
  EXPECT_EQ(error["code"], "UNKNOWN_COMMAND");
  EXPECT_EQ(error["messageId"], "registry.read_not_registered");
  EXPECT_EQ(error["message"], "query.nothing is not registered.");
  EXPECT_EQ(error["messageArgs"], (json{{"command", "query.nothing"}}));
  EXPECT_EQ(error["hintId"], "registry.read_not_registered.quote_hint");
  EXPECT_EQ(error["hint"], "This build cannot read what the packet prints.");
}

TEST_F(PrintCommands, AnEstimateReadByNameEchoesItsProfileAndChangesNothing) {
  kernel::KernelError failure;
  const std::string box = part.add("Cube", kernel::make_box({0, 0, 0}, 10, 10, 10, failure));
  ASSERT_FALSE(box.empty()) << failure.message;
  const std::uint64_t revision = part.document().revision();
  const std::unique_ptr<Context> caller = context(json::object());
  const Outcome read = run_registered(registry, *caller, "query.print_estimate", {{"bodyId", box}}, caller_hint);
  ASSERT_TRUE(read.ok) << read.error.to_json();
  EXPECT_EQ(read.result["profile"]["layerHeight"], 0.2);
  EXPECT_EQ(read.result["profile"]["walls"], 2);
  EXPECT_NEAR(read.result["volume"].get<double>(), 1000, 1e-6);
  EXPECT_TRUE(read.events.empty());
  EXPECT_EQ(part.document().revision(), revision);

  // Run with no defaults filled at all, the handler reads the same ones itself.
  const Outcome bare = run("query.print_estimate", {{"bodyId", box}});
  ASSERT_TRUE(bare.ok);
  EXPECT_EQ(bare.result["seconds"], read.result["seconds"]);

  const Outcome gone = run_registered(registry, *caller, "query.build_orientation", {{"bodyId", "bd:99"}}, caller_hint);
  EXPECT_EQ(gone.error.to_json()["messageId"], "entity.unknown_body") << "the read's own refusal, passed back";
}

}  // namespace
}  // namespace kelvo::bus
