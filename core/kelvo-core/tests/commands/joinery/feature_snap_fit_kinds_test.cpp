// feature.snap_fit's and feature.living_hinge's own kind checks on a mesh, which the registry's
// guard hides over the bus: the handlers are called here directly.
#include <gtest/gtest.h>

#include <string>

#include "bus/command/command_def.hpp"
#include "document/body_creation.hpp"
#include "document/document.hpp"
#include "timeline_fixture.hpp"

namespace kelvo::bus {

// Both commands are declared here so that the test can take their definitions and run the handlers
// without the bus.
CommandDef feature_snap_fit();
CommandDef feature_living_hinge();

namespace test {
namespace {

// The timeline holds one exact box, bd:1, whose face and edge the calls refer to. The mesh is
// added directly to the document beside it.
struct SnapFitKinds : TimelineFixture {
  SnapFitKinds() {
    build({record("body.box", {{"width", 40}, {"depth", 20}, {"height", 10}})});
    doc::BodyDraft draft;
    draft.shape_text = "scan";
    // A closed tetrahedron: four corners, then four triangles wound to face outward.
    draft.mesh = mesh::Triangles{{0, 0, 0, 10, 0, 0, 0, 10, 0, 0, 0, 10}, {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3}};
    scan = document().create_body(std::move(draft)).id;
  }
  // Past the guard, with the schema's defaults as the bus would fill them.
  Outcome call(const CommandDef& command, json args) {
    Context context = context_of(first);
    context.args = std::move(args);
    // The context gets the registry's entry of the same name, while the handler that runs is the
    // one from the definition passed in.
    context.command = registry.find(command.name);
    return command.handler(context);
  }

  std::string scan;
};

TEST_F(SnapFitKinds, AMeshCatchOrPieceIsRefusedInTheCommandsOwnWords) {
  // Read after the fixture has added both bodies, so the comparison at the end covers the two
  // refused calls alone.
  const std::uint64_t revision = document().revision();
  // Only catchBodyId names the mesh; the face belongs to the box.
  const Outcome snap = call(feature_snap_fit(), {{"faceId", "fc:1.5"}, {"length", 20}, {"thickness", 2}, {"width", 6},
                                                 {"hook", 1}, {"insertAngle", 30}, {"retainAngle", 90},
                                                 {"clearance", 0.2}, {"catchBodyId", scan}});
  ASSERT_FALSE(snap.ok);
  EXPECT_EQ(snap.error.messageMark->id, "not_exact.snap_fit");
  EXPECT_EQ(snap.error.message, scan + " is a mesh body - it holds no exact faces or edges. A snap-fit is grown out "
                                       "of and cut into material.");
  EXPECT_EQ(snap.error.entities, std::vector<std::string>{scan});

  // The mesh is the second piece, and the refusal must name it alone, not the exact bd:1 before
  // it.
  const Outcome hinge = call(feature_living_hinge(), {{"bodyIds", {"bd:1", scan}}, {"edgeId", "eg:1.0"},
                                                      {"thickness", 0.4}, {"length", 2}});
  ASSERT_FALSE(hinge.ok);
  EXPECT_EQ(hinge.error.messageMark->id, "not_exact.living_hinge");
  EXPECT_EQ(hinge.error.message, scan + " is a mesh body - it holds no exact faces or edges. A living hinge is cut "
                                        "out of and joined from material.");
  EXPECT_EQ(hinge.error.entities, std::vector<std::string>{scan});
  // An equal revision shows that both handlers refused before changing the document.
  EXPECT_EQ(document().revision(), revision);
}

}  // namespace
}  // namespace test
}  // namespace kelvo::bus
