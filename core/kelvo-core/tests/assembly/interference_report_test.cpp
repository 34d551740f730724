// The bodies a command names through `bodies` and `occurrences`, and the interference report over
// real cubes: its order, its ignored pairs and the refusal of a pair the kernel cannot intersect.
#include <gtest/gtest.h>

#include <memory>

#include "assembly/interference_report.hpp"
#include "document/assembly_steps.hpp"
#include "document/body_creation.hpp"
#include "document/document.hpp"
#include "kelvo/messages.hpp"
#include "kernel/primitives.hpp"

namespace kelvo::assembly {
namespace {

// oc:1 holds bd:1 and oc:2 nested in it holds bd:2; oc:3 holds nothing; bd:3 is loose. Each body a
// 10 mm cube at its x.
struct Named {
  doc::Document document{"Named", "mm"};

  // Bodies get their numbers in creation order, so the three cube calls fix the ids the tests use:
  // bd:1 spans x 0 to 10, bd:2 spans 5 to 15, and bd:3 starts at 100 with placement 0, which
  // leaves it loose.
  Named() {
    doc::Component component;
    component.number = 1;
    component.name = "Bracket";
    document.components().put(component);
    for (std::uint64_t n = 1; n <= 3; ++n) {
      doc::Occurrence placement;
      placement.number = n;
      placement.component = doc::ComponentNumber{1};
      // Parent 0 means top level. Only n == 2 gets parent 1, so oc:1 and oc:3 stand on their own.
      placement.parent = doc::PlacementNumber{n == 2 ? 1u : 0u};
      document.occurrences().put(placement);
    }
    cube(1, 0);
    cube(2, 5);
    cube(0, 100);
  }
  void cube(std::uint64_t placement, double x) {
    kernel::KernelError error;
    kernel::Solid box = kernel::make_box({x, 0, 0}, 10, 10, 10, error);
    doc::BodyDraft draft;
    draft.shape_text = "box";
    // The face labels must be copied before the next line moves the box into the shared shape.
    draft.face_names = box.face_labels;
    draft.shape = std::make_shared<const kernel::Solid>(std::move(box));
    draft.occurrence = placement;
    draft.feature_number = document.next_entity_number();
    document.create_body(std::move(draft));
  }
  // Turns a successful collection into ids that compare easily. A refusal is only recorded as a
  // failure, because gtest's ASSERT macros cannot be used in a function that returns a value.
  std::vector<std::string> ids(const BodyNames& names, PlacementWording wording = PlacementWording::interference) {
    std::vector<const doc::Body*> bodies;
    const std::optional<AssemblyRefusal> refused = collect_named_bodies(document, names, wording, bodies);
    EXPECT_FALSE(refused) << (refused ? refused->message.id : "");
    std::vector<std::string> out;
    for (const doc::Body* body : bodies) out.push_back(body->id);
    return out;
  }
  // The list is a snapshot of pointers in document order, so call it after the last cube has been
  // added or that cube is left out.
  std::vector<const doc::Body*> all() {
    std::vector<const doc::Body*> bodies;
    for (const doc::Body& body : document.bodies()) bodies.push_back(&body);
    return bodies;
  }
};

TEST(CollectNamedBodies, NamedBodiesFirstThenEachPlacementsBodiesOnce) {
  Named named;
  using List = std::vector<std::string>;
  // The named bodies keep the order given, bd:3 before bd:2. Of the placements' bodies only bd:1
  // is new, since bd:2 is already in the list.
  EXPECT_EQ(named.ids({{"bd:3", "bd:2"}, {"oc:1", "oc:2"}}), (List{"bd:3", "bd:2", "bd:1"}));
  // With no bodies named, the order of the placements decides, so the nested oc:2 puts bd:2 ahead
  // of bd:1.
  EXPECT_EQ(named.ids({{}, {"oc:2", "oc:1"}}), (List{"bd:2", "bd:1"}));
  // A placement without bodies gives an empty list and is not refused.
  EXPECT_EQ(named.ids({{}, {"oc:3"}}), List{});
  EXPECT_EQ(named.ids({}), List{});
}

TEST(CollectNamedBodies, RefusesInTheOrderItReads) {
  struct Case {
    const char* what;
    BodyNames names;
    PlacementWording wording;
    const char* message;
    json message_args;
    // Holds the offending text only when it has the form of an id: "bd:9" is listed although no
    // such body exists, while "lid" and the empty text are not.
    std::vector<std::string> entities;
  };
  const PlacementWording check = PlacementWording::interference;
  const PlacementWording explode = PlacementWording::explode;
  // The first case has a fault in both lists, and the body's message wins, so bodies are read
  // before placements. The wording changes only the message for a text that is no placement id.
  const std::vector<Case> cases = {
      {"no such body", {{"bd:9"}, {"cp:1"}}, check, "entity.unknown_body", {{"id", "bd:9"}}, {"bd:9"}},
      {"no id", {{"lid"}, {}}, check, "entity.unknown_body", {{"id", "lid"}}, {}},
      {"no text", {{""}, {}}, check, "entity.unknown_body", {{"id", ""}}, {}},
      {"a body twice", {{"bd:1", "bd:1"}, {}}, check, "named_twice.bodies", {{"id", "bd:1"}}, {"bd:1"}},
      {"a component", {{}, {"cp:1"}}, check, "assembly_edit.component_placement_id", {{"text", "cp:1"}}, {"cp:1"}},
      {"a component to explode", {{}, {"cp:1"}}, explode, "explode.not_placement_id", {{"id", "cp:1"}}, {"cp:1"}},
      {"no id to explode", {{}, {"lid"}}, explode, "explode.not_placement_id", {{"id", "lid"}}, {}},
      {"no such placement", {{}, {"oc:8"}}, check, "placement.not_found", {{"id", "oc:8"}}, {"oc:8"}},
      {"a placement twice", {{}, {"oc:2", "oc:1", "oc:2"}}, check, "assembly_edit.placement_named_twice_occurrences",
       {{"text", "oc:2"}}, {"oc:2"}},
  };
  Named named;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<const doc::Body*> bodies;
    const std::optional<AssemblyRefusal> refused = collect_named_bodies(named.document, c.names, c.wording, bodies);
    // Must be an ASSERT, as the lines below dereference the refusal.
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->message.id, c.message);
    // Each message here is paired with a hint whose id is the message's own plus ".hint".
    EXPECT_EQ(refused->hint.id, std::string(c.message) + ".hint");
    EXPECT_EQ(message_arguments_json(refused->args), c.message_args);
    EXPECT_EQ(refused->entities, c.entities);
  }
}

TEST(InterferenceReport, PairsInListOrderAndIgnoredPairsApart) {
  Named named;
  named.cube(0, 5);  // bd:4 overlaps bd:1 and bd:2 by 5 and 10 mm
  // The numbers go in as 4, 1 but the report gives bd:1 first and bd:4 second.
  doc::set_interference_ignored(named.document, 4, 1, true, {});
  doc::set_interference_ignored(named.document, 3, 1, true, {});  // far apart, still listed
  InterferenceReport report;
  ASSERT_FALSE(interference_report(named.document, named.all(), false, report));
  const auto id = [](const doc::Body* body) { return body->id; };
  // bd:1 and bd:2 share x 5 to 10, which is 5 x 10 x 10 = 500. bd:2 and bd:4 coincide, giving the
  // full 1000. bd:1 with bd:4 also overlaps but is ignored, and bd:3 touches nothing.
  ASSERT_EQ(report.pairs.size(), 2u);
  EXPECT_EQ(id(report.pairs[0].left), "bd:1");
  EXPECT_EQ(id(report.pairs[0].right), "bd:2");
  EXPECT_NEAR(report.pairs[0].volume, 500, 1e-6);
  EXPECT_EQ(id(report.pairs[1].left), "bd:2");
  EXPECT_EQ(id(report.pairs[1].right), "bd:4");
  EXPECT_NEAR(report.pairs[1].volume, 1000, 1e-6);
  EXPECT_EQ(report.checked, 4u);
  ASSERT_EQ(report.ignored.size(), 2u);
  // The ignored pairs come out in the order they were set, bd:4 before bd:3, and not in the order
  // of the body list.
  EXPECT_EQ(id(report.ignored[0].first), "bd:1");
  EXPECT_EQ(id(report.ignored[0].second), "bd:4");
  EXPECT_EQ(id(report.ignored[1].second), "bd:3");
  // The left body is the one the list holds first.
  const std::vector<const doc::Body*> all = named.all();
  // The same report is filled again, so the empty ignored list below shows that the earlier result
  // is replaced. Both ignored pairs involve bd:1, which this list leaves out.
  ASSERT_FALSE(interference_report(named.document, {all[3], all[1]}, false, report));
  EXPECT_EQ(id(report.pairs[0].left), "bd:4");
  EXPECT_TRUE(report.ignored.empty());
}

TEST(InterferenceReport, APairTheKernelCannotIntersectRefusesTheWhole) {
  Named named;
  doc::Body hollow;  // exact, but without a shape: its box is the all-zero one at bd:1's corner
  hollow.id = "bd:9";
  hollow.number = 9;
  hollow.representation = "brep";
  std::vector<const doc::Body*> bodies = named.all();
  // Only the pointer goes into the list, so hollow has to live until the report is done. Coming
  // last, it is the right body of its pair, and bd:1 is the one cube whose box reaches the origin.
  bodies.push_back(&hollow);
  InterferenceReport report;
  const std::optional<AssemblyRefusal> refused = interference_report(named.document, bodies, false, report);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->code, ErrorCode::kernel_op_failed);
  EXPECT_EQ(refused->message.id, "assembly.overlap_unknown");
  EXPECT_EQ(message_arguments_json(refused->args)["left"], "bd:1");
  EXPECT_EQ(message_arguments_json(refused->args)["right"], "bd:9");
  EXPECT_TRUE(refused->reason);
  EXPECT_EQ(refused->entities, (std::vector<std::string>{"bd:1", "bd:9"}));
}

}  // namespace
}  // namespace kelvo::assembly
