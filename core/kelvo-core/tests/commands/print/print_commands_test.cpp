// The printing commands in process: a session with nowhere to keep calibrations, and the estimate
// a composite command reads for itself, on a real box.
#include <gtest/gtest.h>

#include <tuple>

#include "bus/schema/registry.hpp"
#include "bus/session/session_settings.hpp"
#include "commands/command_families.hpp"
#include "kernel/kernel_error.hpp"
#include "kernel/primitives.hpp"
#include "modelling/print_estimate_read.hpp"
#include "part_document.hpp"

namespace kelvo::bus {
namespace {

// Runs the printing commands by calling their registered handlers directly, each with a fresh
// context over one part document and session that all calls of a test share. One test checks the
// refusals when no calibration file is set. The other reads an estimate through
// read_print_estimate and requires the command to give the same answer for the same settings,
// refusals included. The constructor has to register the command families first, because run()
// uses the result of the lookup without testing it.
class PrintCommands : public ::testing::Test {
protected:
  PrintCommands() { register_command_families(registry); }

  Outcome run(const std::string& name, json args = json::object()) {
    // The context is a temporary that lives until the end of this statement, so it outlasts the
    // handler's work.
    return registry.find(name)->handler(*context(std::move(args)));
  }
  std::unique_ptr<Context> context(json args) {
    auto made = std::make_unique<Context>(part.context(std::move(args)));
    // Only a pointer is lent: the registry belongs to the fixture and outlives each context.
    made->registry = &registry;
    made->requestId = "r7";
    return made;
  }

  Registry registry;
  test::PartDocument part;
};

TEST_F(PrintCommands, WithNowhereToKeepCalibrationsChangesAreRefusedAndTheListHasNoPath) {
  // The precondition of the whole test: with a file set, the commands below would not meet the
  // missing store.
  ASSERT_TRUE(part.session.settings().fit_calibrations_file.empty());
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
  // A clearance asked for without a store is refused as an unknown calibration, not with
  // NO_CALIBRATION_STORE, and the hint shows the empty list as (none).
  const json unknown = run("query.fit_clearance", {{"calibration", identity}, {"size", 10}}).error.to_json();
  EXPECT_EQ(unknown["messageId"], "fit_clearance.unknown");
  EXPECT_EQ(unknown["hint"], "This installation has: (none). query.fit_calibrations lists them exactly as they must be "
                             "sent, and core.set_fit_calibration records a new one.");
}

// What a command that prices or weighs a part reads of the estimate for itself is the estimate's
// own answer, its defaults and refusals included, and reading it changes nothing.
TEST_F(PrintCommands, AnEstimateReadForItselfIsTheCommandsAnswerAndChangesNothing) {
  kernel::KernelError failure;
  const std::string box = part.add("Cube", kernel::make_box({0, 0, 0}, 10, 10, 10, failure));
  ASSERT_FALSE(box.empty()) << failure.message;
  const std::uint64_t revision = part.document().revision();
  // Only walls is given, so the layer height of 0.2 checked below comes from the defaults.
  const PrintEstimateRead read = read_print_estimate(part.document(), box, with_print_defaults({{"walls", 3}}));
  ASSERT_FALSE(read.refusal) << read.refusal->error.to_json();
  EXPECT_EQ(read.profile.layerHeight, 0.2);
  EXPECT_EQ(read.profile.walls, 3);
  EXPECT_NEAR(read.figures.volume, 1000, 1e-6);
  EXPECT_FALSE(read.cost);
  EXPECT_EQ(part.document().revision(), revision);
  // The settings go in without with_print_defaults, so equal results also show that the command
  // fills in the same defaults.
  const Outcome answered = run("query.print_estimate", {{"bodyId", box}, {"walls", 3}});
  ASSERT_TRUE(answered.ok);
  EXPECT_EQ(print_estimate_json(read), answered.result);

  const PrintEstimateRead priced =
      read_print_estimate(part.document(), box, with_print_defaults({{"setupPerPart", 2}, {"currency", "EUR"}}));
  ASSERT_TRUE(priced.cost);
  // The comparison is exact, so the order of adding matters: floating-point sums can differ in the
  // last bit when grouped differently. The 2 is the setupPerPart given above.
  EXPECT_EQ(priced.cost->total, priced.cost->machine + priced.cost->material + 2);
  EXPECT_EQ(priced.cost->currency, "EUR");

  // The tuples form one list and must have the same type, hence the std::string around the first
  // id. Each row breaks one thing: the body, the currency or the build direction.
  for (const auto& [body, settings, message_id] :
       {std::tuple{std::string("bd:99"), json::object(), "entity.unknown_body"},
        std::tuple{box, json{{"currency", "eur"}}, "print_currency.malformed"},
        std::tuple{box, json{{"buildDirection", {{"x", 0}, {"y", 0}, {"z", 0}}}}, "print_build.zero"}}) {
    const PrintEstimateRead refused = read_print_estimate(part.document(), body, with_print_defaults(settings));
    ASSERT_TRUE(refused.refusal) << message_id;
    json sent = settings;
    sent["bodyId"] = body;
    EXPECT_EQ(refused.refusal->error.to_json(), run("query.print_estimate", sent).error.to_json()) << message_id;
    EXPECT_EQ(refused.refusal->error.to_json()["messageId"], message_id);
  }
}

}  // namespace
}  // namespace kelvo::bus
