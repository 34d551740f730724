#pragma once
// The in-process command path for benchmarks of commands: argument defaults, the schema check, the
// all-or-nothing guard and the handler, as the bus runs them once a frame has been read.
#include <string>

#include "bus/context.hpp"
#include "bus/registry.hpp"
#include "bus/session.hpp"
#include "command_pipeline.hpp"
#include "fake_connection.hpp"

namespace kelvo::bench {

// One session with one open document and every command registered, driven the way the bus drives
// a handler once a frame has been read.
struct CommandPath {
  CommandPath() {
    bus::register_command_families(registry);
    fresh_document();
  }

  void fresh_document() { session.documents[0].put_document(doc::Document("Part", "mm")); }

  bus::Outcome run(const std::string& name, const json& args) {
    const bus::CommandDef& command = *registry.find(name);
    bus::PreparedArguments prepared =
        bus::prepare_arguments(command, args, session.slot_for(connection.client_id()), nullptr);
    bus::Context context;
    context.args = std::move(prepared.args);
    context.session = &session;
    context.connection = &connection;
    return bus::run_handler(command, context).outcome;
  }

  bus::Registry registry;
  bus::Session session;
  bus::test::FakeConnection connection;
};

}  // namespace kelvo::bench
