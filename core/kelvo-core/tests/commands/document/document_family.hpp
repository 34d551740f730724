#pragma once
// The document and history families' handlers run in process on one session, as the bus would run them after it
// has checked the arguments and filled their defaults.
#include <gtest/gtest.h>

#include "bus/command/connection.hpp"
#include "bus/command/context.hpp"
#include "bus/schema/registry.hpp"
#include "bus/session/session.hpp"
#include "document_commands.hpp"
#include "history_commands.hpp"
#include "fake_connection.hpp"

namespace kelvo::bus::test {

struct DocumentFamily : ::testing::Test {
  DocumentFamily() {
    register_document_commands(registry);
    register_history_commands(registry);
  }

  Outcome run(const std::string& command, json args, FakeConnection& connection, const ReplayContext* replay = nullptr) {
    Context context;
    context.args = std::move(args);
    context.session = &session;
    context.connection = &connection;
    context.registry = &registry;
    context.replay = replay;
    return registry.find(command)->handler(context);
  }
  Outcome run(const std::string& command, json args = json::object()) { return run(command, std::move(args), first); }

  Registry registry;
  Session session;
  FakeConnection first{"cl:1"};
  FakeConnection second{"cl:2"};
};

}  // namespace kelvo::bus::test
