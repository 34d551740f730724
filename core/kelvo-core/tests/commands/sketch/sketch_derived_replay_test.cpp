// The feature number a curve-deriving sketch edit records, through a journal replay: a record that
// carries a number gets it again, and one that carries none (a journal written before the numbers
// were kept) makes no feature, so the numbers of the records after it come out as they first did.
#include <gtest/gtest.h>

#include <vector>

#include "bus/schema/registry.hpp"
#include "bus/session/session.hpp"
#include "commands/command_families.hpp"
#include "replay/journal_replay.hpp"

namespace kelvo::bus {
namespace {

journal::Record derived_replay_record(std::string command, json args, std::uint64_t feature = 0) {
  journal::Record made;
  made.clientId = "cl:1";
  made.command = std::move(command);
  made.args = std::move(args);
  made.feature = feature;
  return made;
}

TEST(DerivedCurveFeatureNumbers, AReplayedEditTakesTheNumberItsRecordCarriesOrNone) {
  Registry registry;
  register_command_families(registry);
  const json line = {{"type", "line"}, {"start", {{"x", 0}, {"y", 0}}}, {"end", {{"x", 10}, {"y", 0}}}};
  const struct {
    const char* what;
    std::uint64_t offset_number;                  // as the offset's record carries it
    std::uint64_t box_number;                     // as the box's record carries it
    std::vector<std::uint64_t> features;          // what each record made
  } cases[] = {
      {"numbered", 3, 4, {0, 0, 0, 3, 4}},
      {"unnumbered", 0, 3, {0, 0, 0, 0, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Session session;
    const journal::ReplayResult result = journal::replay(
        {derived_replay_record("doc.new", {{"name", "Part"}}),
         derived_replay_record("sketch.new", {{"plane", "XY"}}),
         derived_replay_record("sketch.draw", {{"sketchId", "sk:1"}, {"curves", {line}}}),
         derived_replay_record("sketch.offset", {{"sketchId", "sk:1"}, {"curves", {"cu:1.0"}}, {"distance", 1}},
                               c.offset_number),
         derived_replay_record("body.box", {{"width", 1}, {"depth", 1}, {"height", 1}}, c.box_number)},
        registry, session);
    ASSERT_EQ(result.refused, 0u) << result.firstFailure;
    EXPECT_EQ(result.features, c.features);
    const doc::Document& document = *session.documents.front().document;
    EXPECT_EQ(document.find(doc::SketchNumber{1})->curves.size(), 2u);
    EXPECT_EQ(document.find_feature(3) != nullptr && document.find_feature(3)->command == "sketch.offset",
              c.offset_number == 3);
  }
}

}  // namespace
}  // namespace kelvo::bus
