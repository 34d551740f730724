// The variants copy query.print_estimate's schema once every command is registered.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "analysis_commands.hpp"
#include "bus/command/context.hpp"
#include "bus/schema/registry.hpp"
#include "bus/session/session.hpp"
#include "commands/command_families.hpp"
#include "fake_connection.hpp"
#include "pipeline/command_pipeline.hpp"
#include "test_shapes.hpp"

namespace kelvo::bus {

void register_print_commands(Registry& registry);
CommandDef query_design_variants();

namespace {

TEST(DesignVariantsRegistration, IsCompletedFromThePrintEstimateOnceAllAreRegistered) {
  Registry alone;
  alone.add(query_design_variants());
  // Adding the command only sets it aside: it cannot be found until finish_registration has copied
  // the schema it needs. Its name is taken already, though, so adding it again throws.
  EXPECT_EQ(alone.find("query.design_variants"), nullptr);
  EXPECT_THROW(alone.add(query_design_variants()), std::logic_error);
  // The exception is caught by hand because its text is compared as well. Without the ADD_FAILURE,
  // a call that did not throw would pass unnoticed.
  try {
    alone.finish_registration();
    ADD_FAILURE() << "completed without query.print_estimate";
  } catch (const std::logic_error& error) {
    EXPECT_STREQ(error.what(), "query.design_variants copies query.print_estimate's schema, so it is registered.");
  }
  // The failed completion must not leave a half-built command behind in the registry.
  EXPECT_EQ(alone.find("query.design_variants"), nullptr);

  // Added before the read it copies, it is still completed from it.
  Registry early;
  early.add(query_design_variants());
  register_print_commands(early);
  early.finish_registration();
  EXPECT_NE(early.find("query.design_variants"), nullptr);

  Registry all;
  register_command_families(all);
  const CommandDef* variants = all.find("query.design_variants");
  ASSERT_NE(variants, nullptr);
  const json& print = variants->schema["properties"]["print"];
  // This is a copy, so erasing from it leaves the registered schema alone. The print block takes
  // every estimate setting except bodyId, and none of them is required.
  json estimate = all.find("query.print_estimate")->schema["properties"];
  estimate.erase("bodyId");
  EXPECT_EQ(print["properties"], estimate);
  EXPECT_FALSE(print.contains("required"));
}

// The versions are weighed as the reads weigh them, not by running those commands, so a build that
// registers no other read weighs them all the same; a version whose timeline makes no model is not
// built.
TEST(DesignVariantsRegistration, AVersionIsWeighedWhateverElseThisBuildRegisters) {
  Registry registry;
  register_print_commands(registry);
  registry.add(query_design_variants());
  registry.finish_registration();
  Session session;
  session.documents[0].put_document(doc::Document("Part", "mm"));
  // The document is put in place first, because this reference points into the session's slot.
  doc::Document& document = *session.documents[0].document;
  document.parameters().push_back(doc::DocumentParameter{"w", "1"});
  doc::BodyDraft draft;
  draft.shape = std::make_shared<const kernel::Solid>(kernel::test::wrapped(kernel::test::box_shape(10, 10, 10)));
  // The body goes straight into the document with no command behind it, so there is no timeline
  // from which a version could be rebuilt. The current state can still be weighed.
  document.create_body(std::move(draft));
  test::FakeConnection client{"cl:1"};
  Context context;
  context.args = {{"variants", {{{"inputs", {{{"name", "w"}, {"expression", "2"}}}}}}}, {"print", json::object()}};
  context.session = &session;
  context.connection = &client;
  context.registry = &registry;
  // The handler is run on a context filled in by hand, so it gets the session, connection and
  // registry it needs without the bus.
  const Outcome outcome = run_handler(*registry.find("query.design_variants"), context).outcome;
  ASSERT_TRUE(outcome.ok) << outcome.error.message;
  const json& current = outcome.result["current"];
  EXPECT_EQ(current["bodies"], 1);
  // A 10 mm cube has a volume of 10 * 10 * 10 = 1000 and an area of 6 * 100 = 600.
  EXPECT_NEAR(current["volume"].get<double>(), 1000, 1e-6);
  EXPECT_NEAR(current["area"].get<double>(), 600, 1e-6);
  EXPECT_TRUE(current["mass"].is_null()) << "no material";
  EXPECT_EQ(current["size"], (json{{"x", 10.0}, {"y", 10.0}, {"z", 10.0}}));
  EXPECT_EQ(current["requirements"]["failing"], json::array());
  EXPECT_GT(current["print"]["grams"].get<double>(), 0);
  const json& version = outcome.result["variants"][0];
  EXPECT_EQ(version["built"], false);
  EXPECT_TRUE(version["reason"].is_string() && !version["reason"].get<std::string>().empty()) << version;
  EXPECT_EQ(version["failedFeature"], nullptr);
  // The input expression "2" is evaluated and reported even though the version itself was not
  // built.
  EXPECT_EQ(version["inputs"][0]["value"], 2.0);
}

}  // namespace
}  // namespace kelvo::bus
