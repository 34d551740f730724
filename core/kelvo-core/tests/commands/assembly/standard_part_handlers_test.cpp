// Standard parts and mirrored components in process, where the document model shows what the bus
// does not: the stored recipes, the thread faces found in a scratch replay, the numbers a mirrored
// recipe names its nested parts by, and the part a reused designation is built from.
#include <gtest/gtest.h>

#include "assembly/component_build.hpp"
#include "base/base64.hpp"
#include "bus/schema/registry.hpp"
#include "commands/command_families.hpp"
#include "component_frame/component_build.hpp"
#include "document/component_steps.hpp"
#include "document/recipe_json.hpp"
#include "document_frame/document_file.hpp"
#include "kernel/geometry_digest.hpp"
#include "kernel/kernel_error.hpp"
#include "kernel/primitives.hpp"
#include "kernel/solid.hpp"
#include "part_document.hpp"

namespace kelvo::bus {
namespace {

class StandardPartHandlers : public ::testing::Test {
protected:
  StandardPartHandlers() {
    register_command_families(registry);
    assembly::component_build_cache().clear();
  }
  ~StandardPartHandlers() override { assembly::component_build_cache().clear(); }

  Outcome run(const std::string& name, json args) {
    Context context = part.context(std::move(args));
    context.registry = &registry;
    return registry.find(name)->handler(context);
  }
  json result(const std::string& name, json args) {
    const Outcome outcome = run(name, std::move(args));
    EXPECT_TRUE(outcome.ok) << name << ": " << outcome.error.to_json();
    return outcome.result;
  }
  std::string add_box(double size, double x, double z = 0) {
    kernel::KernelError error;
    return part.add("", kernel::make_box({x, 0, z}, size, size, size, error));
  }
  const doc::Component& component(
      const std::string& id) { return *part.document().find(doc::parse_number<doc::ComponentNumber>(id)); }
  // The recipe a step of a mirrored recipe embeds, read back from its document file.
  static std::vector<journal::Record> embedded(const json& step) {
    const DocumentFileContents file = parse_document_file(*base64_decode(step["args"]["content"].get<std::string>()));
    EXPECT_FALSE(file.failed()) << file.error_text;
    return file.operations;
  }

  Registry registry;
  test::PartDocument part;
};

TEST_F(StandardPartHandlers, StoredRecipesCarryTheThreadOnlyWhereThereIsOne) {
  const json washer = result("assembly.insert_standard_part", {{"standard", "iso_metric"}, {"size", "M3"}, {"part", "washer"}});
  const doc::Component& washer_part = component(washer["componentId"]);
  const json& washer_recipe = doc::recorded_json(washer_part.source);
  EXPECT_EQ(washer_recipe.size(), 3u) << washer_recipe;
  for (const json& step : washer_recipe) EXPECT_NE(step["command"], "feature.thread");
  EXPECT_EQ(washer_part.metadata.description, "ISO 7089 M3");

  const json screw = result("assembly.insert_standard_part",
                            {{"standard", "iso_metric"}, {"size", "M3"}, {"part", "socketHeadCapScrew"}, {"length", 10}});
  const json& recipe = doc::recorded_json(component(screw["componentId"]).source);
  ASSERT_EQ(recipe.size(), 7u) << recipe;
  const json& thread = recipe[6];
  EXPECT_EQ(thread["command"], "feature.thread");
  EXPECT_EQ(thread["args"]["pitch"], 0.5);

  // The faces named are the shank's: cylinders of the nominal radius below the head, and all of them.
  json plain = recipe;
  plain.erase(6);
  Context context = part.context();
  assembly::RecipeFailure failure;
  const std::vector<std::string> faces = find_thread_faces(plain, 1.5, context, registry, failure);
  EXPECT_EQ(json(faces), thread["args"]["faces"]);
  ASSERT_FALSE(faces.empty()) << failure.text;
  const assembly::ComponentBuild built = cached_component_build(plain, "shank", context, registry);
  ASSERT_FALSE(built.failed()) << built.failure;
  const kernel::Shape& shape = built.bodies.at(0).shape->shape;
  std::size_t shank_faces = 0;
  for (std::uint64_t i = 0; i < shape.face_count(); ++i) {
    kernel::KernelError error;
    const kernel::Face face = kernel::face_at(shape, i, error);
    if (face.surface != "cylinder") continue;
    if (std::abs(face.radius - 1.5) < 1e-6) {
      ++shank_faces;
      EXPECT_LE(face.box.max.z, 1e-9);
    } else {
      EXPECT_NEAR(face.radius, 2.75, 1e-9) << "only the head is another cylinder";
    }
  }
  EXPECT_EQ(faces.size(), shank_faces);
  // Found once: asked again, with the replay's scratch session gone, the same ids come back.
  assembly::component_build_cache().clear();
  EXPECT_EQ(find_thread_faces(plain, 1.5, context, registry, failure), faces);
  EXPECT_EQ(find_thread_faces(plain, 1.5, context, registry, failure), faces);

  const json nut = result("assembly.insert_standard_part", {{"standard", "iso_metric"}, {"size", "M3"}, {"part", "hexNut"}});
  EXPECT_EQ(doc::recorded_json(component(nut["componentId"]).source).back()["command"], "feature.thread");

  // A recipe that builds no first body, or none of the radius, is a fault in the recipe.
  const std::vector<std::string> none = find_thread_faces(plain, 0.7, context, registry, failure);
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(failure.message, json({{"message", "the part's thread face could not be found"},
                                   {"messageId", "assembly.standard_part.no_thread_face"}}));
  EXPECT_TRUE(find_thread_faces(json::array({{{"command", "sketch.new"}, {"args", {{"plane", "XY"}}}}}), 1.5, context,
                                registry, failure)
                  .empty());
  EXPECT_EQ(failure.message["messageId"], "assembly.standard_part.no_body");
}

TEST_F(StandardPartHandlers, AReusedDesignationIsBuiltFromItsOwnRecipeNotReplayedAgain) {
  const json args = {{"standard", "heat_set_metric"}, {"size", "M3"}, {"part", "insert"}};
  result("assembly.insert_standard_part", args);
  const std::uint64_t replays = assembly::component_build_replays();
  const json again = result("assembly.insert_standard_part", args);
  EXPECT_EQ(again["reused"], true);
  EXPECT_EQ(assembly::component_build_replays(), replays) << "served by the build cache";
  // An edited description makes it another part.
  doc::PartMetadata changed;
  changed.description = "kept";
  ASSERT_TRUE(part.document().set_metadata(doc::ComponentNumber{1}, changed, {}));
  EXPECT_EQ(result("assembly.insert_standard_part", args)["reused"], false);
}

// Two placements of one part served from the build cache are what two replays would have built:
// the copies handed out share nothing, not even the location data of the cached build, which the
// digest writes once when two bodies share it. Here the cache is warmed by another document first,
// as the core's one cache is by every document a session had open before.
TEST_F(StandardPartHandlers, PartsServedFromTheCacheDigestAsTheSameDocumentRebuiltByReplays) {
  const json at_18 = {{"standard", "iso_metric"}, {"size", "M4"}, {"part", "hexNut"}, {"origin", {{"x", 18}}}};
  json at_30 = at_18;
  at_30["origin"]["x"] = 30;
  const auto digest_of = [](test::PartDocument& document) {
    std::vector<kernel::Shape> shapes;
    for (const doc::Body* body : document.every_body()) shapes.push_back(body->find_brep_solid()->shape);
    kernel::KernelError error;
    std::string digest = kernel::brep_digest(shapes, error);
    EXPECT_FALSE(error.reports_failure()) << error.message;
    return digest;
  };
  const auto insert_into = [this](test::PartDocument& document, const json& args) {
    Context context = document.context(args);
    context.registry = &registry;
    const Outcome outcome = registry.find("assembly.insert_standard_part")->handler(context);
    ASSERT_TRUE(outcome.ok) << outcome.error.to_json();
  };

  insert_into(part, at_18);
  test::PartDocument live;
  const std::uint64_t replays = assembly::component_build_replays();
  insert_into(live, at_18);
  insert_into(live, at_30);
  ASSERT_EQ(assembly::component_build_replays(), replays) << "both served by the build cache";

  test::PartDocument rebuilt;
  for (const json& args : {at_18, at_30}) {
    assembly::component_build_cache().clear();
    insert_into(rebuilt, args);
  }
  ASSERT_EQ(rebuilt.every_body().size(), 2u);
  EXPECT_EQ(digest_of(live), digest_of(rebuilt));
}

TEST_F(StandardPartHandlers, RefusalsTheSchemaKeepsFromTheBus) {
  const std::uint64_t revision = part.document().revision();
  for (const json& args : {json{{"standard", "iso_metric"}, {"size", "M3"}, {"part", "rivet"}}, json::object()}) {
    const Outcome outcome = run("assembly.insert_standard_part", args);
    ASSERT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.error.to_json()["messageId"], "assembly_edit.part_build_places");
  }
  const Outcome no_occurrence = run("assembly.mirror_component", {{"plane", "XY"}});
  ASSERT_FALSE(no_occurrence.ok);
  EXPECT_EQ(no_occurrence.error.to_json()["messageId"], "assembly_edit.occurrence_required");
  EXPECT_EQ(part.document().revision(), revision);
}

TEST_F(StandardPartHandlers, TwoPlacementsOfOnePartShareOneMirroredDefinition) {
  add_box(2, 0);
  result("assembly.create_component", {{"bodies", {"bd:1"}}, {"name", "Pin"}});  // cp:1, oc:1
  result("assembly.place_component", {{"component", "cp:1"}});                     // oc:2
  result("assembly.create_component", {{"occurrences", {"oc:1", "oc:2"}}, {"name", "Pair"}});  // cp:2, oc:3
  const json mirrored = result("assembly.mirror_component", {{"occurrence", "oc:3"}, {"plane", "XZ"}});
  const json& recipe = doc::recorded_json(component(mirrored["componentId"]).source);
  ASSERT_EQ(recipe.size(), 2u) << recipe;
  EXPECT_EQ(recipe[0]["command"], "assembly.insert_component");
  EXPECT_EQ(recipe[0]["args"]["name"], "Pin Mirror");
  EXPECT_EQ(recipe[1], json({{"command", "assembly.place_component"}, {"args", {{"component", "cp:1"}}}}));
  std::vector<std::uint64_t> nested;
  for (const doc::Occurrence& placement : part.document().occurrences()) {
    if (placement.parent.value == doc::parse_entity_id(mirrored["occurrenceId"].get<std::string>())->index) {
      nested.push_back(placement.component.value);
    }
  }
  ASSERT_EQ(nested.size(), 2u);
  EXPECT_EQ(nested[0], nested[1]);
  EXPECT_EQ(component("cp:" + std::to_string(nested[0])).name, "Pin Mirror");
}

TEST_F(StandardPartHandlers, AMirroredSubAssemblyNamesEachNestedPartByItsNumberOnReplay) {
  add_box(2, 0, 1);
  add_box(1, 5, 1);
  result("assembly.create_component", {{"bodies", {"bd:1"}}, {"name", "Inner"}});  // cp:1, oc:1
  result("assembly.create_component", {{"occurrences", {"oc:1"}}, {"name", "Mid"}});  // cp:2, oc:2
  result("assembly.create_component", {{"bodies", {"bd:2"}}, {"name", "Leaf"}});   // cp:3, oc:3
  result("assembly.place_component", {{"component", "cp:3"}});                      // oc:4
  result("assembly.place_component", {{"component", "cp:3"}});                      // oc:5
  result("assembly.create_component", {{"occurrences", {"oc:2", "oc:3", "oc:4", "oc:5"}}, {"name", "Outer"}});
  doc::PartMetadata metadata;
  metadata.partNumber = "L-1";
  metadata.material = "Brass";
  ASSERT_TRUE(part.document().set_metadata(doc::ComponentNumber{3}, metadata, {}));

  const json mirrored = result("assembly.mirror_component", {{"occurrence", "oc:6"}, {"plane", "XY"}, {"name", "Right"}});
  const doc::Component& outer = component(mirrored["componentId"]);
  EXPECT_EQ(outer.name, "Right");
  const json& recipe = doc::recorded_json(outer.source);
  ASSERT_EQ(recipe.size(), 4u) << recipe;
  EXPECT_EQ(recipe[0]["command"], "assembly.insert_component");
  EXPECT_EQ(recipe[0]["args"]["name"], "Mid Mirror");
  EXPECT_EQ(recipe[1]["command"], "assembly.insert_component");
  EXPECT_EQ(recipe[1]["args"]["name"], "Leaf Mirror");
  // Mid Mirror is cp:1 on replay and brings Inner Mirror as cp:2, so Leaf Mirror is cp:3.
  const json place_leaf = {{"command", "assembly.place_component"}, {"args", {{"component", "cp:3"}}}};
  EXPECT_EQ(recipe[2], place_leaf);
  EXPECT_EQ(recipe[3], place_leaf);

  const std::vector<journal::Record> mid = embedded(recipe[0]);
  ASSERT_EQ(mid.size(), 1u);
  EXPECT_EQ(mid[0].command, "assembly.insert_component");
  EXPECT_EQ(mid[0].args["name"], "Inner Mirror");
  const std::vector<journal::Record> leaf = embedded(recipe[1]);
  ASSERT_EQ(leaf.size(), 2u);
  EXPECT_EQ(leaf[0].command, "feature.paste");
  EXPECT_EQ(leaf[1].command, "doc.set_metadata");
  EXPECT_EQ(leaf[1].args, json({{"fields", {{"material", "Brass"}}}}));

  // The definitions the document made, one per distinct nested part, with the nesting kept.
  std::size_t definitions = 0;
  for (const doc::Component& made : part.document().components()) {
    if (made.name.ends_with(" Mirror")) ++definitions;
  }
  EXPECT_EQ(definitions, 3u);

  // Replayed from the recipe, the same four nested placements and four reflected bodies.
  Context context = part.context();
  const assembly::ComponentBuild build = cached_component_build(recipe, "Again", context, registry);
  ASSERT_FALSE(build.failed()) << build.failure;
  EXPECT_EQ(build.bodies.size(), mirrored["bodyIds"].size());
  EXPECT_EQ(build.import.occurrences.size(), 5u);
  for (const doc::ResultBody& body : build.bodies) EXPECT_LE(body.shape->bounds().max.z, -1 + 1e-9);
}

}  // namespace
}  // namespace kelvo::bus
