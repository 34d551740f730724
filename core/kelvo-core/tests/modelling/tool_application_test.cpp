// Applying a feature's tool to the bodies it is about, over a real document of Open CASCADE boxes.
#include <gtest/gtest.h>

#include <gp_Pnt.hxx>

#include <string>
#include <utility>
#include <vector>

#include "feature/tool_origins.hpp"
#include "kernel/assembly.hpp"
#include "kernel/combine.hpp"
#include "kernel/geometry_digest.hpp"
#include "kernel/motion.hpp"
#include "kernel/primitives.hpp"
#include "kernel/split.hpp"
#include "modelling/feature_preview.hpp"
#include "modelling/new_body_reply.hpp"
#include "modelling/tool_application.hpp"
#include "part_document.hpp"
#include "test_shapes.hpp"

namespace kelvo::bus {
namespace {

using kernel::test::box_shape;
using kernel::test::compound_of;
using kernel::test::wrapped;

// The corner is the minimum one, so the box runs from it to corner plus sizes. A failed build is
// recorded but does not stop the test, and the empty solid is still returned.
kernel::Solid block(const Vec3& corner, double dx, double dy, double dz) {
  kernel::KernelError error;
  kernel::Solid made = kernel::make_box(corner, dx, dy, dz, error);
  EXPECT_FALSE(made.empty());
  return made;
}

// Applies the tool to every body of the document.
struct ApplicationDocument : test::PartDocument {
  // Goes through the same entry point as the extrude command. The args become the context's
  // arguments, which is how a test asks for a preview.
  Outcome apply(BodyOperation operation, kernel::Solid tool, json args = json::object(),
                const std::string& shape = "extrude") {
    ToolApplication application;
    application.candidates = every_body();
    application.operation = operation;
    // The face and edge counts have to be read here, because the next line moves the tool away.
    // The lists get one entry count per face and edge, so they fit the tool.
    application.origins = feature::make_default_origin_lists(tool.shape.face_count(), tool.shape.edge_count());
    application.tool = std::move(tool);
    application.shape_word = shape;
    Context made = context(std::move(args));
    return apply_extrude_operation(made, document(), application);
  }

  // The lookup result is dereferenced unchecked, so the id must name a body that is in the
  // document now.
  const doc::Body& body(const std::string& id) { return *document().find(doc::parse_number<doc::BodyNumber>(id)); }
  // Every exact body's geometry, told apart bit for bit.
  std::string digest_of_bodies() {
    // All shapes go into one digest, so a change to a single body changes the whole string.
    std::vector<kernel::Shape> shapes;
    for (const doc::Body* each : every_body()) shapes.push_back(each->brep_solid().shape);
    kernel::KernelError error;
    return kernel::brep_digest(shapes, error);
  }
  Box box_of(const std::string& id) { return body(id).brep_solid().bounds(); }
  // Needs at least one feature in the document, since back() of an empty list is undefined.
  std::string last_label() { return document().features().back().label; }
};

// The document helper is kept apart from the gtest base so that a test can also create further
// documents as plain locals, next to the one it inherits.
struct ToolApplicationTest : ::testing::Test, ApplicationDocument {};

TEST_F(ToolApplicationTest, AJoinFusesWithTheBodyItTouchesAndAnswersWithItsFaces) {
  const std::string plate = add("Plate", block({0, 0, 0}, 40, 40, 10));
  // The tool stands on the plate's top face at z 10 and shares no volume with it. Contact over a
  // face is enough for a join, and the top rises to 20.
  const Outcome joined = apply(BodyOperation::join, block({10, 10, 10}, 10, 10, 10));
  ASSERT_TRUE(joined.ok) << joined.error.message;
  EXPECT_EQ(joined.result["bodyIds"], json::array({plate}));
  EXPECT_EQ(joined.result["boundingBox"]["max"]["z"], 20.0);
  EXPECT_EQ(joined.result["faceIds"][plate].size(), body(plate).face_names.size());
  // The face ids are listed by position, so entry 0 is the id of face 0.
  EXPECT_EQ(joined.result["faceIds"][plate][0], body(plate).face_id(0));
  ASSERT_EQ(joined.events.size(), 1u);
  EXPECT_EQ(joined.events[0].type, "geometry.changed");
  EXPECT_EQ(joined.events[0].payload["bodyIds"], json::array({plate}));
  EXPECT_EQ(last_label(), "Join Plate");
  EXPECT_EQ("ft:" + std::to_string(document().features().back().number), joined.result["featureId"]);
  EXPECT_DOUBLE_EQ(box_of(plate).max.z, 20.0);
}

TEST_F(ToolApplicationTest, RefusalsLeaveEveryBodyAsItWas) {
  const std::string left = add("Left", block({0, 0, 0}, 10, 10, 10));
  const std::string right = add("Right", block({20, 0, 0}, 10, 10, 10));
  const std::string sheet = add("Sheet", wrapped(kernel::test::sheet_shape(50)));
  // A post whose side is split in two along its axis: asking whether a tool meets it merges the
  // halves of its side into one face.
  kernel::KernelError error;
  kernel::CombineHistory unread;
  // The cutting plane passes through the base point with y as its normal, so it contains the
  // cylinder's axis. The post is here because a merge made while testing for contact must not leak
  // into the stored body, and the digest below would show it if it did.
  const kernel::Solid halved = kernel::split_faces_with_plane(kernel::make_cylinder({70, 5, 0}, 3, 4, error).shape, {0},
                                                              {70, 5, 0}, {0, 1, 0}, error, unread);
  const std::string post = add("Post", halved);
  struct Case {
    const char* what;
    BodyOperation operation;
    kernel::Solid tool;
    std::string shape;
    std::string code;
    std::string message;
    std::vector<std::string> entities;
  };
  // Left fills x 0 to 10 and Right x 20 to 30. The first tool starts at x 10, so it shares a face
  // but no volume, which is not enough for a cut. The join tool spans x 5 to 25 and reaches both
  // boxes. The swallowing tool runs from -1 to 11 on each axis and encloses Left. The intersect
  // starts at z 20, above everything. The last tool has two pieces: the post moved by 1 along y,
  // and a small cube inside Right.
  const Case cases[] = {
      {"a cut that only touches", BodyOperation::cut, block({10, 0, 0}, 10, 10, 10), "extrude", "NOTHING_TO_MEET",
       "The swept solid does not meet any of the bodies this cut is about.", {}},
      {"an emboss meeting only a sheet", BodyOperation::join, block({40, 40, -1}, 5, 5, 2), "emboss", "NOTHING_TO_MEET",
       "The picture does not meet any of the bodies this join is about.", {}},
      {"a join over two bodies", BodyOperation::join, block({5, 0, 0}, 20, 10, 10), "extrude", "INVALID_ARGUMENT",
       "This join meets 2 bodies, and joining them would merge bodies that already existed.", {left, right}},
      {"a cut swallowing a body", BodyOperation::cut, block({-1, -1, -1}, 12, 12, 12), "extrude", "RESULT_INVALID",
       "That cut would leave Left (" + left + ") with no material at all.", {left}},
      {"an intersect with nothing shared", BodyOperation::intersect, block({-1, -1, 20}, 12, 12, 12), "mirror", "NOTHING_TO_MEET",
       "The mirror image does not meet any of the bodies this intersect is about.", {}},
      {"a join over two bodies, continuing the post", BodyOperation::join,
       kernel::assemble_bodies(kernel::translate_body(halved, {0, 1, 0}, error), block({22, 2, 2}, 2, 2, 2), error,
                               unread),
       "extrude", "INVALID_ARGUMENT", "This join meets 2 bodies, and joining them would merge bodies that already existed.",
       {right, post}},
  };
  // The snapshots are taken after the last body is added and before the first case. The cases
  // share one document, so a refusal that changed something would show in the comparisons after
  // the loop.
  const auto left_shape = body(left).shape;
  const std::string geometry = digest_of_bodies();
  const std::size_t steps = document().undo_steps().size();
  for (const Case& c : cases) {
    const Outcome refused = apply(c.operation, c.tool, json::object(), c.shape);
    // Stops here on an unexpected success, because the error fields checked next only mean
    // something on a refusal.
    ASSERT_FALSE(refused.ok) << c.what;
    EXPECT_EQ(wire_code(refused.error.code), c.code) << c.what;
    EXPECT_EQ(refused.error.message, c.message) << c.what;
    EXPECT_EQ(refused.error.entities, c.entities) << c.what;
  }
  EXPECT_EQ(body(left).shape, left_shape);
  EXPECT_EQ(digest_of_bodies(), geometry);
  // A refused operation must not add an undo step either, or undo would appear to do nothing.
  EXPECT_EQ(document().undo_steps().size(), steps);
  EXPECT_EQ(sheet, "bd:3");
}

TEST_F(ToolApplicationTest, TheCallersHintsReplaceTheDefaultOnes) {
  add("Left", block({0, 0, 0}, 10, 10, 10));
  ToolApplication application;
  application.candidates = every_body();
  application.operation = BodyOperation::cut;
  application.shape_word = "extrude";
  application.meets_nothing_hint = MessageTemplate{"emboss.meets_nothing.hint", "Move the picture."};
  application.leaves_nothing_hint = MessageTemplate{"emboss.leaves_nothing.hint", "Make it shallower."};
  Context made = context(json::object());
  // The tool starts at x 50 while Left ends at 10, so this takes the path where nothing is met.
  // One application is reused throughout, with just the tool or a hint changed between calls.
  application.tool = block({50, 0, 0}, 1, 1, 1);
  Outcome refused = apply_extrude_operation(made, document(), application);
  EXPECT_EQ(refused.error.hint, "Move the picture.");
  // Running from -1 to 11 on each axis, this tool encloses Left, which takes the other path, where
  // no material is left.
  application.tool = block({-1, -1, -1}, 12, 12, 12);
  refused = apply_extrude_operation(made, document(), application);
  EXPECT_EQ(refused.error.hint, "Make it shallower.");
  // Without the caller's hint the default comes back. Finding the text at position 0 compares just
  // its beginning.
  application.meets_nothing_hint.reset();
  application.tool = block({50, 0, 0}, 1, 1, 1);
  refused = apply_extrude_operation(made, document(), application);
  EXPECT_EQ(refused.error.hint.rfind("Move the sketch, lengthen the extent, widen `targets`", 0), 0u) << refused.error.hint;
}

TEST_F(ToolApplicationTest, ACutThatSplitsABodyKeepsTheLargestPieceAndNamesTheOthersAfterIt) {
  const std::string plate = add("Plate", block({0, 0, 0}, 50, 10, 10));
  // Two slots leave pieces of 10, 20 and 16 mm along x.
  const kernel::Solid slots =
      wrapped(compound_of({box_shape(2, 12, 12, gp_Pnt(10, -1, -1)), box_shape(2, 12, 12, gp_Pnt(32, -1, -1))}));
  // The slots take x 10 to 12 and 32 to 34, leaving 0 to 10, 12 to 32 and 34 to 50. The 20 mm
  // piece keeps the plate's id, and the others follow by size: 16 mm becomes "(2)" and 10 mm
  // "(3)". Position along x plays no part in the order.
  const Outcome cut = apply(BodyOperation::cut, slots);
  ASSERT_TRUE(cut.ok) << cut.error.message;
  const json ids = cut.result["bodyIds"];
  ASSERT_EQ(ids.size(), 3u);
  EXPECT_EQ(ids[0], plate);
  EXPECT_DOUBLE_EQ(box_of(plate).min.x, 12.0);
  EXPECT_EQ(body(ids[1]).name, "Plate (2)");
  EXPECT_DOUBLE_EQ(box_of(ids[1]).min.x, 34.0);
  EXPECT_EQ(body(ids[2]).name, "Plate (3)");
  EXPECT_DOUBLE_EQ(box_of(ids[2]).max.x, 10.0);
  // A piece split off is a new body and takes its shape text from the operation's shape word, not
  // from the body it came from.
  EXPECT_EQ(body(ids[1]).shape_text, "extrude");
  EXPECT_EQ(cut.result["faceIds"].size(), 3u);
  EXPECT_EQ(cut.events[0].payload["bodyIds"], ids);
  EXPECT_EQ(last_label(), "Cut Plate");
  // The box covers all the resulting bodies: the plate itself now ends at x 32, and the piece from
  // 34 to 50 supplies the maximum.
  EXPECT_DOUBLE_EQ(cut.result["boundingBox"]["max"]["x"], 50.0);
}

TEST_F(ToolApplicationTest, CutsAndIntersectsChangeEveryBodyTheyMeetUnderOneLabel) {
  const std::string a = add("A", block({0, 0, 0}, 10, 10, 10));
  const std::string b = add("B", block({20, 0, 0}, 10, 10, 10));
  // The tool spans x 5 to 25 and y and z 5 to 15, so it takes a corner off A and another off B.
  // Both stay in one piece and no new body appears. Two names still fit the label, and from the
  // third body on it gives a count.
  ASSERT_TRUE(apply(BodyOperation::cut, block({5, 5, 5}, 20, 10, 10)).ok);
  EXPECT_EQ(last_label(), "Cut A and B");
  add("C", block({40, 0, 0}, 10, 10, 10));
  ASSERT_TRUE(apply(BodyOperation::cut, block({-1, -1, -1}, 60, 12, 3)).ok);
  EXPECT_EQ(last_label(), "Cut 3 bodies");
  // The cut took z below 2 off all three.
  const Outcome kept = apply(BodyOperation::intersect, block({-1, -1, 0}, 60, 12, 5));
  ASSERT_TRUE(kept.ok) << kept.error.message;
  EXPECT_EQ(last_label(), "Intersect 3 bodies");
  // The intersecting tool covers z 0 to 5 and the bodies already began at 2, so what remains is z
  // 2 to 5: the top comes from the tool and the bottom from the earlier cut.
  EXPECT_DOUBLE_EQ(box_of(a).max.z, 5.0);
  EXPECT_DOUBLE_EQ(box_of(b).min.z, 2.0);
}

TEST_F(ToolApplicationTest, AJoinIsNeverSplitButAnIntersectIs) {
  const std::string plate = add("Plate", block({0, 0, 0}, 30, 10, 10));
  // Two prongs out of one bar: the join result is one solid, the intersect two.
  const kernel::Solid prongs =
      wrapped(compound_of({box_shape(2, 2, 20, gp_Pnt(5, 4, 5)), box_shape(2, 2, 20, gp_Pnt(20, 4, 5))}));
  // The prongs overlap the plate in z 5 to 10 at x 5 to 7 and x 20 to 22. Nothing connects these
  // two remains, so they become two bodies.
  const Outcome apart = apply(BodyOperation::intersect, prongs);
  ASSERT_TRUE(apart.ok) << apart.error.message;
  EXPECT_EQ(apart.result["bodyIds"].size(), 2u);
  EXPECT_EQ(last_label(), "Intersect Plate");
  const std::string other = add("Bar", block({0, 20, 0}, 30, 10, 10));
  // These prongs start at z 8 and sink 2 mm into the bar, which holds them together as one solid.
  // At y 24 they are clear of what is left of the plate, so just one existing body is met and the
  // join is allowed.
  const Outcome joined = apply(BodyOperation::join, wrapped(compound_of({box_shape(2, 2, 4, gp_Pnt(5, 24, 8)),
                                                            box_shape(2, 2, 4, gp_Pnt(20, 24, 8))})));
  ASSERT_TRUE(joined.ok) << joined.error.message;
  EXPECT_EQ(joined.result["bodyIds"], json::array({other}));
  EXPECT_EQ(plate, "bd:1");
}

TEST_F(ToolApplicationTest, ASecondToolCutsEachResultRightAfterTheFirst) {
  const std::string plate = add("Plate", block({0, 0, 0}, 40, 10, 10));
  ToolApplication application;
  application.candidates = every_body();
  application.operation = BodyOperation::join;
  application.tool = block({0, 0, 10}, 40, 10, 10);
  application.shape_word = "flange";
  // A slot across the middle of both: the join's result falls into two bodies.
  application.second_tool = SecondTool{block({18, -1, -1}, 4, 12, 30), {}, kernel::combine_cut};
  Context made = context(json::object());
  // The join makes one block of 40 by 10 by 20, and the second tool then removes x 18 to 22
  // through its full height. Splitting is decided after both steps, which is why a join can end in
  // two bodies here. The label speaks of the first operation alone.
  const Outcome applied = apply_extrude_operation(made, document(), application);
  ASSERT_TRUE(applied.ok) << applied.error.message;
  ASSERT_EQ(applied.result["bodyIds"].size(), 2u);
  EXPECT_EQ(body(applied.result["bodyIds"][1]).name, "Plate (2)");
  EXPECT_DOUBLE_EQ(box_of(plate).max.z, 20.0);
  EXPECT_EQ(last_label(), "Join Plate");

  // The body is looked up again because the document has changed since the candidates were
  // gathered. The new second tool spans x -1 to 49 and z -1 to 29, so it swallows whatever the
  // join makes.
  application.candidates = {document().find(doc::parse_number<doc::BodyNumber>(plate))};
  application.second_tool = SecondTool{block({-1, -1, -1}, 50, 12, 30), {}, kernel::combine_cut};
  const Outcome refused = apply_extrude_operation(made, document(), application);
  ASSERT_FALSE(refused.ok);
  EXPECT_EQ(wire_code(refused.error.code), "RESULT_INVALID");
  EXPECT_EQ(refused.error.message,
            "That join would leave Plate (" + plate + ") with no material at all once the cut that goes with it is made.");
  // No caller's hint was set, so the refusal carries the default one.
  EXPECT_EQ(refused.error.hintMark->id, "sweep_operation.leaves_nothing.hint");
}

// The durable names of a body's live faces and edges.
std::vector<std::string> live_names(const doc::Body& body) {
  // Faces come before edges, each in table order, so two lists can be compared directly. Retired
  // records are skipped, since they keep names of elements the body no longer has.
  std::vector<std::string> names;
  for (const doc::BodyElementTable* table : {&body.face_table, &body.edge_table}) {
    for (const doc::ElementRecord& record : table->entries) {
      if (record.live) names.push_back(record.name);
    }
  }
  return names;
}

TEST_F(ToolApplicationTest, TheToolsOriginNamesNameTheFacesAndEdgesItLeaves) {
  // Every call builds a new document with the same plate and tool. Numbering therefore starts
  // alike, and a difference between two results can come from the origin lists alone.
  const auto joined_names = [](const feature::ToolOriginLists& origins) {
    ApplicationDocument scratch;
    const std::string plate = scratch.add("Plate", block({0, 0, 0}, 40, 40, 10));
    ToolApplication application;
    application.candidates = scratch.every_body();
    application.operation = BodyOperation::join;
    application.tool = block({10, 10, 10}, 10, 10, 10);
    application.origins = origins;
    application.shape_word = "extrude";
    Context made = scratch.context(json::object());
    EXPECT_TRUE(apply_extrude_operation(made, scratch.document(), application).ok);
    return live_names(scratch.body(plate));
  };
  // A box has 6 faces and 12 edges, so these lists fit the tool used above.
  const feature::ToolOriginLists defaults = feature::make_default_origin_lists(6, 12);
  feature::ToolOriginLists renamed = defaults;
  // The old name is kept behind the prefix, so names that were distinct stay distinct.
  for (auto& names : renamed.faces) names = {"cu:7." + names[0]};
  for (auto& names : renamed.edges) names = {"cu:8." + names[0]};
  // Two equal runs must agree first. If names varied from run to run, the inequality on the next
  // line would prove nothing.
  EXPECT_EQ(joined_names(defaults), joined_names(defaults));
  EXPECT_NE(joined_names(defaults), joined_names(renamed));
  // One face list and no edge lists cannot match 6 faces and 12 edges.
  EXPECT_EQ(joined_names(defaults), joined_names({{{"x"}}, {}})) << "lists that do not fit the tool are defaults";
}

TEST_F(ToolApplicationTest, APreviewChangesNothingAndDrawsNoNumber) {
  const std::string plate = add("Plate", block({0, 0, 0}, 40, 40, 10));
  const auto before = body(plate).shape;
  const std::size_t steps = document().undo_steps().size();
  // The pocket lies inside the plate's outline and goes from z 5 up through the top, so the
  // previewed box is still the plate's 40 by 40 by 10. The whole reply is compared, which also
  // shows that it has no feature id and no face ids.
  const Outcome preview = apply(BodyOperation::cut, block({10, 10, 5}, 10, 10, 10), {{"preview", true}});
  ASSERT_TRUE(preview.ok) << preview.error.message;
  EXPECT_EQ(preview.result, json({{"preview", true},
                                  {"bodyIds", {plate}},
                                  {"boundingBox", bounding_box_json(Box{{0, 0, 0}, {40, 40, 10}})}}));
  EXPECT_TRUE(preview.events.empty());
  EXPECT_EQ(body(plate).shape, before);
  EXPECT_EQ(document().undo_steps().size(), steps);

  // This second document makes the same cut without a preview before it. If the preview had used
  // up a feature or body number, the ids of the two real cuts would differ.
  ApplicationDocument fresh;
  fresh.add("Plate", block({0, 0, 0}, 40, 40, 10));
  const Outcome without_preview = fresh.apply(BodyOperation::cut, block({10, 10, 5}, 10, 10, 10));
  // An explicit false has to act like leaving the argument out.
  const Outcome real = apply(BodyOperation::cut, block({10, 10, 5}, 10, 10, 10), {{"preview", false}});
  ASSERT_TRUE(real.ok);
  EXPECT_EQ(real.result["featureId"], without_preview.result["featureId"]);
  EXPECT_EQ(real.result["bodyIds"], without_preview.result["bodyIds"]);
}

TEST_F(ToolApplicationTest, ANewBodyPreviewAnswersWithTheToolsBox) {
  // The reply is made from the tool alone, with no document involved. No body exists yet, so the
  // id list is empty, and the box is the corner plus the sizes: 1+4, 2+5 and 3+6.
  const Outcome preview = preview_reply(block({1, 2, 3}, 4, 5, 6));
  ASSERT_TRUE(preview.ok);
  EXPECT_EQ(preview.result, json({{"preview", true},
                                  {"bodyIds", json::array()},
                                  {"boundingBox", bounding_box_json(Box{{1, 2, 3}, {5, 7, 9}})}}));
  EXPECT_TRUE(preview.events.empty());
  EXPECT_EQ(preview_field().schema()["type"], "boolean");
  EXPECT_FALSE(sweep_preview_field().schema().contains("default"));
}

TEST_F(ToolApplicationTest, ACutTheKernelFailsToMakeIsRefusedAsItsFailureAndNotAsNothingLeft) {
  kernel::Solid plate = block({0, 0, 0}, 108, 70, 5);
  const std::string plain = add("Box1", plate);
  // The counterpart to the failure below: this tool encloses the plate on every side, so an empty
  // result is true and gets the ordinary message. The refusal leaves Box1 in place.
  const Outcome swallowed = apply(BodyOperation::cut, block({-1, -1, -1}, 110, 72, 7));
  EXPECT_EQ(swallowed.error.message, "That cut would leave Box1 (" + plain + ") with no material at all.");

  const std::string box = add("Box2", plate);
  const std::string geometry = digest_of_bodies();
  ToolApplication application;
  // Box2 occupies the same space as Box1, so the candidates are narrowed to it. With both, the cut
  // would meet two bodies.
  application.candidates = {&body(box)};
  application.operation = BodyOperation::cut;
  // A tool turned inside out, standing against the plate's side: Open CASCADE answers the cut with
  // no solid at all, though the tool holds a sliver of what the plate does.
  application.tool = wrapped(box_shape(2, 2, 7, gp_Pnt(108, 10, -1)).Reversed());
  application.shape_word = "hole";
  Context made = context(json::object());
  const Outcome refused = apply_extrude_operation(made, document(), application);
  ASSERT_FALSE(refused.ok);
  // An empty result is believed only if the tool could have removed the body. This tool is 2 by 2
  // by 7, a volume of 28, against 108 by 70 by 5, or 37800, so the code blames the kernel.
  EXPECT_EQ(wire_code(refused.error.code), "KERNEL_OP_FAILED");
  EXPECT_EQ(refused.error.message, "The geometry kernel could not cut Box2 (" + box +
                                       ") there. The cut holds far less than the body, so the empty result is the "
                                       "kernel's failure, not the design's.");
  EXPECT_EQ(refused.error.entities, std::vector<std::string>{box});
  EXPECT_EQ(digest_of_bodies(), geometry);
}

}  // namespace
}  // namespace kelvo::bus
