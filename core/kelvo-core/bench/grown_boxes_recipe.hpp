#pragma once
// The recipe the replay benchmarks rebuild: a new document, then boxes of growing size, each grown
// once by the test-only modelling commands, so that every other record makes a feature; and a
// session that holds the document a recipe builds, with a caller to run commands on it.
#include <memory>
#include <string>
#include <vector>

#include "base/journal.hpp"
#include "bus/schema/registry.hpp"
#include "bus/session/session.hpp"
#include "commands/command_families.hpp"
#include "fake_connection.hpp"
#include "kelvo/json.hpp"
#include "pipeline/timeline_entry.hpp"
#include "replay/branch_replay.hpp"
#include "replay/rebuild_cache.hpp"
#include "timeline_test_commands.hpp"

namespace kelvo::bench {

inline journal::Record bench_record(std::string command, json args) {
  journal::Record record;
  record.clientId = "cl:1";
  record.command = std::move(command);
  record.args = std::move(args);
  return record;
}

inline std::vector<journal::Record> grown_boxes_recipe(int boxes) {
  std::vector<journal::Record> records{bench_record("doc.new", json::object())};
  for (int i = 1; i <= boxes; ++i) {
    records.push_back(bench_record("body.test_box", {{"size", 10 + i}}));
    records.push_back(bench_record("feature.test_grow", {{"body", "bd:" + std::to_string(i)}, {"by", 1}}));
  }
  return records;
}

struct ReplayedRecipe {
  explicit ReplayedRecipe(const std::vector<journal::Record>& records) {
    bus::register_command_families(registry);
    test::register_timeline_test_commands(registry);
    // As the bus gives the session whose commands it runs.
    session.rebuild_cache = std::make_shared<bus::RebuildCache>();
    bus::replay_journal(records, registry, session);
  }

  // The command as the bus runs it once its frame is read, a recorded one added to the timeline.
  bus::Outcome run(const std::string& name, json args) {
    return bus::run_in_process(session, registry, connection, name, std::move(args));
  }

  bus::Registry registry;
  bus::Session session;
  bus::test::FakeConnection connection{"cl:1"};
};

}  // namespace kelvo::bench
