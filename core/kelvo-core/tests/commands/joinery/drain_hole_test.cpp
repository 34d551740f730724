// The drain check below the bus: which bodies hold a sealed void (voids summed over an exact body's
// solids, a mesh's inward shells), the words for those that do not, and the earlier drain holes a
// drained body's refusal names; the freeform and shapeless bodies the registry's guard keeps from
// the handler are judged here directly.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bus/command/command_def.hpp"
#include "document/recipe_json.hpp"
#include "drain_hole.hpp"
#include "joinery_commands.hpp"
#include "document/body.hpp"
#include "document/body_creation.hpp"
#include "document/document.hpp"
#include "kernel/assembly.hpp"
#include "kernel/combine.hpp"
#include "kernel/primitives.hpp"
#include "kernel/probe.hpp"
#include "timeline_fixture.hpp"

namespace kelvo::bus {

// Declared here so that the last test can run the command's handler directly, with a context it
// fills itself.
CommandDef feature_drain_hole();

namespace test {
namespace {

// Starts from an empty timeline; each test adds the bodies it needs straight to the document and
// then asks for the refusal, where an empty optional means the body may be drained.
struct DrainCheck : TimelineFixture {
  DrainCheck() { build({}); }

  // The tests hold the returned references while they create further bodies, so a body must stay
  // where it is when the document grows.
  const doc::Body& add(doc::BodyDraft draft) { return document().create_body(std::move(draft)); }
  const doc::Body& exact(kernel::Solid solid) {
    doc::BodyDraft draft;
    draft.shape_text = "part";
    draft.shape = std::make_shared<const kernel::Solid>(std::move(solid));
    return add(std::move(draft));
  }
  const doc::Body& mesh_of(mesh::Triangles triangles) {
    doc::BodyDraft draft;
    draft.shape_text = "scan";
    draft.mesh = std::move(triangles);
    return add(std::move(draft));
  }
  // A body the document lacks is refused by the command's id field before the check.
  std::optional<Outcome> check(const doc::Body* body, const std::string& id) {
    // With no body to judge, the id lookup's own refusal is returned, so a missing body can be
    // tested through the same call.
    if (!body) return find_record<doc::Body, JoineryBody>(document(), id, "body").refusal;
    return check_drain_body(document(), *body, id, shelled);
  }
  // Only a timeline entry is appended and no geometry is cut, so the named body keeps its shape.
  // The number becomes the id in the refusals: 4 is named as ft:4.
  void drilled(std::uint64_t number, const std::string& body, bool suppressed = false,
               std::string command = "feature.drain_hole") {
    doc::Feature feature;
    feature.number = number;
    feature.command = std::move(command);
    feature.arguments = doc::recorded({{"body", body}, {"points", json::array()}});
    feature.suppressed = suppressed;
    document().features().push_back(std::move(feature));
  }

  // Filled by check when it judges a mesh, and kept between calls, so a test that expects it empty
  // has to look before the first mesh is checked.
  std::optional<mesh::ShelledMesh> shelled;
};

kernel::Solid box(const Vec3& corner, double size) {
  kernel::KernelError error;
  return kernel::make_box(corner, size, size, size, error);
}

// The inner box runs from 2 to 18 on each axis, which leaves a wall of 2 all round and one sealed
// void.
kernel::Solid hollow_cube() {
  kernel::KernelError error;
  return kernel::combine_without_history(box({0, 0, 0}, 20), box({2, 2, 2}, 16), kernel::combine_cut, error);
}

mesh::Triangles cube_mesh(double size, bool inward) {
  mesh::Triangles cube;
  // The bits of i pick the corner, x from the lowest: i = 5 gives (size, 0, size). The triangle
  // list below depends on this numbering.
  for (int i = 0; i < 8; ++i) cube.positions.insert(cube.positions.end(), {size * (i & 1), size * (i >> 1 & 1), size * (i >> 2 & 1)});
  cube.triangles = {0, 2, 3, 0, 3, 1, 4, 5, 7, 4, 7, 6, 0, 1, 5, 0, 5, 4, 2, 6, 7, 2, 7, 3, 0, 4, 6, 0, 6, 2, 1, 3, 7, 1, 7, 5};
  if (inward) {
    // Swapping two corners of each triangle reverses its winding, which turns the whole skin to
    // face inward as a cavity's does.
    for (std::size_t t = 0; t < cube.triangles.size(); t += 3) std::swap(cube.triangles[t + 1], cube.triangles[t + 2]);
  }
  return cube;
}

TEST_F(DrainCheck, VoidsAreSummedOverSolidsAndReadFromAMeshsInwardShells) {
  kernel::KernelError error;
  // The solid box comes first and the hollow one second, so a check that looked at the first solid
  // alone would find no void.
  const doc::Body& pair = exact(kernel::assemble_all({box({40, 0, 0}, 5), hollow_cube()}, error));
  ASSERT_FALSE(error.reports_failure());
  EXPECT_FALSE(check(&pair, pair.id));
  // An exact body is judged without shells, so nothing has been stored yet.
  EXPECT_FALSE(shelled);

  mesh::Triangles hollow = cube_mesh(20, false);
  const mesh::Triangles cavity = cube_mesh(10, true);
  // Shifted by 5 on each axis, the cavity spans 5 to 15 inside the cube of 20 and touches no wall.
  for (std::size_t i = 0; i < cavity.positions.size(); ++i) hollow.positions.push_back(cavity.positions[i] + 5);
  // The outer cube owns vertices 0 to 7, so the cavity's indices start at 8; without the offset
  // its triangles would join the outer corners.
  for (const std::uint32_t index : cavity.triangles) hollow.triangles.push_back(index + 8);
  const doc::Body& scan = mesh_of(hollow);
  EXPECT_FALSE(check(&scan, scan.id));
  ASSERT_TRUE(shelled);
  EXPECT_EQ(shelled->outward_shell_count(), 1u);
  EXPECT_EQ(shelled->inward_shell_count(), 1u);
  EXPECT_EQ(body_bounds(scan), (Box{{0, 0, 0}, {20, 20, 20}}));

  // Inside out, whatever its voids; a solid scan has none, and its shells stay for the caller.
  const doc::Body& inside_out = mesh_of(cube_mesh(10, true));
  // A lone inward skin has no outward shell around it, so it gets the refusal for reversed
  // triangles instead of counting as a void.
  const std::optional<Outcome> inward = check(&inside_out, inside_out.id);
  ASSERT_TRUE(inward);
  EXPECT_EQ(inward->error.messageMark->id, "dowel_join.triangles_inward");
  EXPECT_EQ(inward->error.details, (json{{"reason", "noVoid"}}));
  const doc::Body& solid_scan = mesh_of(cube_mesh(10, false));
  const std::optional<Outcome> solid = check(&solid_scan, solid_scan.id);
  ASSERT_TRUE(solid);
  EXPECT_EQ(solid->error.messageMark->id, "drain_hole_cut.no_sealed_void");
  EXPECT_TRUE(shelled);
  EXPECT_EQ(solid->error.message, solid_scan.name + " (" + solid_scan.id + ") has no sealed void inside it, so there is "
                                                                           "nothing to drain.");
}

TEST_F(DrainCheck, BodiesWithoutExactMaterialAreNotExactOrUnknown) {
  doc::BodyDraft caged;
  caged.shape_text = "cage";
  // The draft has neither a shape nor a mesh, only a cage, which the refusal words as a subdiv
  // body.
  caged.cage = doc::Cage{};
  const doc::Body& cage = add(std::move(caged));
  const std::optional<Outcome> freeform = check(&cage, cage.id);
  ASSERT_TRUE(freeform);
  EXPECT_EQ(freeform->error.messageMark->id, "not_exact.drain_hole");
  EXPECT_EQ(freeform->error.message,
            cage.id + " is a subdiv body - it holds no exact faces or edges. A drain hole is drilled through material.");

  // An id of valid form is listed among the entities even though nothing was found for it; text
  // that is no id, as in the last check, leaves the list empty.
  const std::optional<Outcome> missing = check(nullptr, "fc:1.2");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->error.messageMark->id, "entity.unknown_body");
  EXPECT_EQ(missing->error.entities, std::vector<std::string>{"fc:1.2"});
  EXPECT_TRUE(check(nullptr, "nonsense")->error.entities.empty());
}

TEST_F(DrainCheck, ADrainedBodyIsRefusedNamingEveryUnsuppressedHoleOnItInTimelineOrder) {
  const doc::Body& part = exact(box({0, 0, 0}, 10));
  const doc::Body& other = exact(box({20, 0, 0}, 10));
  drilled(4, part.id);
  // Called directly, without the void check, so the result depends on the timeline's entries
  // alone. With one hole, first and last are both ft:4 and rest is empty.
  const Outcome one = refuse_no_sealed_void(document(), part);
  EXPECT_EQ(one.error.messageArgs, (json{{"name", part.name}, {"id", part.id}, {"count", 1}, {"first", "ft:4"},
                                         {"rest", ""}, {"last", "ft:4"}}));
  EXPECT_EQ(one.error.entities, (std::vector<std::string>{part.id, "ft:4"}));
  EXPECT_EQ(one.error.details, (json{{"reason", "drained"}, {"drainedBy", {"ft:4"}}}));

  drilled(5, part.id);
  drilled(6, part.id, true);                  // suppressed
  drilled(7, other.id);                       // another body
  drilled(8, part.id, false, "feature.dowel");  // another command
  drilled(9, part.id);
  // Of the six entries only 4, 5 and 9 count: 6 is suppressed, 7 names the other body and 8 is
  // another command.
  const Outcome three = refuse_no_sealed_void(document(), part);
  EXPECT_EQ(three.error.code, ErrorCode::invalid_argument);
  EXPECT_EQ(three.error.messageMark->id, "drain_hole_cut.already_drained");
  EXPECT_EQ(three.error.messageArgs["count"], 3);
  // The middle ids carry their own leading comma, so first, rest and last join up as "ft:4, ft:5
  // and ft:9".
  EXPECT_EQ(three.error.messageArgs["rest"], ", ft:5");
  EXPECT_EQ(three.error.message, part.name + " (" + part.id + ") already drains through what ft:4, ft:5 and ft:9 "
                                                               "drilled, so its void is open to the outside and a new "
                                                               "hole has no sealed void to be measured against.");
  EXPECT_EQ(three.error.hint, "Drain holes are placed against the SEALED void, so they go in one call: undo ft:4, ft:5 "
                              "and ft:9 and send every hole - the first and the new ones - in one feature.drain_hole "
                              "(query.drain_sites plans them together).");
  EXPECT_EQ(three.error.entities, (std::vector<std::string>{part.id, "ft:4", "ft:5", "ft:9"}));
  EXPECT_EQ(three.error.details, (json{{"reason", "drained"}, {"drainedBy", {"ft:4", "ft:5", "ft:9"}}}));
  EXPECT_EQ(refuse_no_sealed_void(document(), other).error.messageArgs["first"], "ft:7");
  // The same body checked: no voids, so the refusal is the drained one.
  EXPECT_EQ(check(&part, part.id)->error.messageMark->id, "drain_hole_cut.already_drained");
}

// A body of two solids, or a mesh of two skins, one of them hollow, stays in as many pieces when the
// hollow one is drilled: that is no severing.
TEST_F(DrainCheck, ABodyAlreadyInTwoPiecesIsDrilledWithoutBeingCalledSevered) {
  kernel::KernelError error;
  const doc::Body& pair = exact(kernel::assemble_all({hollow_cube(), box({40, 0, 0}, 5)}, error));
  mesh::Triangles skins = cube_mesh(20, false);
  const mesh::Triangles cavity = cube_mesh(10, true);
  for (const double p : cavity.positions) skins.positions.push_back(p + 5);
  for (const std::uint32_t index : cavity.triangles) skins.triangles.push_back(index + 8);
  const mesh::Triangles lump = cube_mesh(5, false);
  // Every third coordinate is an x, so the lump moves 40 along x only and lies from 40 to 45,
  // clear of the hollow cube.
  for (std::size_t i = 0; i < lump.positions.size(); ++i) skins.positions.push_back(lump.positions[i] + (i % 3 ? 0 : 40));
  // Two cubes of 8 vertices each come before the lump, hence 16.
  for (const std::uint32_t index : lump.triangles) skins.triangles.push_back(index + 16);
  const doc::Body& scan = mesh_of(skins);
  // The list holds copies of the ids, so the loop does not read them from bodies the handler is
  // changing.
  for (const std::string& id : {pair.id, scan.id}) {
    SCOPED_TRACE(id);
    Context context = context_of(first);
    // The point is the middle of the hollow cube's bottom face; going up from it the drill meets
    // the cavity at z = 2 in the exact body and z = 5 in the mesh.
    context.args = {{"body", id}, {"points", {{{"x", 10}, {"y", 10}, {"z", 0}}}}, {"diameter", 3}};
    context.command = registry.find("feature.drain_hole");
    const Outcome drilled = feature_drain_hole().handler(context);
    ASSERT_TRUE(drilled.ok) << drilled.error.message;
    EXPECT_EQ(drilled.result["holes"][0]["at"], (json{{"x", 10.0}, {"y", 10.0}, {"z", 0.0}}));
  }
  // The body is looked up again by number to read its shape after the cut. The hole opens the void
  // to the outside, so none is left to count.
  EXPECT_EQ(kernel::count_voids(document().find(doc::BodyNumber{pair.number})->brep_solid().shape), 0u);
  // The hole joins the cavity's skin to the cube's outer skin as one outward shell; the untouched
  // lump is the second.
  EXPECT_EQ(mesh::ShelledMesh(
      *document().find(doc::BodyNumber{scan.number})->mesh_triangles()).outward_shell_count(), 2u);
}

}  // namespace
}  // namespace test
}  // namespace kelvo::bus
