// The catalog listings written from catalogs no overlay file can produce: empty lists, parts a
// size has alone, optional numbers present and absent.
#include <gtest/gtest.h>

#include "bus/command/context.hpp"
#include "bus/schema/registry.hpp"
#include "bus/session/session.hpp"
#include "bus/session/session_settings.hpp"
#include "catalogs_commands.hpp"
#include "fake_connection.hpp"

namespace kelvo::bus {
namespace {

// Catalog listings are checked by calling the query handlers directly on a session whose catalogs
// the test can replace. The first test swaps in hand-made standards and then an empty rule list,
// to see which keys a row drops and which lists stay. The second reads the session's default
// catalogs and checks whether numbers are written as integers or floats. The handlers read the
// catalogs through the session's settings, so a replacement shows in the next query.
struct CatalogQueries : ::testing::Test {
  CatalogQueries() {
    register_catalogs_commands(registry);
  }

  // A listing must succeed and raise no events. The checks are EXPECT because ASSERT cannot be
  // used in a function that returns a value.
  json run(const std::string& command) {
    Context context;
    context.session = &session;
    context.connection = &connection;
    Outcome outcome = registry.find(command)->handler(context);
    EXPECT_TRUE(outcome.ok) << command;
    EXPECT_TRUE(outcome.events.empty()) << command;
    return outcome.result;
  }

  Registry registry;
  Session session;
  test::FakeConnection connection;
};

TEST_F(CatalogQueries, WhatARowLacksIsLeftOutAndListsAreAlwaysThere) {
  catalog::HoleStandardEntry empty{"empty", "Nothing yet", 4, catalog::HoleStandardKind::pilot};
  empty.source = catalog::EntrySource::user;
  catalog::HoleStandardEntry odd{"odd", "Odd parts", 1, catalog::HoleStandardKind::fastener};
  catalog::FastenerSize bare{"X1", "X1", 1.0, {1.1, 1.2, 1.3, "mine"}};
  bare.hardware.washer = catalog::Washer{1.1, 3, 0.2, "washers"};
  // The standard is of the fastener kind but gets an insert as well, so its sizes array must mix
  // two row shapes.
  odd.sizes.push_back(bare);
  catalog::InsertSize insert;
  insert.id = insert.label = insert.thread = "M3";
  // Boss is set and the outer diameter is not, so one optional number is written and the other is
  // missing below.
  insert.boss = 7.0;
  odd.inserts.push_back(insert);
  // The settings hold the catalogs as a shared pointer to const, so the test edits a copy and
  // publishes it as a new object instead of changing the shared one.
  catalog::Catalogs catalogs = *session.settings().catalogs;
  catalogs.hole_standards = {empty, odd};
  session.settings().catalogs = std::make_shared<const catalog::Catalogs>(std::move(catalogs));

  const json standards = run("query.hole_standards")["standards"];
  ASSERT_EQ(standards.size(), 2u);
  // The comparison is on the exact text: the empty sizes list is present, and the version is
  // written as 4, not 4.0.
  EXPECT_EQ(standards[0].dump(),
            R"({"id":"empty","kind":"pilot","label":"Nothing yet","sizes":[],"source":"user","version":4})");
  const json& size = standards[1]["sizes"][0];
  // A list with no entries is written as [], while an optional block such as the counterbore loses
  // its key altogether.
  EXPECT_EQ(size["threads"], json::array());
  EXPECT_FALSE(size.contains("counterbore"));
  EXPECT_FALSE(size.contains("countersink"));
  // Washer is the sole key, so hardware the size lacks is not written as null.
  EXPECT_EQ(size["hardware"], json::parse(R"({"washer":{"innerDiameter":1.1,"outerDiameter":3.0,"standardRef":
                                              "washers","thickness":0.2}})"));
  // A list that is not the standard's own kind's is written after it, in its own shape.
  const json& second = standards[1]["sizes"][1];
  EXPECT_EQ(second["boss"], 7.0);
  EXPECT_FALSE(second.contains("outerDiameter"));
  EXPECT_FALSE(second.contains("clearance"));

  catalog::Catalogs no_rules = *session.settings().catalogs;
  no_rules.design_rules.clear();
  session.settings().catalogs = std::make_shared<const catalog::Catalogs>(std::move(no_rules));
  // The version is written even when there are no rules.
  EXPECT_EQ(run("query.design_rules"), json::parse(R"({"rules":[],"version":1})"));
}

TEST_F(CatalogQueries, NumbersAreWrittenAsTheCatalogHoldsThem) {
  const json standards = run("query.hole_standards")["standards"];
  EXPECT_TRUE(standards[0]["version"].is_number_integer());
  for (const json& standard : standards) {
    for (const json& size : standard["sizes"]) {
      // Rows of different kinds carry different keys, so each key is checked where it is present.
      for (const char* key : {"nominalDiameter", "installDiameter", "pilotDiameter", "bore", "width"}) {
        if (size.contains(key)) {
          // A whole value must still be a float, such as 3.0, so a diameter does not change its
          // JSON type from row to row.
          EXPECT_TRUE(size[key].is_number_float()) << standard["id"] << " " << key;
        }
      }
    }
  }
  const json rules = run("query.design_rules")["rules"];
  // The row positions rest on the order of the default rules: the first has maxDof, a count, and
  // the third maxOverhang, a measure.
  EXPECT_TRUE(rules[0]["maxDof"].is_number_integer());
  EXPECT_TRUE(rules[2]["maxOverhang"].is_number_float());
  EXPECT_TRUE(run("query.sheet_sizes")["sizes"][0]["shortEdge"].is_number_float());
}

}  // namespace
}  // namespace kelvo::bus
