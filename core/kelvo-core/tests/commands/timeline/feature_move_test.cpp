// feature.move of whole placements, run in process on a document whose assembly is built through
// the document itself (no command makes placements, joints or welds yet): what travels with a
// named placement, what holds one in space, and a sketch on a moved face carried along.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "document/assembly_steps.hpp"
#include "document/component_steps.hpp"
#include "document/joint_steps.hpp"
#include "timeline_fixture.hpp"

namespace kelvo::bus::test {
namespace {

// Builds an assembly of eight boxes and eleven placements, runs feature.move on it and reads the
// result back from the document. The first test follows a move along nesting, joints and welds,
// the second collects refusals and checks that they changed nothing, and the third follows a
// sketch through a move and its undo. Placements are numbered in the order they are created, so
// the fixture's order of calls decides what an oc: id in the tests means.
json slide_of(std::vector<std::string> placements, double dx) {
  return {{"occurrences", placements}, {"type", "translate"}, {"delta", {{"x", dx}, {"y", 0}, {"z", 0}}}};
}

// The box reaches from x to the right, so `left_of` gives x back until the body moves.
json unit_box_at(double x) {
  return {{"width", 1}, {"depth", 1}, {"height", 1}, {"origin", {{"x", x}, {"y", 0}, {"z", 0}}}};
}

// Bodies bd:n are unit boxes at x = 10 n. Placements, by number:
//   1 (bd:1) is nested in 2 (bd:2); a joint carries 3 (bd:3) from 2, and 3 is welded to 4 (bd:4).
//   5 (bd:5) is grounded and welded to 6 (bd:6).
//   7 (bd:7) is inside 8, which is grounded.
//   9 (bd:8) is a joint's parent, and the joint's child 10 is grounded.
//   11 holds nothing.
struct MovePlacements : TimelineFixture {
  MovePlacements() {
    std::vector<journal::Record> boxes;
    for (int n = 1; n <= 8; ++n) boxes.push_back(record("body.box", unit_box_at(10.0 * n)));
    build(boxes);
    doc::Document& d = document();
    place({1}, {});
    place({2}, {1});
    place({3}, {});
    place({4}, {});
    joint(2, 3);
    weld(3, 4);
    place({5}, {});
    place({6}, {});
    weld(5, 6);
    set_grounded(d, {5}, true, {});
    place({7}, {});
    // Placement 8 has no body of its own and only nests 7, so bd:7 is held from one level further
    // up.
    place({}, {7});
    set_grounded(d, {8}, true, {});
    place({8}, {});
    place({}, {});
    joint(9, 10);
    set_grounded(d, {10}, true, {});
    // Getting 11 here proves that the numbering went as planned, since the ids in the tests rest
    // on it. EXPECT is used because gtest's fatal assertions cannot stand in a constructor.
    EXPECT_EQ(place({}, {}), 11u);
  }

  // The nested placements must exist already, as they are given by number; the result is the new
  // placement's number.
  std::uint64_t place(std::vector<std::uint64_t> bodies, std::vector<std::uint64_t> nested) {
    doc::ComponentDraft draft;
    draft.bodies = std::move(bodies);
    draft.occurrences = std::move(nested);
    return create_component(document(), std::move(draft)).occurrence;
  }
  // A result of 0 means that no joint was made. The fatal assertion only leaves this helper, so
  // the constructor would go on after a failure.
  void joint(std::uint64_t parent, std::uint64_t child) {
    doc::JointDraft draft;
    draft.joint.parent = doc::PlacementNumber{parent};
    draft.joint.child = doc::PlacementNumber{child};
    ASSERT_NE(create_joint(document(), std::move(draft)), 0u);
  }
  void weld(std::uint64_t a, std::uint64_t b) {
    doc::RigidGroupDraft draft;
    draft.occurrences = {a, b};
    ASSERT_NE(create_rigid_group(document(), std::move(draft)), 0u);
  }
  double left_of(const std::string& body) {
    return document().find(doc::parse_number<doc::BodyNumber>(body))->brep_solid().bounds().min.x;
  }
};

TEST_F(MovePlacements, APlacementCarriesItsNestingItsJointChildrenAndTheirWelds) {
  // Placement 1 is missing from this list though its body moves below: it goes along by being
  // nested in 2, while the list follows joints and welds.
  EXPECT_EQ(document().carried_occurrences(2), (std::vector<std::uint64_t>{2, 3, 4}));
  // A joint carries from parent to child only, so 2 is not reached from 3, while the weld brings
  // in 4.
  EXPECT_EQ(document().carried_occurrences(3), (std::vector<std::uint64_t>{3, 4}));
  EXPECT_TRUE(document().carried_occurrences(99).empty());

  struct Case {
    std::vector<std::string> named;
    std::vector<std::string> moved;
    const char* label;
  };
  // The label counts the placements named, not those carried, so oc:2 moves four bodies as "1
  // placement".
  const Case cases[] = {
      {{"oc:2"}, {"bd:1", "bd:2", "bd:3", "bd:4"}, "Move 1 placement"},
      // A joint's child named alone leaves its parent where it is.
      {{"oc:3"}, {"bd:3", "bd:4"}, "Move 1 placement"},
      // Named with a placement nested in it: each body once, and both placements counted.
      {{"oc:1", "oc:2"}, {"bd:1", "bd:2", "bd:3", "bd:4"}, "Move 2 placements"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Taken afresh for each case, because the cases share one document and their moves add up:
    // bd:3 goes from 30 to 35, 40 and 45.
    std::map<std::string, double> before;
    for (int n = 1; n <= 8; ++n) before["bd:" + std::to_string(n)] = left_of("bd:" + std::to_string(n));
    const Outcome moved = run("feature.move", slide_of(c.named, 5));
    ASSERT_TRUE(moved.ok) << moved.error.message;
    EXPECT_EQ(moved.result["bodyIds"], json(c.moved));
    EXPECT_EQ(document().features().back().label, c.label);
    for (const auto& [body, x] : before) {
      const bool listed = std::find(c.moved.begin(), c.moved.end(), body) != c.moved.end();
      EXPECT_NEAR(left_of(body), x + (listed ? 5 : 0), 1e-9) << body;
    }
  }
}

TEST_F(MovePlacements, WhatIsHeldInSpaceIsRefusedWithWhatHoldsIt) {
  struct Case {
    json args;
    const char* code;
    const char* id;
    const char* message;
    std::vector<std::string> entities;
  };
  // Where something is held, the entities start with what the caller named and end with the
  // grounded placement. For bd:7 that is oc:8, not oc:7, which holds the body but is not grounded
  // itself.
  const Case cases[] = {
      {slide_of({"oc:5"}, 1), "INVALID_ARGUMENT", "move.placement_grounded", "Placement oc:5 is grounded.", {"oc:5"}},
      {slide_of({"oc:6"}, 1), "INVALID_ARGUMENT", "move.placement_grounded",
       "Placement oc:6 is welded to oc:5, which is grounded.", {"oc:6", "oc:5"}},
      {slide_of({"oc:7"}, 1), "INVALID_ARGUMENT", "move.placement_grounded",
       "Placement oc:7 is inside oc:8, which is grounded.", {"oc:7", "oc:8"}},
      {slide_of({"oc:9"}, 1), "INVALID_ARGUMENT", "move.placement_grounded",
       "Placement oc:9 carries oc:10 through a joint, and oc:10 is grounded.", {"oc:9", "oc:10"}},
      {{{"bodies", {"bd:7"}}, {"type", "translate"}, {"delta", {{"x", 1}, {"y", 0}, {"z", 0}}}}, "INVALID_ARGUMENT",
       "move.body_in_grounded_placement", "Body bd:7 is in oc:8, which is grounded.", {"bd:7", "oc:8"}},
      {slide_of({"oc:3", "oc:3"}, 1), "INVALID_ARGUMENT", "assembly_edit.placement_named_twice_occurrences",
       "Placement oc:3 is named twice in `occurrences`.", {"oc:3"}},
      {slide_of({"oc:11"}, 1), "RESULT_INVALID", "feature_move.holds_geometry_nothing_move",
       "oc:11 holds no geometry, so there is nothing to move.", {"oc:11"}},
      {{{"occurrences", {"oc:3"}}, {"type", "scale"}, {"center", {{"x", 0}, {"y", 0}, {"z", 0}}}, {"factor", 2}},
       "INVALID_ARGUMENT", "feature_move.type_scale_given_occurrences",
       "type \"scale\" was given with `occurrences`, and a scale takes `bodies`.", {}},
  };
  // Read once before the refusals and compared after the last, so a step or revision added by one
  // of them shows up.
  const std::size_t steps = document().undo_steps().size();
  const std::uint64_t revision = document().revision();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.dump());
    const Outcome refused = run("feature.move", c.args);
    ASSERT_FALSE(refused.ok);
    EXPECT_EQ(wire_code(refused.error.code), c.code);
    ASSERT_TRUE(refused.error.messageMark);
    EXPECT_EQ(refused.error.messageMark->id, c.id);
    EXPECT_EQ(refused.error.message, c.message);
    EXPECT_EQ(refused.error.entities, c.entities);
  }
  const Outcome grounded = run("feature.move", cases[0].args);
  EXPECT_EQ(grounded.error.messageArgs["example"], "{\"occurrences\": [\"oc:5\"], \"grounded\": false}");
  EXPECT_EQ(grounded.error.hint,
            "A grounded placement is fixed in space on purpose. Free it with assembly.set_grounded {\"occurrences\": "
            "[\"oc:5\"], \"grounded\": false}, move it, and ground it again - or move the other parts around it "
            "instead.");
  EXPECT_EQ(document().undo_steps().size(), steps);
  EXPECT_EQ(document().revision(), revision);
}

TEST_F(MovePlacements, ASketchOnAMovedFaceMovesWithItAndComesBackOnUndo) {
  sketch::Support support;
  support.kind = 1;
  // The face belongs to bd:3, while the test moves oc:2, so the sketch has to follow over the
  // joint to placement 3.
  support.face = "fc:3.0";
  support.frame = {{30, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}};
  document().sketches().put(sketch::Sketch(1, "Sketch1", support));

  ASSERT_TRUE(run("feature.move", slide_of({"oc:2"}, 5)).ok);
  EXPECT_NEAR(document().sketches()[0].support.frame.origin.x, 35, 1e-12);
  EXPECT_EQ(document().undo_steps().back().label, "Move 1 placement");
  ASSERT_TRUE(document().undo_step());
  // Compared exactly, not within a tolerance: undo has to restore the very frame that was stored.
  EXPECT_EQ(document().sketches()[0].support.frame, support.frame);
  EXPECT_NEAR(left_of("bd:3"), 30, 1e-9);
}

}  // namespace
}  // namespace kelvo::bus::test
