#pragma once
// The drawing commands in process, through the registry they register into, on one part
// document: a command's result, or its refusal's id and arguments after checking that it changed
// nothing.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "bus/schema/registry.hpp"
#include "commands/command_families.hpp"
#include "document/drawing_records.hpp"
#include "document/drawing_steps.hpp"
#include "part_document.hpp"

namespace kelvo::bus::test {

// An offSheet list names exactly `ids`, in order, each reaching past the right edge only.
inline void expect_past_right(const json& off, const std::vector<std::string>& ids) {
  ASSERT_EQ(off.size(), ids.size()) << off;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    EXPECT_EQ(off[i]["id"], ids[i]) << off;
    EXPECT_GT(off[i].value("right", 0.0), 0.0) << off[i];
    for (const char* edge : {"left", "bottom", "top"}) EXPECT_FALSE(off[i].contains(edge)) << off[i];
  }
}

class DrawingCommands : public ::testing::Test {
protected:
  DrawingCommands() { register_command_families(registry); }

  Outcome run(const std::string& name, json args = json::object()) {
    part.running.name = name;
    Context context = part.context(std::move(args));
    context.registry = &registry;
    return registry.find(name)->handler(context);
  }
  json ok(const std::string& name, json args = json::object()) {
    const Outcome outcome = run(name, args);
    EXPECT_TRUE(outcome.ok) << name << " " << args << " " << outcome.error.to_json();
    return outcome.result;
  }
  // The refusal's message id and arguments ({} for none), after checking that nothing changed.
  std::pair<std::string, json> refused(const std::string& name, json args) {
    const doc::DrawingTable before = document.drawings();
    const std::uint64_t revision = document.revision();
    const std::size_t steps = document.undo_steps().size();
    const Outcome outcome = run(name, args);
    EXPECT_TRUE(document.drawings() == before) << args;
    EXPECT_EQ(document.revision(), revision) << args;
    EXPECT_EQ(document.undo_steps().size(), steps) << args;
    if (outcome.ok) {
      ADD_FAILURE() << name << " " << args << " was accepted";
      return {};
    }
    const json error = outcome.error.to_json();
    return {error.value("messageId", std::string()), error.value("messageArgs", json::object())};
  }
  doc::StepOptions options() { return {"drawing.test", "", "cl:1", ""}; }

  Registry registry;
  PartDocument part;
  doc::Document& document = part.document();
};

}  // namespace kelvo::bus::test
