// Stable element names on real shapes: a body named from a kernel result, then edited.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <BRepBuilderAPI_Transform.hxx>
#include <gp_Trsf.hxx>

#include <memory>
#include <set>

#include "document/document.hpp"
#include "document/naming_builders.hpp"
#include "kernel/naming_capture.hpp"
#include "shape/shape_impl.hpp"
#include "test_shapes.hpp"

namespace kelvo::naming {
namespace {

using ::testing::ElementsAre;
using kernel::test::box_shape;
using kernel::test::wrapped;

// Tables keep the records of elements that are gone, so the number of entries can exceed the
// number of elements in the shape.
std::uint64_t live_count(const doc::BodyElementTable& table) {
  std::uint64_t live = 0;
  for (const doc::ElementRecord& record : table.entries) live += record.live ? 1 : 0;
  return live;
}

// Numbers come in table order, which the exact list comparisons in the tests rely on.
std::vector<std::uint64_t> retired_numbers(const doc::BodyElementTable& table) {
  std::vector<std::uint64_t> retired;
  for (const doc::ElementRecord& record : table.entries) {
    if (!record.live) retired.push_back(record.number);
  }
  return retired;
}

// Each id in a table entry of its own, as the combine builders read seeds.
SeedTable seed_table(const std::vector<std::string>& ids) {
  SeedTable table;
  for (const std::string& id : ids) table.push_back({id});
  return table;
}

// Makes ids such as fc:9.0 to fc:9.5 for a prefix of "fc:9." and a count of 6.
std::vector<std::string> tool_ids(const char* prefix, std::uint64_t count) {
  std::vector<std::string> ids;
  for (std::uint64_t i = 0; i < count; ++i) ids.push_back(std::string(prefix) + std::to_string(i));
  return ids;
}

// Puts a new shared solid in place rather than changing the old one, so a copy of the body taken
// earlier keeps its shape. The naming tables are not touched; the face, edge and vertex steps have
// to be applied afterwards.
void set_shape(doc::Body& body, const kernel::Solid& solid) {
  body.shape = std::make_shared<const kernel::Solid>(solid);
  body.face_names = solid.face_labels;
}

// A document holding one box made by feature 1, named from scratch as a created body is.
struct NamedBox : ::testing::Test {
  doc::Document document{"Part", "mm"};

  // Runs before each test on a fresh document. The shape has to be set before the steps, because
  // element_count reads it from the body, and the body goes into the document only once it is
  // fully named.
  void SetUp() override {
    doc::Body box;
    box.number = 1;
    box.id = "bd:1";
    set_shape(box, wrapped(box_shape(10, 10, 10)));
    box.apply_face_step(new_body_step(1, element_count(box, ElementKind::face), ElementKind::face));
    box.apply_edge_step(new_body_step(1, element_count(box, ElementKind::edge), ElementKind::edge));
    box.apply_vertex_step(new_body_step(1, element_count(box, ElementKind::vertex), ElementKind::vertex));
    document.bodies().put(std::move(box));
  }

  // Looks the body up at each call, so checks made after an edit read the current state and not an
  // earlier one.
  const doc::Body* body() const { return document.bodies().find(1); }
  template <typename Change>
  void change(Change change) {
    document.bodies().edit(1, change);
  }

  // Feature 2 cuts a slot 2 wide and 4 deep across the top, along y; the result is named from
  // the cut's history, the tool's elements standing in as the ids of a body 9.
  void cut_slot() {
    // The tool spans x 4 to 6, y -1 to 11 and z 6 to 11. It sticks out by 1 at the front, back and
    // top so that none of its faces coincides with one of the box, and the slot reaches from z =
    // 10 down to 6.
    const kernel::Solid tool = wrapped(box_shape(2, 12, 5, gp_Pnt(4, -1, 6)));
    kernel::CombineHistory history;
    kernel::KernelError error;
    const kernel::Solid result = kernel::combine(*body()->shape, tool, kernel::combine_cut, error, &history);
    ASSERT_FALSE(result.empty()) << error.message;
    const SeedTable tool_faces = seed_table(tool_ids("fc:9.", 6));
    const SeedTable tool_edges = seed_table(tool_ids("eg:9.", 12));
    const SeedTable tool_vertices = seed_table(tool_ids("vx:9.", 8));
    // The three steps are made before the body is edited, because they read its present numbers
    // and ids, which applying a step replaces. Edges also take the face ids as seeds, and vertices
    // the edge ids, so a new element can be named after the ones around it.
    Step faces = name_faces(2, result, history, body()->face_numbers, tool_faces);
    Step edges = name_edges(2, result, history, body()->edge_numbers, tool_edges,
                            seed_table(element_ids(*body(), ElementKind::face)), tool_faces);
    Step vertices = name_vertices(2, result, history, body()->vertex_numbers, tool_vertices,
                                  seed_table(element_ids(*body(), ElementKind::edge)), tool_edges);
    change([&](doc::Body& cut) {
      // The new shape goes in first, so that the steps are applied to the body they were made for.
      set_shape(cut, result);
      cut.apply_face_step(std::move(faces));
      cut.apply_edge_step(std::move(edges));
      cut.apply_vertex_step(std::move(vertices));
    });
  }
};

TEST_F(NamedBox, ACreatedBoxHasALiveRecordForEveryElement) {
  EXPECT_EQ(live_count(body()->face_table), 6u);
  EXPECT_EQ(live_count(body()->edge_table), 12u);
  EXPECT_EQ(live_count(body()->vertex_table), 8u);
  EXPECT_THAT(body()->face_numbers, ElementsAre(0, 1, 2, 3, 4, 5));
  EXPECT_EQ(body()->edge_numbers.size(), 12u);
  // Checks the last record of each kind: the index in the name counts from zero and is padded to
  // six digits.
  EXPECT_EQ(body()->face_table.entries[5].name, "ft:1/f[face:000005]#0");
  EXPECT_EQ(body()->edge_table.entries[11].name, "ft:1/e[edge:000011]#0");
  EXPECT_EQ(body()->vertex_table.entries[7].name, "ft:1/v[vertex:000007]#0");
}

TEST_F(NamedBox, CuttingASlotRenamesOnlyWhatChanged) {
  // A copy, because the body in the document is about to change; the comparisons below need the
  // old names and numbers.
  const doc::Body before = *body();
  // Number 4 is the bottom and 5 the top. Their keys are taken before the cut, as a stored
  // reference would have been.
  const std::string bottom_key = *document.reference_key_of("fc:1.4");
  const std::string top_key = *document.reference_key_of("fc:1.5");
  // A failed ASSERT inside a helper leaves only the helper. This wrapper stops the test as well,
  // instead of letting it go on with an uncut body.
  ASSERT_NO_FATAL_FAILURE(cut_slot());

  // Faces: the top (5) is cut in two; the other five keep number and name; the slot adds three.
  EXPECT_EQ(body()->face_numbers.size(), 10u);
  EXPECT_THAT(retired_numbers(body()->face_table), ElementsAre(5));
  EXPECT_EQ(body()->face_table.entries[5].successors.size(), 2u);
  for (std::uint64_t successor : body()->face_table.entries[5].successors) {
    // The new name carries the feature that made the change, 2, and the number of the face it came
    // from, 5.
    EXPECT_THAT(body()->face_table.entries[successor].name, ::testing::StartsWith("ft:2/f@5"));
  }
  for (std::uint64_t kept = 0; kept < 5; ++kept) {
    EXPECT_EQ(body()->face_table.entries[kept].name, before.face_table.entries[kept].name) << kept;
    EXPECT_TRUE(body()->face_index_of(kept)) << kept;
  }
  // Six original faces plus two halves and three slot walls make 11 numbers, 0 to 10. The retired
  // 5 is not given out again, although only 10 faces are live.
  EXPECT_EQ(body()->face_table.next_number, 11u);

  // Edges: the two top edges across the slot's path are cut in two; the other ten stay.
  const std::uint64_t top_front = before.edge_numbers[8];
  const std::uint64_t top_back = before.edge_numbers[11];
  EXPECT_THAT(retired_numbers(body()->edge_table), ElementsAre(top_front, top_back));
  EXPECT_EQ(body()->edge_table.entries[top_front].successors.size(), 2u);
  // Ten kept edges, four halves and ten around the slot make 24.
  EXPECT_EQ(live_count(body()->edge_table), body()->shape->shape.edge_count());
  for (std::uint64_t kept : before.edge_numbers) {
    if (kept == top_front || kept == top_back) continue;
    EXPECT_EQ(body()->edge_table.entries[kept].name, before.edge_table.entries[kept].name) << kept;
  }

  // Corners: all eight stay.
  EXPECT_TRUE(retired_numbers(body()->vertex_table).empty());
  // The eight old corners and eight new ones at the slot make 16.
  EXPECT_EQ(live_count(body()->vertex_table), body()->shape->shape.vertex_count());

  // A stored reference to the bottom still finds it; one to the top finds the retired record.
  EXPECT_EQ(document.reference_key_of("fc:1.4"), bottom_key);
  EXPECT_EQ(document.element_of_reference_key(doc::EntityKind::face, 1, bottom_key), "fc:1.4");
  EXPECT_EQ(document.element_of_reference_key(doc::EntityKind::face, 1, top_key), "fc:1.5");
  // The top has two successors, so its old reference cannot settle on one face and is reported as
  // ambiguous.
  EXPECT_TRUE(document.entity_reference_issue("fc:1.5").value_or(doc::ReferenceIssue{}).ambiguous);
  // A set drops repeats, so equal sizes mean that no two present faces share a key.
  std::set<std::string> keys;
  for (std::uint64_t i = 0; i < body()->face_numbers.size(); ++i) keys.insert(*document.reference_key_of(body()->face_id(i)));
  EXPECT_EQ(keys.size(), body()->face_numbers.size());
}

TEST_F(NamedBox, AStepThatDoesNotFitIsNamedInTheOrderOfTheMeasuredKeys) {
  // An empty step describes no edges and cannot fit a body with twelve. The edges must still be
  // named: each lists all twelve earlier numbers as its possible sources, and only the counter
  // after # tells them apart.
  change([](doc::Body& box) { box.apply_edge_step(Step{}); });
  ASSERT_EQ(body()->edge_numbers.size(), 12u);
  std::vector<std::pair<std::uint64_t, QuantisedKey>> by_counter(12);
  for (std::uint64_t i = 0; i < 12; ++i) {
    const std::string name = name_text(body()->edge_table.entries[body()->edge_numbers[i]]);
    ASSERT_THAT(name, ::testing::StartsWith("ft:0/e@0,1,2,3,4,5,6,7,8,9,10,11#"));
    const std::uint64_t counter = std::stoull(name.substr(name.rfind('#') + 1));
    // Files each edge's measured key under its counter. A counter of 12 or more makes at() throw
    // and fails the test.
    by_counter.at(counter) = {i, quantise(edge_signature(*body()->shape, i))};
    EXPECT_FALSE(body()->edge_table.entries[body()->edge_numbers[i]].tie);
  }
  // Strictly rising keys show that the counters follow the measurements, and that no two edges
  // measure the same, which agrees with none being marked as a tie.
  for (std::size_t c = 1; c < 12; ++c) EXPECT_LT(by_counter[c - 1].second, by_counter[c].second) << c;
}

TEST_F(NamedBox, AMovedBodyKeepsEverythingAndMeasuresNothing) {
  gp_Trsf shift;
  shift.SetTranslation(gp_Vec(5, 0, 0));
  // The last argument asks for a copy of the geometry, so the moved body is a new shape and not
  // the old one under another placement.
  const kernel::Solid moved =
      wrapped(BRepBuilderAPI_Transform(kernel::occt_shape(body()->shape->shape), shift, true).Shape());
  const doc::Body before = *body();
  MoveSources sources;
  // Entry i holds the source of moved element i: faces in the first list, edges in the second,
  // corners in the third. Here the order is unchanged.
  for (std::uint64_t i = 0; i < 6; ++i) sources[0].push_back(i);
  for (std::uint64_t i = 0; i < 12; ++i) sources[1].push_back(i);
  sources[2] = {0, 1, 2, 3, 4, 5, 6, 99};  // the last corner has no source: it needs a name
  int measured = 0;
  // Wraps a step's order_key to count its calls. The original has to be copied out first, or the
  // wrapper would end up calling itself. The counter is captured by reference and must outlive the
  // steps.
  const auto counted = [&measured](Step step) {
    auto measure = step.order_key;
    step.order_key = [&measured, measure](std::uint64_t index) {
      ++measured;
      return measure(index);
    };
    return step;
  };
  Step faces = counted(deferred_transform_faces(3, moved, sources, body()->face_numbers));
  Step edges = counted(deferred_transform_edges(3, moved, sources, body()->edge_numbers));
  Step vertices = counted(deferred_transform_vertices(3, moved, sources, body()->vertex_numbers));
  // The vertex step is held back so that faces and edges, which all have sources, can be checked
  // first for causing no measurement at all.
  change([&](doc::Body& box) {
    set_shape(box, moved);
    box.apply_face_step(std::move(faces));
    box.apply_edge_step(std::move(edges));
  });
  EXPECT_EQ(measured, 0);
  // Whole tables are compared, so a changed name, number or live mark would show, and not just a
  // changed count.
  EXPECT_EQ(body()->face_table, before.face_table);
  EXPECT_EQ(body()->edge_table, before.edge_table);
  change([&](doc::Body& box) { box.apply_vertex_step(std::move(vertices)); });
  EXPECT_EQ(measured, 0);  // the new corner is alone under its name: nothing to order it against
  EXPECT_EQ(body()->vertex_table.entries[8].name, "ft:3/v#0");
  // Corner 7 was given source 99, which does not exist, so nothing claims the old number 7. It
  // retires and the new corner gets 8, the next free number.
  EXPECT_THAT(retired_numbers(body()->vertex_table), ElementsAre(7));
}

TEST(Signatures, MeasureFacesEdgesAndCorners) {
  const kernel::Solid box = wrapped(box_shape(10, 20, 30));
  // The fields are the shape class, the measure and a point: class 0, area 10 * 20 = 200, and the
  // top's centre (5, 10, 30). Both sides are quantised so that rounding noise does not matter.
  EXPECT_EQ(quantise(face_signature(box, 5)), quantise(OrderKey{0, 200, 5, 10, 30}));  // the top
  const OrderKey edge = edge_signature(box, 0);
  EXPECT_EQ(edge.shape_class, 0);
  // For an edge the measure is its length and the point its middle: 10 long with x = 5 means it
  // runs along x from 0 to 10.
  EXPECT_NEAR(edge.measure, 10, 1e-9);
  EXPECT_NEAR(edge.x, 5, 1e-9);
  // An index past the end gives a default key and not an error; the six faces end at index 5.
  EXPECT_EQ(face_signature(box, 6), OrderKey{});  // past the faces
  EXPECT_EQ(edge_signature(box, 12), OrderKey{});
  const std::vector<OrderKey> corners = vertex_order_keys(box);
  ASSERT_EQ(corners.size(), 8u);
  // A corner has nothing to measure, so its measure is 0 and only its position orders it.
  EXPECT_EQ(corners[7], (OrderKey{0, 0, 10, 20, 30}));
  const kernel::Solid cylinder = wrapped(kernel::test::cylinder_shape(5, 10));
  EXPECT_EQ(face_signature(cylinder, 2).shape_class, 1);
  EXPECT_EQ(edge_signature(cylinder, 0).shape_class, 1);
}

}  // namespace
}  // namespace kelvo::naming
