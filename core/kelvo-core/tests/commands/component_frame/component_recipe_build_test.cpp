// Document files read as recipes, and components built from recipes by replaying them through the
// real registry in a scratch session, in process.
#include <gtest/gtest.h>

#include <random>
#include <stop_token>

#include "assembly/component_build.hpp"
#include "bus/schema/registry.hpp"
#include "commands/command_families.hpp"
#include "component_frame/component_build.hpp"
#include "component_frame/component_file.hpp"
#include "document/recipe_json.hpp"
#include "document_frame/document_file.hpp"
#include "kernel/operation_budget.hpp"
#include "part_document.hpp"

namespace kelvo::bus {
namespace {

// Recipes are taken from document text by read_component_document and turned into bodies by
// cached_component_build, which replays them through the command registry or copies an earlier
// result. Small helpers write the steps and the document text. The build cache and the replay
// counter are shared by the whole process, so the fixture clears the cache around each test, and
// tests compare the counter with a value read beforehand. The last test joins both halves by
// damaging a file's text, reading it and building whatever was readable.
json recipe_step(const std::string& command, json args) { return {{"command", command}, {"args", std::move(args)}}; }

// Makes a cube with its lowest corner at (x, 0, 0): size 5 at x 20 spans 20 to 25, clear of a size
// 10 cube at 0.
json box_step(double size, double x = 0) {
  return recipe_step("body.box", {{"width", size}, {"depth", size}, {"height", size}, {"origin", {{"x", x}, {"y", 0}, {"z", 0}}}});
}

std::string document_text(const std::vector<std::pair<std::string, json>>& operations) {
  std::vector<journal::Record> records;
  for (const auto& [command, args] : operations) {
    journal::Record& record = records.emplace_back();
    // The record is already in the vector, so its size gives numbers starting from 1. The
    // reference is used up before the next emplace_back could move the records.
    record.seq = records.size();
    record.command = command;
    record.args = args;
  }
  return serialise_document_file(records, "", "", "", nullptr);
}

TEST(ComponentFile, ReadsEveryOperationButTheDocumentsCreationInOrder) {
  json steps;
  const std::string text = document_text({{"doc.new", json::object()},
                                          {"body.box", {{"width", 4}}},
                                          {"doc.new", {{"name", "again"}}},
                                          {"feature.fillet", {{"radius", 1}}}});
  // An empty optional means the file was read; an outcome is returned only for a refusal. Both
  // doc.new records are dropped, even the one between two modelling steps.
  ASSERT_FALSE(read_component_document(text, steps));
  EXPECT_EQ(steps, json::array({recipe_step("body.box", {{"width", 4}}), recipe_step("feature.fillet", {{"radius", 1}})}));
}

TEST(ComponentFile, RefusesAnUnreadableFileAndOneThatHoldsNoPart) {
  struct Case {
    const char* what;
    std::string text;
    const char* code;
    const char* hint_id;
  };
  // The four files fall into two groups: the first two cannot be read as a document at all, while
  // the last two read well but leave no step once the creation is dropped.
  const std::vector<Case> cases = {
      {"not JSON", "this is not a document", "DOCUMENT_UNREADABLE", "component_file.unreadable.hint"},
      {"no version", "{\"operations\": []}", "DOCUMENT_UNREADABLE", "component_file.unreadable.hint"},
      {"only its creation", document_text({{"doc.new", json::object()}}), "INVALID_ARGUMENT",
       "assembly_edit.document_nothing_part_use.hint"},
      {"no operations", document_text({}), "INVALID_ARGUMENT", "assembly_edit.document_nothing_part_use.hint"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    json steps;
    const std::optional<Outcome> refused = read_component_document(c.text, steps);
    ASSERT_TRUE(refused);
    const json error = refused->error.to_json();
    EXPECT_EQ(error["code"], c.code) << error;
    EXPECT_EQ(error["hintId"], c.hint_id) << error;
    // The code is a char pointer, so it is wrapped in a string to compare the text and not the
    // address.
    if (std::string(c.code) == "INVALID_ARGUMENT") {
      EXPECT_EQ(error["messageId"], "assembly_edit.document_nothing_part_use");
      EXPECT_EQ(error["message"], "That document has nothing in it, so there is no part in it to use.");
    } else {
      // The messages of a file that cannot be read come from the document reader, so just their
      // prefix is checked.
      EXPECT_TRUE(error["messageId"].get<std::string>().starts_with("docfile.")) << error;
    }
  }
}

class RecipeBuild : public ::testing::Test {
protected:
  RecipeBuild() {
    register_command_families(registry);
    // The cache outlives the fixture; a build left by another test would make the replay counts
    // below too low.
    assembly::component_build_cache().clear();
  }
  ~RecipeBuild() override { assembly::component_build_cache().clear(); }

  // The recipe is built on behalf of the fixture's document, with a fresh context for each call.
  // The result is returned even when it failed, so the caller must check failed() before using the
  // bodies.
  assembly::ComponentBuild build(const json& recipe, const std::string& name = "Part") {
    Context context = part.context();
    context.registry = &registry;
    return cached_component_build(recipe, name, context, registry);
  }

  Registry registry;
  test::PartDocument part;
};

TEST_F(RecipeBuild, ReplaysTheRecipeAwayFromTheCallersDocumentAndCopiesItTheSecondTime) {
  const json recipe = json::array({box_step(10), box_step(5, 20)});
  const std::uint64_t revision = part.document().revision();
  // The counter keeps a running total that clearing the cache is not relied on to reset, so tests
  // look at the difference.
  const std::uint64_t replays = assembly::component_build_replays();
  const assembly::ComponentBuild first = build(recipe);
  ASSERT_FALSE(first.failed()) << first.failure;
  ASSERT_EQ(first.bodies.size(), 2u);
  EXPECT_EQ(first.bodies[0].shape->bounds().max.x, 10);
  EXPECT_EQ(first.bodies[1].shape->bounds().min.x, 20);
  // The recipe places no components, so both bodies carry occurrence 0.
  EXPECT_EQ(first.import.body_occurrences, (std::vector<std::uint64_t>{0, 0}));
  EXPECT_EQ(part.document().revision(), revision);
  EXPECT_TRUE(part.every_body().empty());

  const assembly::ComponentBuild second = build(recipe);
  EXPECT_EQ(assembly::component_build_replays(), replays + 1);
  ASSERT_EQ(second.bodies.size(), 2u);
  // The pointers differ because a cached build is handed out as a copy, so the two callers do not
  // hold the same shape object.
  EXPECT_NE(second.bodies[0].shape, first.bodies[0].shape);
  // Another name is another build.
  build(recipe, "Other");
  // One replay for "Part" and one for "Other"; the repeated "Part" added none.
  EXPECT_EQ(assembly::component_build_replays(), replays + 2);
}

TEST_F(RecipeBuild, ARefusedStepFailsTheBuildEveryTime) {
  // The fillet names an edge of body 9, while the recipe makes just one body, so the second step
  // is refused.
  const json recipe = json::array({box_step(10), recipe_step("feature.fillet", {{"edges", {"ed:9.1"}}, {"radius", 1}})});
  const std::uint64_t replays = assembly::component_build_replays();
  const assembly::ComponentBuild failed = build(recipe);
  EXPECT_TRUE(failed.failed());
  // The first step did make a box, but a failed build hands out no partial result.
  EXPECT_TRUE(failed.bodies.empty());
  EXPECT_EQ(doc::recorded_json(failed.failure_details)["messageId"], "journal.replay.record_refused") << doc::recorded_json(failed.failure_details);
  build(recipe);
  // Two calls gave two replays: a failure is not kept in the cache.
  EXPECT_EQ(assembly::component_build_replays(), replays + 2);
}

// A build broken off with its command (here its client gone before it began) is refused, and the
// next caller of the same recipe replays it whole rather than taking the part it got to.
TEST_F(RecipeBuild, ABuildItsCommandStoppedIsRefusedAndKeptForNoOne) {
  const json recipe = json::array({box_step(10), box_step(5, 20)});
  const std::uint64_t replays = assembly::component_build_replays();
  {
    std::stop_source gone;
    // The stop is requested before the build starts, so the outcome does not depend on timing.
    gone.request_stop();
    // The budget applies while this object lives. The inner block ends it before the next build,
    // which would otherwise run under the same stopped budget.
    const kernel::OperationBudgetScope budget({.client_left = gone.get_token()});
    const assembly::ComponentBuild stopped = build(recipe);
    EXPECT_TRUE(stopped.failed());
    EXPECT_TRUE(stopped.bodies.empty());
    EXPECT_EQ(doc::recorded_json(stopped.failure_details)["messageId"], "component_build.stopped")
        << doc::recorded_json(stopped.failure_details);
    ASSERT_TRUE(budget.stopped());
    EXPECT_EQ(budget.stopped()->cause, kernel::StoppedOperation::Cause::client_left);
  }
  const assembly::ComponentBuild whole = build(recipe);
  ASSERT_FALSE(whole.failed()) << whole.failure;
  EXPECT_EQ(whole.bodies.size(), 2u);
  // The stopped attempt counts as a replay too, so the total rises by 2 and shows that the second
  // call did not come from the cache.
  EXPECT_EQ(assembly::component_build_replays(), replays + 2);
}

TEST_F(RecipeBuild, StepsThatAreNoModelOperationAreRefusedAndRunNothing) {
  const std::string written = ::testing::TempDir() + "/component_recipe_written.stl";
  // A file left by an earlier run would make the last check fail, so it is removed first.
  std::filesystem::remove(written);
  // The box is a valid step, so the refusal comes from the export: it is a command but not an
  // operation that a model's recipe may hold.
  const assembly::ComponentBuild failed = build(json::array({box_step(10), recipe_step("export.stl", {{"path", written}})}));
  EXPECT_TRUE(failed.failed());
  EXPECT_EQ(doc::recorded_json(failed.failure_details)["messageId"], "journal.replay.not_replayable") << doc::recorded_json(failed.failure_details);
  EXPECT_FALSE(std::filesystem::exists(written));
}

TEST_F(RecipeBuild, MeshBodiesArriveWithTheirTrianglesAndFieldBodiesFailTheBuild) {
  const assembly::ComponentBuild meshed = build(json::array({box_step(10), recipe_step("body.to_mesh", {{"body", "bd:1"}})}));
  ASSERT_FALSE(meshed.failed()) << meshed.failure;
  // Converting to a mesh adds a body and keeps the source, so the box comes first and its mesh
  // second.
  ASSERT_EQ(meshed.bodies.size(), 2u);
  EXPECT_TRUE(meshed.bodies[0].shape);
  ASSERT_TRUE(meshed.bodies[1].mesh);
  // The triangles are a flat list of corner indices: 6 faces of 2 triangles with 3 corners each
  // make 36.
  EXPECT_EQ(meshed.bodies[1].mesh->triangles.size(), 36u);

  // A subdivision cage can be neither a solid nor a mesh in the result, so the build fails and
  // names the representation instead of dropping the body.
  const assembly::ComponentBuild cage = build(json::array({recipe_step("body.subdiv_box", {{"width", 4}, {"depth", 4}, {"height", 4}})}));
  EXPECT_TRUE(cage.failed());
  EXPECT_EQ(doc::recorded_json(cage.failure_details)["messageId"], "component_build.body_not_carried") << doc::recorded_json(cage.failure_details);
  EXPECT_EQ(doc::recorded_json(cage.failure_details)["messageArgs"]["representation"], "subdiv");
}

}  // namespace
}  // namespace kelvo::bus

namespace kelvo::bus {
namespace {

// Mutated document files from a fixed seed: each is refused cleanly or read and built, never a
// crash or a throw.
TEST_F(RecipeBuild, MutatedFilesAreRefusedOrBuiltAndNeverCrash) {
  const std::string valid = document_text({{"doc.new", json::object()},
                                           {"body.box", {{"width", 4}, {"depth", 4}, {"height", 4}}},
                                           {"assembly.create_component", {{"bodies", {"bd:1"}}}},
                                           {"body.sphere", {{"radius", 2}}}});
  // The standard fixes this generator's sequence, and plain remainders are used instead of library
  // distributions, so a failing round can be repeated with the same text.
  std::mt19937_64 rng(153);
  int built_whole = 0;
  // The characters are mostly those JSON is made of, so many edits stay close to valid. A
  // backslash, a control byte and 0xff, which is never valid in UTF-8, cover broken strings.
  const std::string alphabet = "{}[]\":,0123456789-.e nulltruefalse\\\x01\xff";
  for (int round = 0; round < 300; ++round) {
    std::string text = valid;
    const int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits; ++e) {
      // The remainder needs a text that is not empty, which the check at the end of this loop
      // keeps true.
      const std::size_t at = rng() % text.size();
      switch (rng() % 3) {
        case 0: text[at] = alphabet[rng() % alphabet.size()]; break;
        // The position is inside the text, so erase cannot throw, and it stops at the end if fewer
        // characters are left than asked for.
        case 1: text.erase(at, 1 + rng() % 8); break;
        default: text.insert(at, 1, alphabet[rng() % alphabet.size()]); break;
      }
      if (text.empty()) text = "{";
    }
    SCOPED_TRACE(round);
    json steps;
    // A refusal is a good result here, so the round ends. Text that was read goes on to be built,
    // and that build may fail as well.
    if (read_component_document(text, steps)) continue;
    ASSERT_TRUE(steps.is_array());
    if (!build(steps).failed()) ++built_whole;
  }
  // Without this the test could pass with every file refused, and would say nothing about building
  // damaged ones.
  EXPECT_GT(built_whole, 0) << "no mutation reached a build that ran to its end";
}

}  // namespace
}  // namespace kelvo::bus
