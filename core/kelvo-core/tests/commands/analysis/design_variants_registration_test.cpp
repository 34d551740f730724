// The variants copy query.print_estimate's schema when they are registered, so the order of
// registration is part of their contract.
#include <gtest/gtest.h>

#include <stdexcept>

#include "analysis_commands.hpp"
#include "bus/command/registry.hpp"
#include "commands/command_families.hpp"

namespace kelvo::bus {
namespace {

TEST(DesignVariantsRegistration, ComesAfterThePrintEstimate) {
  Registry alone;
  try {
    register_design_variants_command(alone);
    ADD_FAILURE() << "registered without query.print_estimate";
  } catch (const std::logic_error& error) {
    EXPECT_STREQ(error.what(), "query.design_variants copies query.print_estimate's schema, so it is registered after it.");
  }
  EXPECT_EQ(alone.find("query.design_variants"), nullptr);

  Registry all;
  register_command_families(all);
  const CommandDef* variants = all.find("query.design_variants");
  ASSERT_NE(variants, nullptr);
  const json& print = variants->schema["properties"]["print"];
  json estimate = all.find("query.print_estimate")->schema["properties"];
  estimate.erase("bodyId");
  EXPECT_EQ(print["properties"], estimate);
  EXPECT_FALSE(print.contains("required"));
}

}  // namespace
}  // namespace kelvo::bus
