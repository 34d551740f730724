#pragma once
// A session whose document was built by replaying recorded commands, the way a recovered or
// reopened document is built, with the real command families and the test-only modelling
// commands registered; and the timeline handlers run on it in process.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/journal.hpp"
#include "bus/command/context.hpp"
#include "bus/schema/registry.hpp"
#include "bus/session/session.hpp"
#include "commands/command_families.hpp"
#include "fake_connection.hpp"
#include "replay/branch_replay.hpp"
#include "replay/journal_replay.hpp"
#include "replay/rebuild_cache.hpp"
#include "timeline_test_commands.hpp"

namespace kelvo::bus::test {

struct TimelineFixture : ::testing::Test {
  TimelineFixture() {
    register_command_families(registry);
    kelvo::test::register_timeline_test_commands(registry, &runs);
    // As the bus gives the session whose commands it runs.
    session.rebuild_cache = std::make_shared<RebuildCache>();
  }

  static journal::Record record(std::string command, json args = json::object()) {
    journal::Record made;
    made.clientId = "cl:1";
    made.command = std::move(command);
    made.args = std::move(args);
    return made;
  }

  // doc.new, then the given records, replayed into the session's first slot and recorded in its
  // timeline as the bus records them.
  void build(std::vector<journal::Record> records, bool new_document = true) {
    if (new_document) records.insert(records.begin(), record("doc.new", {{"name", "Part"}}));
    const ReplayCounts counts = replay_journal(records, registry, session);
    ASSERT_EQ(counts.failed, 0u) << counts.first_failure;
    runs.by_command.clear();
  }

  Outcome run(const std::string& command, json args, FakeConnection& caller) {
    Context context;
    context.args = std::move(args);
    context.session = &session;
    context.connection = &caller;
    context.registry = &registry;
    context.command = registry.find(command);
    return context.command->handler(context);
  }
  Outcome run(const std::string& command, json args = json::object()) { return run(command, std::move(args), first); }

  Context context_of(FakeConnection& caller) {
    Context context;
    context.session = &session;
    context.connection = &caller;
    context.registry = &registry;
    return context;
  }

  DocumentSlot& slot() { return session.documents.front(); }
  doc::Document& document() { return *slot().document; }
  json model() { return kelvo::test::model_summary(slot()); }

  // The slot's recipe, replayed afresh against the document's parameters, builds the bodies and
  // the exact geometry the document holds.
  void expect_recipe_rebuilds_the_model() {
    Session fresh;
    const std::vector<doc::DocumentParameter> parameters(document().parameters().begin(), document().parameters().end());
    const journal::ReplayResult replay = journal::replay(plain_records(slot().timeline), registry, fresh, parameters);
    EXPECT_EQ(replay.refused, 0u) << replay.firstFailure;
    const json rebuilt = kelvo::test::model_summary(fresh.documents.front());
    const json held = model();
    EXPECT_EQ(rebuilt["bodies"], held["bodies"]);
    EXPECT_EQ(rebuilt["geometryDigest"], held["geometryDigest"]);
  }

  Registry registry;
  kelvo::test::HandlerRuns runs;
  Session session;
  FakeConnection first{"cl:1"};
  FakeConnection second{"cl:2"};
};

inline journal::Record box(double size) { return TimelineFixture::record("body.test_box", {{"size", size}}); }
inline journal::Record grow(const std::string& body, double by) {
  return TimelineFixture::record("feature.test_grow", {{"body", body}, {"by", by}});
}
inline journal::Record plane(double distance) {
  return TimelineFixture::record("construct.test_plane", {{"type", "offset"}, {"distance", distance}});
}
inline journal::Record pad(const std::string& on, double size) {
  return TimelineFixture::record("feature.test_pad", {{"plane", on}, {"size", size}});
}

}  // namespace kelvo::bus::test
