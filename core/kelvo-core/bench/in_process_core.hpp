#pragma once
// A core in this process for the benchmarks that build a model through its commands: every family
// registered, one session with the rebuild states the bus gives it, and one client. Each command
// runs as the bus runs it once its frame is read, a recorded one added to the timeline; a refused
// one throws, naming the command.
#include <memory>
#include <stdexcept>
#include <string>

#include "bus/schema/registry.hpp"
#include "bus/session/session.hpp"
#include "commands/command_families.hpp"
#include "fake_connection.hpp"
#include "pipeline/timeline_entry.hpp"
#include "replay/rebuild_cache.hpp"

namespace kelvo::bench {

struct InProcessCore {
  InProcessCore() {
    bus::register_command_families(registry);
    session.rebuild_cache = std::make_shared<bus::RebuildCache>();  // as the bus gives it
  }

  bus::Outcome run(const std::string& name, json args) {
    bus::Outcome outcome = bus::run_in_process(session, registry, connection, name, std::move(args));
    if (!outcome.ok) throw std::runtime_error(name + ": " + outcome.error.message);
    return outcome;
  }

  bus::Registry registry;
  bus::Session session;
  bus::test::FakeConnection connection{"cl:1"};
};

}  // namespace kelvo::bench
