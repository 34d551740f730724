// Component builds independent of the replay: recipe steps as records, what a scratch document's
// components, placements and bodies become, deep copies that share no topology, and the build
// cache with its key.
#include <gtest/gtest.h>

#include <memory>

#include "assembly/component_build.hpp"
#include "assembly/recipe.hpp"
#include "document/document.hpp"
#include "document/recipe_json.hpp"
#include "shape/shape_impl.hpp"
#include "test_shapes.hpp"

namespace kelvo::assembly {
namespace {

using kernel::test::box_shape;
using kernel::test::wrapped;

// Wraps a bare topology in a kernel solid and puts it behind the shared handle that
// ResultBody::shape holds, so copying the body copies the handle and leaves the topology shared.
doc::ShapeHandle solid_of(TopoDS_Shape shape) { return std::make_shared<kernel::Solid>(wrapped(std::move(shape))); }

// A right triangle in the plane z = 0: nine coordinates make vertices 0, 1 and 2. Calls return
// equal values, so a captured mesh can be compared with a fresh one.
mesh::Triangles one_triangle() { return {{0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}}; }

// The undo records go into a local list and are dropped on return. Occurrence 0 leaves the body
// loose; the returned id text is what bodies().edit takes.
std::string add_body(doc::Document& document, doc::ResultBody body, std::uint64_t occurrence = 0) {
  std::vector<doc::UndoRecord> records;
  return document.add_body_from_shape(std::move(body), doc::PlacementNumber{occurrence}, 0, records);
}

// A cube with edges of `size`, without face names: a test that compares names has to set them
// itself.
doc::ResultBody exact_body(const std::string& name, double size) {
  doc::ResultBody body;
  body.name = name;
  body.shape = solid_of(box_shape(size, size, size));
  return body;
}

// The number is drawn from the document's own table, so it is returned for placements to refer to.
// The part number derives from the name, "Wheel" giving "Wheel-1", which tells the captured
// definitions apart, and the one-step recipe gives `source` something to compare.
std::uint64_t add_component(doc::Document& document, const std::string& name) {
  doc::Component component;
  component.number = document.components().take_number();
  component.name = name;
  component.source = doc::recorded(json::array({{{"command", "body.box"}, {"args", json::object()}}}));
  component.metadata.partNumber = name + "-1";
  return document.components().put(std::move(component)).number;
}

// The caller picks the number instead of drawing it, so a placement can name a parent that is put
// into the document later, as 1 does with 3.
std::uint64_t add_placement(doc::Document& document, std::uint64_t number, std::uint64_t component,
                            std::uint64_t parent, bool grounded = false) {
  doc::Occurrence placement;
  placement.number = number;
  placement.component = doc::ComponentNumber{component};
  placement.parent = doc::PlacementNumber{parent};
  placement.grounded = grounded;
  document.occurrences().put(std::move(placement));
  return number;
}

// TShape() is the handle to the underlying topology, so equality means the very same object and
// not merely equal geometry. The roots are compared first, then each face of one with each face of
// the other, because two separate roots can still hold a common face. Edges and vertices are not
// compared.
bool shares_topology(const kernel::Solid& a, const kernel::Solid& b) {
  if (a.shape.impl()->shape.TShape() == b.shape.impl()->shape.TShape()) return true;
  for (const TopoDS_Face& face : a.shape.impl()->faces) {
    for (const TopoDS_Face& other : b.shape.impl()->faces) {
      if (face.TShape() == other.TShape()) return true;
    }
  }
  return false;
}

// Five entries must give five records, even for the bare number 7, so that a record's position
// still tells which step it came from.
TEST(RecipeRecords, OneRecordPerStepInOrderWithWhatTheStepLeftOut) {
  const json steps = json::array({{{"command", "body.box"}, {"args", {{"width", 5}}}},
                                  {{"command", "feature.fillet"}},
                                  {{"args", {{"radius", 1}}}},
                                  {{"command", "body.sphere"}, {"args", nullptr}},
                                  7});
  const std::vector<journal::Record> records = recipe_records(steps, "cl:4");
  ASSERT_EQ(records.size(), 5u);
  struct Expected {
    const char* command;
    json args;
  };
  // A nullptr here is JSON null. Missing args, args written as null and an entry that is no object
  // all end as null, while a missing command ends as an empty text.
  const std::vector<Expected> expected = {
      {"body.box", {{"width", 5}}}, {"feature.fillet", nullptr}, {"", {{"radius", 1}}}, {"body.sphere", nullptr},
      {"", nullptr}};
  for (std::size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE(i);
    // Sequence numbers count from 1: the record at index 0 has seq 1.
    EXPECT_EQ(records[i].seq, i + 1);
    EXPECT_EQ(records[i].clientId, "cl:4");
    EXPECT_EQ(records[i].command, expected[i].command);
    EXPECT_EQ(records[i].args, expected[i].args);
    EXPECT_EQ(records[i].feature, 0u);
    EXPECT_TRUE(records[i].bodies.empty());
  }
  // A null recipe gives no records at all, not one record made from the null.
  EXPECT_TRUE(recipe_records(nullptr, "cl:1").empty());
}

// The capture turns document numbers into references within the build. Components are counted from
// 0, while for parents and body placements 0 is reserved for none.
TEST(ComponentCapture, PlacementsKeepTheirComponentParentAndGroundingAndBodiesTheirPlacement) {
  doc::Document document("Part", "mm");
  const std::uint64_t frame = add_component(document, "Frame");
  const std::uint64_t wheel = add_component(document, "Wheel");
  // oc:1 nests in oc:3, which the document lists after it: the link cannot survive the capture.
  add_placement(document, 1, wheel, 3);
  add_placement(document, 2, frame, 0, true);
  add_placement(document, 3, frame, 0);
  add_placement(document, 4, wheel, 2);
  add_body(document, exact_body("Loose", 5));
  add_body(document, exact_body("Spoke", 2), 4);
  // This body has a mesh and no exact shape, so the capture has to carry the mesh and its
  // self-intersection state instead of a shape handle.
  doc::ResultBody triangles;
  triangles.name = "Tread";
  triangles.mesh = one_triangle();
  triangles.mesh_self_intersection = mesh::SelfIntersection::clean;
  add_body(document, triangles, 1);
  document.metadata().description = "Cart";

  ComponentBuild build;
  collect_component_build(document, build);
  ASSERT_FALSE(build.failed()) << build.failure;
  ASSERT_EQ(build.import.definitions.size(), 2u);
  EXPECT_EQ(build.import.definitions[0].name, "Frame");
  EXPECT_EQ(build.import.definitions[1].metadata.partNumber, "Wheel-1");
  EXPECT_EQ(build.import.definitions[1].source, document.components().find(wheel)->source);
  // Each row is component index, parent, grounded. Placement 4 is a Wheel, definition 1, under
  // placement 2, which gives {1, 2, 0}; placement 1 is a Wheel too, but its parent 3 comes later
  // and falls back to 0.
  const std::vector<std::array<std::uint64_t, 3>> placements = {{1, 0, 0}, {0, 0, 1}, {0, 0, 0}, {1, 2, 0}};
  ASSERT_EQ(build.import.occurrences.size(), placements.size());
  for (std::size_t i = 0; i < placements.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(build.import.occurrences[i].component_index, placements[i][0]);
    EXPECT_EQ(build.import.occurrences[i].parent_index, placements[i][1]);
    EXPECT_EQ(build.import.occurrences[i].grounded, placements[i][2] == 1);
  }
  // One entry for each body, in the order they were added: Loose has no placement, Spoke sits in 4
  // and Tread in 1. The list runs parallel to build.bodies.
  EXPECT_EQ(build.import.body_occurrences, (std::vector<std::uint64_t>{0, 4, 1}));
  EXPECT_EQ(build.metadata.description, "Cart");

  ASSERT_EQ(build.bodies.size(), 3u);
  const doc::Body* loose = document.find(doc::BodyNumber{1});
  EXPECT_EQ(build.bodies[0].shape, loose->shape);  // shared until copied
  EXPECT_EQ(build.bodies[0].name, "Loose");
  EXPECT_EQ(build.bodies[0].shape_text, "placement");
  EXPECT_EQ(build.bodies[0].face_names, loose->face_names);
  EXPECT_FALSE(build.bodies[2].shape);
  ASSERT_TRUE(build.bodies[2].mesh);
  EXPECT_EQ(*build.bodies[2].mesh, one_triangle());
  EXPECT_EQ(build.bodies[2].mesh_self_intersection, mesh::SelfIntersection::clean);
}

// The first body could be carried and the second could not, so the case also covers a failure that
// comes after a body that is fine.
TEST(ComponentCapture, ABodyAComponentCannotCarryFailsTheBuildNamingIt) {
  for (const char* representation : {"field", "subdiv"}) {
    SCOPED_TRACE(representation);
    doc::Document document("Part", "mm");
    add_body(document, exact_body("Plate", 5));
    const std::string lattice = add_body(document, exact_body("Lattice1", 5));
    // The body starts exact and is switched to the other representation with an empty value. Its
    // name stays, which is why the failure text can begin with Lattice1.
    document.bodies().edit(lattice, [&](doc::Body& body) {
      // `representation` is a const char*, so one side has to be a std::string for == to compare
      // the characters and not the pointers.
      if (representation == std::string("field")) {
        body.set_field({});
      } else {
        body.set_subdiv({});
      }
    });
    ComponentBuild build;
    collect_component_build(document, build);
    EXPECT_EQ(build.failure, "Lattice1 is a " + std::string(representation) +
                                 " body, and a component carries only exact and mesh bodies");
    EXPECT_EQ(doc::recorded_json(build.failure_details)["messageId"], "component_build.body_not_carried");
    // A failed capture leaves no partial result: Plate must not remain in the list although
    // nothing is wrong with it.
    EXPECT_TRUE(build.bodies.empty());
  }
}

// One exact body and one mesh body are copied together: the first must get new topology, the
// second has none and can simply compare equal.
TEST(ComponentBuildCopy, SharesNoTopologyAndKeepsEveryOtherField) {
  ComponentBuild build;
  build.bodies.push_back(exact_body("Block", 4));
  // One name for each of the six faces of the box, so a copy that lost or reordered them would
  // show.
  build.bodies.back().face_names = {"a", "b", "c", "d", "e", "f"};
  doc::ResultBody triangles;
  triangles.mesh = one_triangle();
  build.bodies.push_back(triangles);
  build.import.body_occurrences = {0, 1};
  build.import.occurrences.push_back({0, 0, true});
  build.metadata.material = "Steel";

  const std::optional<ComponentBuild> copy = copy_component_build(build);
  ASSERT_TRUE(copy);
  ASSERT_EQ(copy->bodies.size(), 2u);
  const kernel::Solid& source = *build.bodies[0].shape;
  const kernel::Solid& copied = *copy->bodies[0].shape;
  // Two Solid objects at different addresses may still refer to one topology, so this check alone
  // proves little and the next one looks at the faces.
  EXPECT_NE(&source, &copied);
  EXPECT_FALSE(shares_topology(source, copied));
  EXPECT_EQ(copied.shape.face_count(), source.shape.face_count());
  EXPECT_EQ(copied.face_labels, source.face_labels);
  EXPECT_EQ(copy->bodies[0].face_names, build.bodies[0].face_names);
  EXPECT_EQ(copy->bodies[1], build.bodies[1]);
  EXPECT_EQ(copy->import.body_occurrences, build.import.body_occurrences);
  EXPECT_TRUE(copy->import.occurrences[0].grounded);
  EXPECT_EQ(copy->metadata.material, "Steel");
}

// The key joins the recipe text, name, units, client, preferences and the registry's number with
// the separator \x1f. The recipe is written with sorted keys: the input has command before args
// and width before name, and the text has both the other way round.
TEST(ComponentBuildKey, EveryFieldTellsBuildsApart) {
  const json recipe = json::array({{{"command", "body.box"}, {"args", {{"width", 5}, {"name", "Blöck"}}}}});
  const BuildCaller caller{"mm", "cl:1", "{\"a\":1}", 4096};
  const std::string key = component_build_key(recipe_text(recipe), "Bracket", caller);
  // The literal is broken after \x1f wherever a hex digit follows, as in Bracket, cl:1 and 4096. A
  // hex escape takes in as many hex digits as it finds, so in one piece the B, c or 4 would become
  // part of the escape.
  EXPECT_EQ(key,
            "[{\"args\":{\"name\":\"Blöck\",\"width\":5},\"command\":\"body.box\"}]\x1f"
            "Bracket\x1fmm\x1f"
            "cl:1\x1f{\"a\":1}\x1f"
            "4096");
  // Each row differs from the original call in exactly one field, so an equal key would point to
  // the field that was left out.
  const std::vector<std::pair<const char*, std::string>> changed = {
      {"recipe", component_build_key(recipe_text(json::array()), "Bracket", caller)},
      {"name", component_build_key(recipe_text(recipe), "Brace", caller)},
      {"units", component_build_key(recipe_text(recipe), "Bracket", {"in", "cl:1", "{\"a\":1}", 4096})},
      {"client", component_build_key(recipe_text(recipe), "Bracket", {"mm", "cl:2", "{\"a\":1}", 4096})},
      {"preferences", component_build_key(recipe_text(recipe), "Bracket", {"mm", "cl:1", "{\"a\":2}", 4096})},
      {"registry", component_build_key(recipe_text(recipe), "Bracket", {"mm", "cl:1", "{\"a\":1}", 8192})},
  };
  for (const auto& [field, other] : changed) EXPECT_NE(other, key) << field;
}

// The cache outlives a single test, so it is emptied on both sides: a test neither starts with
// another's builds nor leaves its own behind.
class BuildCache : public ::testing::Test {
protected:
  void SetUp() override { component_build_cache().clear(); }
  void TearDown() override { component_build_cache().clear(); }

  ComponentBuild build(const std::string& key, std::string failure = {}, bool reads_file = false) {
    return cached_component_build(key, [&] {
      ++replays;
      ComponentBuild built;
      built.failure = failure;
      if (failure.empty()) built.bodies.push_back(exact_body("Block", 3));
      // The note has to be made inside the callback, while the build is running, for the cache to
      // connect the file read with this key.
      if (reads_file) note_file_read_by_path();
      return built;
    });
  }

  // Counts the callback's runs, not the calls to build(): two calls for a key that was kept leave
  // it at 1.
  int replays = 0;
};

TEST_F(BuildCache, ASecondBuildIsACopyThatSharesNothingWithTheFirstOrTheCache) {
  // This counter is not reset by clearing the cache, so the test compares it with its value at the
  // start.
  const std::uint64_t counted = component_build_replays();
  const ComponentBuild first = build("part");
  const ComponentBuild second = build("part");
  EXPECT_EQ(replays, 1);
  EXPECT_EQ(component_build_replays(), counted + 1);
  ASSERT_EQ(second.bodies.size(), 1u);
  EXPECT_FALSE(shares_topology(*first.bodies[0].shape, *second.bodies[0].shape));
  // The kept build is checked as well: had the cache stored the very solids it handed to the first
  // caller, the two would share topology here.
  const std::optional<ComponentBuild> kept = component_build_cache().copy_of("part");
  ASSERT_TRUE(kept);
  EXPECT_FALSE(shares_topology(*kept->bodies[0].shape, *first.bodies[0].shape));
  EXPECT_EQ(component_build_cache().size(), 1u);
}

// Both kinds still reach the caller, they are just not stored, so two calls for each key make four
// replays. A key made by component_build_key holds nothing of a linked file's contents, so a kept
// build could not notice that the file had changed.
TEST_F(BuildCache, FailuresAndBuildsThatReadAFileByPathAreNeverKept) {
  const ComponentBuild failed = build("broken", "body.box was refused");
  EXPECT_TRUE(failed.failed());
  build("broken", "body.box was refused");
  EXPECT_EQ(replays, 2);
  EXPECT_FALSE(component_build_cache().holds("broken"));

  const ComponentBuild linked = build("linked", {}, true);
  EXPECT_EQ(linked.bodies.size(), 1u);
  build("linked", {}, true);
  EXPECT_EQ(replays, 4);
  EXPECT_EQ(component_build_cache().size(), 0u);
}

// Filling up does not push out single entries. The next new key clears the whole map and is then
// stored, so the size goes from capacity to 1.
TEST_F(BuildCache, TheStoreThatFindsTheMapFullEmptiesItFirst) {
  for (std::size_t i = 0; i < ComponentBuildCache::capacity; ++i) build("part " + std::to_string(i));
  EXPECT_EQ(component_build_cache().size(), ComponentBuildCache::capacity);
  build("part 0");  // a hit stores nothing
  EXPECT_EQ(component_build_cache().size(), ComponentBuildCache::capacity);
  build("one more");
  EXPECT_EQ(component_build_cache().size(), 1u);
  EXPECT_TRUE(component_build_cache().holds("one more"));
}

// Thread faces are found by a replay as costly as the build: kept like a build, by key and radius,
// never when none were found or a file was read by its path, and dropped when the builds are.
TEST_F(BuildCache, ThreadFacesAreFoundOnceForEachKeyAndRadius) {
  int finds = 0;
  // `found` is what the search would return if it ran. On a hit it is ignored, which lets a case
  // pass a different list and see the kept one come back.
  const auto faces = [&](const std::string& key, double radius, std::vector<std::string> found, bool reads_file = false) {
    return cached_thread_faces(key, radius, [&] {
      ++finds;
      if (reads_file) note_file_read_by_path();
      return found;
    });
  };
  const std::vector<std::string> shank = {"bd:1/f:3", "bd:1/f:7"};
  // `finds_after` is a running total over the rows, so the cases depend on their order and a row
  // put in between shifts the later counts.
  struct Case {
    const char* what;
    std::string key;
    double radius;
    std::vector<std::string> found;
    bool reads_file;
    std::vector<std::string> expected;
    int finds_after;
  };
  // The second row passes "other" and still expects the shank, since nothing is searched. A radius
  // larger by 1e-12 is a new key, so radii are not rounded together. The empty and the
  // file-reading rows each search twice, taking the total from 3 to 7.
  const std::vector<Case> cases = {
      {"a first find", "screw", 1.5, shank, false, shank, 1},
      {"the same key and radius again", "screw", 1.5, {"other"}, false, shank, 1},
      {"another radius", "screw", 1.5 + 1e-12, {"bd:1/f:4"}, false, {"bd:1/f:4"}, 2},
      {"another key", "nut", 1.5, {"bd:1/f:9"}, false, {"bd:1/f:9"}, 3},
      {"none found", "plain", 1.5, {}, false, {}, 4},
      {"none found, asked again", "plain", 1.5, {}, false, {}, 5},
      {"found while reading a file", "linked", 1.5, shank, true, shank, 6},
      {"that file read again", "linked", 1.5, shank, true, shank, 7},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(faces(c.key, c.radius, c.found, c.reads_file), c.expected) << c.what;
    EXPECT_EQ(finds, c.finds_after) << c.what;
  }
  component_build_cache().clear();
  // The shank was kept under this key and radius, so getting the new list back shows that clear()
  // dropped the faces too.
  EXPECT_EQ(faces("screw", 1.5, {"bd:1/f:1"}), std::vector<std::string>{"bd:1/f:1"});
  EXPECT_EQ(finds, 8) << "cleared with the builds";
}

}  // namespace
}  // namespace kelvo::assembly
