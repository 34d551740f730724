// The component commands in process: the recipe creation writes and what replaying it rebuilds,
// the refusals only a replayed or in-process call can meet, and inserts served from the build
// cache with solids of their own.
#include <gtest/gtest.h>

#include "assembly/component_build.hpp"
#include "base/base64.hpp"
#include "bus/schema/registry.hpp"
#include "commands/command_families.hpp"
#include "component_frame/component_build.hpp"
#include "document/component_steps.hpp"
#include "document/recipe_json.hpp"
#include "document_frame/document_file.hpp"
#include "kernel/kernel_error.hpp"
#include "kernel/primitives.hpp"
#include "part_document.hpp"

namespace kelvo::bus {

// Declared outside the unnamed namespace on purpose: inside it, this would name a different
// function local to this file, and the call in `refusal` would not link to the command's
// definition.
CommandDef assembly_create_component();

namespace {

// Each test gets its own document and registry, while the build cache is reached through a free
// function and shared between tests. `run` takes a command from the registry, `refusal` calls the
// create handler directly, and `rebuilt` turns a recorded recipe back into bodies through the
// cache.
class ComponentHandlers : public ::testing::Test {
protected:
  ComponentHandlers() {
    register_command_families(registry);
    // Emptied before and after each test. An entry left by another test could serve a build
    // without a replay and upset the replay counts checked below.
    assembly::component_build_cache().clear();
  }
  ~ComponentHandlers() override { assembly::component_build_cache().clear(); }

  // The lookup result is dereferenced at once, so `name` must be a registered command. The
  // registry also goes into the context for the handler to use, and a null connection leaves the
  // one the part's context already has.
  Outcome run(const std::string& name, json args, Connection* connection = nullptr) {
    Context context = part.context(std::move(args));
    context.registry = &registry;
    if (connection) context.connection = connection;
    return registry.find(name)->handler(context);
  }
  // The handler itself, without the registry's guard that answers first for a body that is not
  // exact: what a command calling it directly meets.
  json refusal(json args) {
    // Taken before the call and compared after it: a refused creation must leave the document's
    // revision where it was.
    const std::uint64_t revision = part.document().revision();
    Context context = part.context(std::move(args));
    context.registry = &registry;
    const Outcome outcome = assembly_create_component().handler(context);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(part.document().revision(), revision);
    return outcome.error.to_json();
  }
  // Adds a cube with its low corner at (x, 0, 0) and returns the id of the new body. `box(5, 20)`,
  // for example, spans 20 to 25 along X. The tests count on ids following the order of the calls,
  // bd:1 first.
  std::string box(double size, double x = 0) {
    kernel::KernelError error;
    return part.add("", kernel::make_box({x, 0, 0}, size, size, size, error));
  }
  // The component must still be in the document, since the lookup is dereferenced unchecked. What
  // is returned is a reference to the stored record, not a copy.
  const doc::Component& component(
      const std::string& id) { return *part.document().find(doc::parse_number<doc::ComponentNumber>(id)); }
  // Goes through the cached build with a fresh context on the same part, so the recipe is replayed
  // against the registry without the create command running again.
  assembly::ComponentBuild rebuilt(const json& recipe) {
    Context context = part.context();
    return cached_component_build(recipe, "Rebuilt", context, registry);
  }

  Registry registry;
  test::PartDocument part;
};

TEST_F(ComponentHandlers, TheRecipeOfBodiesPastesTheirGeometryAndRebuildsThem) {
  box(10);
  box(5, 20);
  // The bodies are asked for in reverse order of creation. The recipe's names and the rebuilt
  // bodies must both follow the request, not the document.
  const Outcome created = run("assembly.create_component", {{"bodies", {"bd:2", "bd:1"}}, {"name", "Bracket"}});
  ASSERT_TRUE(created.ok) << created.error.to_json();
  const json& recipe = doc::recorded_json(component("cp:1").source);
  ASSERT_EQ(recipe.size(), 1u) << recipe;
  EXPECT_EQ(recipe[0]["command"], "feature.paste");
  EXPECT_EQ(recipe[0]["args"]["names"], json({"Box2", "Box1"}));
  const std::string content = recipe[0]["args"]["content"];
  EXPECT_EQ(content.find_first_of("+/="), std::string::npos) << "the URL-safe alphabet without padding";

  const assembly::ComponentBuild build = rebuilt(recipe);
  ASSERT_FALSE(build.failed()) << build.failure;
  ASSERT_EQ(build.bodies.size(), 2u);
  // Body 0 is the 5 mm cube that starts at x = 20, and body 1 is the 10 mm cube that ends at x =
  // 10, so the geometry came back in the requested order too.
  EXPECT_EQ(build.bodies[0].shape->bounds().min.x, 20);
  EXPECT_EQ(build.bodies[1].shape->bounds().max.x, 10);
}

TEST_F(ComponentHandlers, ASubAssemblyRecipeInsertsEachComponentOnceAndPlacesItAgain) {
  box(10);
  box(4, 30);
  ASSERT_TRUE(run("assembly.create_component", {{"bodies", {"bd:1"}}, {"name", "Plate"}}).ok);  // cp:1, oc:1
  ASSERT_TRUE(run("assembly.create_component", {{"bodies", {"bd:2"}}, {"name", "Pin"}}).ok);    // cp:2, oc:2
  doc::PartMetadata metadata;
  metadata.partNumber = "P-7";
  // Metadata on the Plate alone, so that its embedded file needs a second operation after the
  // paste.
  ASSERT_TRUE(part.document().set_metadata(doc::ComponentNumber{1}, metadata, {}));
  doc::PlacementDraft again;
  again.component = 1;
  doc::place_component(part.document(), std::move(again));  // oc:3, a second Plate
  // Two of the three placements show the same component. The first appearance of a component
  // becomes an insert that carries its whole file, and a later one only a placement.
  ASSERT_TRUE(run("assembly.create_component", {{"occurrences", {"oc:2", "oc:1", "oc:3"}}}).ok);

  const json& recipe = doc::recorded_json(component("cp:3").source);
  ASSERT_EQ(recipe.size(), 3u) << recipe;
  EXPECT_EQ(recipe[0]["command"], "assembly.insert_component");
  EXPECT_EQ(recipe[0]["args"]["name"], "Pin");
  EXPECT_EQ(recipe[1]["command"], "assembly.insert_component");
  EXPECT_EQ(recipe[1]["args"]["name"], "Plate");
  // The number is the one the component gets during the replay. Pin is inserted first and becomes
  // cp:1, Plate becomes cp:2, although Plate is cp:1 in this document.
  EXPECT_EQ(recipe[2], json({{"command", "assembly.place_component"}, {"args", {{"component", "cp:2"}}}}));
  // The content of an insert is a complete document file in base64, so it can be parsed on its
  // own. Here it holds the paste of the body followed by the metadata step.
  const DocumentFileContents plate = parse_document_file(*base64_decode(recipe[1]["args"]["content"].get<std::string>()));
  ASSERT_FALSE(plate.failed()) << plate.error_text;
  ASSERT_EQ(plate.operations.size(), 2u);
  EXPECT_EQ(plate.operations[0].command, "feature.paste");
  EXPECT_EQ(plate.operations[0].clientId, "");
  EXPECT_EQ(plate.operations[1].command, "doc.set_metadata");
  EXPECT_EQ(plate.operations[1].args, json({{"fields", {{"partNumber", "P-7"}}}}));
  EXPECT_TRUE(plate.digest.empty());

  // Replayed, the inserts bring their components along, each body filed in its own placement.
  const assembly::ComponentBuild build = rebuilt(json::array({recipe[0], recipe[1]}));
  ASSERT_FALSE(build.failed()) << build.failure;
  // Only the two inserts are replayed here, without the repeated placement, so there are two
  // definitions and one body in each of placements 1 and 2.
  ASSERT_EQ(build.import.definitions.size(), 2u);
  EXPECT_EQ(build.import.definitions[1].metadata.partNumber, "P-7");
  EXPECT_EQ(build.import.body_occurrences, (std::vector<std::uint64_t>{1, 2}));
}

TEST_F(ComponentHandlers, RefuseWhatOnlyAReplayOrAnotherCommandCanSend) {
  box(10);
  const std::string mesh = box(5, 20);
  // Turns the second cube into a body of one triangle. It is still listed in the document but has
  // no solid to copy, which is what the unwritable case needs.
  part.document().bodies().edit(mesh, [](doc::Body& body) { body.set_mesh({{0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}}); });
  ASSERT_TRUE(run("assembly.create_component", {{"bodies", {"bd:1"}}}).ok);
  // Only the component record is erased. The placement oc:1 stays and can still be named in a
  // request.
  part.document().components().erase(1);  // oc:1 now shows a component that is gone

  struct Case {
    json args;
    const char* code;
    const char* message_id;
  };
  const std::vector<Case> cases = {
      {{{"bodies", json::array()}, {"occurrences", json::array()}}, "INVALID_ARGUMENT",
       "assembly_edit.bodies_occurrences_both_empty"},
      {{{"bodies", {mesh}}}, "KERNEL_OP_FAILED", "assembly.component_unwritable"},
      {{{"occurrences", {"oc:1"}}}, "RESULT_INVALID", "component_result.member_gone"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message_id);
    const json error = refusal(c.args);
    EXPECT_EQ(error["code"], c.code) << error;
    EXPECT_EQ(error["messageId"], c.message_id) << error;
  }
  // The same request once more, to look at the hint and the full text. The earlier refusals left
  // the document alone, so it meets the same state.
  const json unwritable = refusal({{"bodies", {mesh}}});
  EXPECT_EQ(unwritable["hintId"], "assembly.bodies_valid.hint");
  EXPECT_EQ(unwritable["message"],
            "Those bodies could not be made into a component: one of the bodies to copy has no geometry behind it.")
      << unwritable;
  // The refusal names the placement that was asked for, not the component that is missing.
  EXPECT_EQ(refusal({{"occurrences", {"oc:1"}}})["entities"], json({"oc:1"}));
}

TEST_F(ComponentHandlers, TheSameFileInsertedTwiceIsReplayedOnceAndSharesNoSolid) {
  box(10);
  const Outcome first_create = run("assembly.create_component", {{"bodies", {"bd:1"}}});
  ASSERT_TRUE(first_create.ok);
  // Held by value, so the steps do not depend on the component's record while the inserts below
  // change the document.
  const json recipe = doc::recorded_json(component("cp:1").source);
  std::vector<journal::Record> operations;
  for (const json& step : recipe) {
    // Only the command and its arguments are carried over; the other fields of the record keep
    // their defaults.
    journal::Record& record = operations.emplace_back();
    record.command = step["command"];
    record.args = step["args"];
  }
  const std::string content = base64url_encode(serialise_document_file(operations, "", "", "", nullptr));

  // The counter runs on across tests, so the checks compare with this starting value and not with
  // a fixed number.
  const std::uint64_t replays = assembly::component_build_replays();
  const Outcome first = run("assembly.insert_component", {{"content", content}, {"link", false}});
  const Outcome second = run("assembly.insert_component", {{"content", content}, {"link", false}});
  ASSERT_TRUE(first.ok && second.ok) << first.error.to_json() << second.error.to_json();
  // Two inserts but one replay: the first builds and fills the cache, the second is served from
  // it.
  EXPECT_EQ(assembly::component_build_replays(), replays + 1);
  const doc::Body* one =
      part.document().find(doc::parse_number<doc::BodyNumber>(first.result["bodyIds"][0].get<std::string>()));
  const doc::Body* two =
      part.document().find(doc::parse_number<doc::BodyNumber>(second.result["bodyIds"][0].get<std::string>()));
  ASSERT_TRUE(one && two);
  // Compares the identity of the underlying shapes, not their geometry. Equal cubes are expected,
  // but a shared implementation would tie one inserted body to the other.
  EXPECT_NE(one->brep_solid().shape.impl(), two->brep_solid().shape.impl());
  // The key is computed from the recipe's steps, not from the encoded file, and must still find
  // the entry the inserts left. A null result would mean that the two keys differ.
  const std::optional<assembly::ComponentBuild> kept = assembly::component_build_cache().copy_of(
      component_build_key(recipe, "", part.context(), registry));
  ASSERT_TRUE(kept);
  EXPECT_NE(kept->bodies[0].shape->shape.impl(), one->brep_solid().shape.impl());

  // Another connection builds for itself.
  test::FakeConnection other("cl:2");
  // The same content under another connection does not hit the entry made for the first one, so
  // the count rises by one more.
  ASSERT_TRUE(run("assembly.insert_component", {{"content", content}, {"link", false}}, &other).ok);
  EXPECT_EQ(assembly::component_build_replays(), replays + 2);
}

}  // namespace
}  // namespace kelvo::bus
