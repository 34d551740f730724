#pragma once
// Commands that make and measure geometry, run in process on one open document the way the bus runs
// them: argument defaults and the schema check first, then the handler with its all-or-nothing guard.
#include <gtest/gtest.h>

#include <string>

#include "bus/command/context.hpp"
#include "bus/schema/registry.hpp"
#include "bus/session/session.hpp"
#include "commands/command_families.hpp"
#include "fake_connection.hpp"
#include "pipeline/command_pipeline.hpp"

namespace kelvo::bus::test {

struct GeometryFamily : ::testing::Test {
  GeometryFamily() {
    register_command_families(registry);
    session.documents[0].put_document(doc::Document("Part", "mm"));
  }

  Outcome run(const std::string& command, json args = json::object()) {
    const CommandDef* definition = registry.find(command);
    EXPECT_NE(definition, nullptr) << command;
    if (!definition) return Outcome::failure(Error{});
    return run_definition(*definition, std::move(args));
  }

  // The same for a definition as its family made it, without the registry's guards around the
  // handler: what the handler itself answers for input a guard would refuse first.
  Outcome run_definition(const CommandDef& definition, json args) {
    PreparedArguments prepared =
        prepare_arguments(definition, std::move(args), session.slot_for(client.client_id()), nullptr);
    if (!prepared.ok) return Outcome::failure(prepared.error);
    Context prepared_context = context(std::move(prepared.args));
    return run_handler(definition, prepared_context).outcome;
  }

  // A context on this document and client, for calling a handler straight, past every guard.
  Context context(json args) {
    Context made;
    made.args = std::move(args);
    made.session = &session;
    made.connection = &client;
    made.registry = &registry;
    return made;
  }

  // The result of a call that must succeed.
  json made(const std::string& command, json args) {
    Outcome outcome = run(command, std::move(args));
    EXPECT_TRUE(outcome.ok) << command << ": " << outcome.error.message;
    return outcome.result;
  }

  DocumentSlot& slot() { return session.documents[0]; }
  doc::Document& document() { return *slot().document; }

  Registry registry;
  Session session;
  FakeConnection client{"cl:1"};
};

// A straight line as sketch.draw takes it.
inline json sketch_line(double x0, double y0, double x1, double y1) {
  return {{"type", "line"}, {"start", {{"x", x0}, {"y", y0}}}, {"end", {{"x", x1}, {"y", y1}}}};
}

// A point or vector of a reply, {"x", "y", "z"}, within the tolerance.
inline void expect_point(const json& point, double x, double y, double z, double tolerance = 1e-6) {
  ASSERT_TRUE(point.is_object()) << point;
  EXPECT_NEAR(point["x"].get<double>(), x, tolerance) << point;
  EXPECT_NEAR(point["y"].get<double>(), y, tolerance) << point;
  EXPECT_NEAR(point["z"].get<double>(), z, tolerance) << point;
}

}  // namespace kelvo::bus::test
