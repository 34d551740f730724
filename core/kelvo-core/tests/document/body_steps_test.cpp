// Replacing, adding and removing bodies as one step, and the planes and sketches that follow a
// rigidly moved body.
#include <gtest/gtest.h>

#include <cmath>

#include "model_fixture.hpp"
#include "document/recipe_json.hpp"

namespace kelvo::doc {
namespace {

using namespace kelvo::doc::testing;

// Both defaults matter to the tests: an empty label makes the document compose one such as "Modify
// Bracket", and feature number 0 adds no feature to the timeline. The recorded argument, depth 2,
// is read back later from the feature.
EditStep edit(std::string label = "", std::uint64_t feature = 0) {
  return EditStep{"feature.test", std::move(label), "cl:1", "", feature, recorded(json{{"depth", 2}}), std::nullopt};
}

// A source of 0 means the new body inherits from no other body. The two face names are present
// even when a test later adds a mesh, which lets it check that a mesh body drops them.
ResultBody result_body(std::string shape_text, std::uint64_t source = 0) {
  ResultBody result;
  result.shape_text = std::move(shape_text);
  result.face_names = {"a", "b"};
  result.source_body = source;
  return result;
}

// The default names differ from the "f0" and "f1" of four_bodies(), so a test can tell whether a
// replacement's names were taken or the old ones kept.
BodyReplacement replacement(std::uint64_t body, std::vector<std::string> faces = {"new top", "new side"}) {
  BodyReplacement change;
  change.body_number = body;
  change.face_names = std::move(faces);
  return change;
}

// Ids are listed in the document's own order, so comparing the result also checks where a body
// stands, not just that it exists.
std::vector<std::string> body_ids(const Document& d) {
  std::vector<std::string> ids;
  for (const Body& body : d.bodies()) ids.push_back(body.id);
  return ids;
}

// Bodies bd:1 to bd:4 made through the document, so every number was issued.
Document four_bodies() {
  Document d("Part", "mm");
  for (const char* name : {"Base", "Bracket", "Pin", "Plate"}) {
    BodyDraft draft;
    draft.shape_text = "box";
    draft.name = name;
    draft.face_names = {"f0", "f1"};
    d.create_body(std::move(draft));
  }
  return d;
}

// The cases rely on make_model() holding bodies 1, 3 and 5 but not 2 or 4, with 5 as the highest
// body number issued.
TEST(ApplyStepChanges, RefusedRequestsChangeNothingAtAll) {
  struct Case {
    const char* what;
    StepChanges changes;
  };
  // Adds a body that would be acceptable alone, so each refusal must also hold back its creation:
  // no id is returned and the body number mark stays at 5.
  const auto with_new_body = [](StepChanges changes) {
    changes.new_bodies.push_back(result_body("box"));
    return changes;
  };
  std::vector<Case> cases;
  cases.push_back({"an empty request", StepChanges{}});
  // The three lists are, in order, replacements, new bodies and removed bodies.
  cases.push_back({"a replaced body that is missing", with_new_body({{replacement(2)}, {}, {}})});
  cases.push_back({"a body replaced twice", with_new_body({{replacement(1), replacement(1)}, {}, {}})});
  cases.push_back({"a removed body that is missing", with_new_body({{}, {}, {4}})});
  // Body 1 could be removed by itself; the clash is body 3, which stands in both lists.
  cases.push_back({"a removed body that is also replaced", with_new_body({{replacement(3)}, {}, {1, 3}})});
  // The two 5s are not next to each other, so comparing only neighbouring entries would miss the
  // repeat.
  cases.push_back({"a body removed twice", with_new_body({{}, {}, {5, 1, 5}})});

  for (Case& c : cases) {
    // Each case starts from a fresh model, so nothing left by one request can hide or cause a
    // failure in the next.
    Document d = make_model();
    const std::vector<std::uint64_t> issued = d.issued_body_numbers();
    const ModelSnapshot before = snapshot(d);
    const std::uint64_t revision = d.revision();
    // Both feature counters are read before next_entity_number() runs in the call below. Reading
    // them later would include the number just handed out, and the check that a refusal gives it
    // back would prove nothing.
    const std::uint64_t feature_mark = d.feature_number_mark();
    const std::uint64_t numbers_issued = d.feature_numbers_issued();
    const AppliedChanges applied = d.apply_step_changes(std::move(c.changes), edit("", d.next_entity_number()));
    EXPECT_FALSE(applied.ok) << c.what;
    // The number the refused step was given goes back: the next step takes it.
    EXPECT_EQ(d.feature_number_mark(), feature_mark) << c.what;
    EXPECT_EQ(d.feature_numbers_issued(), numbers_issued) << c.what;
    EXPECT_TRUE(applied.new_body_ids.empty()) << c.what;
    EXPECT_EQ(differences(snapshot(d), before), "") << c.what;
    EXPECT_EQ(d.revision(), revision) << c.what;
    EXPECT_EQ(d.body_number_mark(), 5u) << c.what;
    EXPECT_EQ(d.issued_body_numbers(), issued) << c.what;
    EXPECT_TRUE(d.undo_steps().empty()) << c.what;
  }
}

TEST(ApplyStepChanges, AddingWhileRemovingNeverReusesTheRemovedNumber) {
  Document d = four_bodies();
  // Number 3 is reserved while bd:3 still exists, and the same step then removes bd:3. The new
  // body must still become bd:5, one past the highest number issued, and not take over the freed
  // number.
  d.reserve_numbers(FeatureNumber{0}, {3}, false);  // a replay may ask for a number that was issued before
  const std::uint64_t revision = d.revision();
  StepChanges changes;
  changes.new_bodies.push_back(result_body("gusset"));
  changes.removed_bodies = {3};
  const AppliedChanges applied = d.apply_step_changes(std::move(changes), edit());

  ASSERT_TRUE(applied.ok);
  EXPECT_EQ(applied.new_body_ids, (std::vector<std::string>{"bd:5"}));
  EXPECT_EQ(body_ids(d), (std::vector<std::string>{"bd:1", "bd:2", "bd:4", "bd:5"}));
  EXPECT_EQ(d.revision(), revision + 1);
  const UndoStep& step = d.undo_steps().back();
  // The addition is recorded before the deletion, although both belong to one step and raise the
  // revision by just one.
  EXPECT_EQ(record_kinds(step), (std::vector<UndoKind>{undo_kind<undo::AddBody>, undo_kind<undo::DeleteBody>}));
  // A new body names the step ahead of a removed one. Its name comes from the shape text with a
  // capital first letter plus its number: "gusset" and 5 give "Gusset5".
  EXPECT_EQ(step.label, "Modify Gusset5");
  EXPECT_EQ(d.find(doc::BodyNumber{5})->changed_at_revision, d.revision());

  ASSERT_TRUE(d.undo_step());
  // Undo has to put bd:3 back between bd:2 and bd:4; adding it at the end would fail this
  // comparison.
  EXPECT_EQ(body_ids(d), (std::vector<std::string>{"bd:1", "bd:2", "bd:3", "bd:4"}));
  ASSERT_TRUE(d.redo_step());
  EXPECT_EQ(body_ids(d), (std::vector<std::string>{"bd:1", "bd:2", "bd:4", "bd:5"}));
}

TEST(ApplyStepChanges, RemovalsOnlyAreLabelledByTheFirstAndComeBackInPlace) {
  Document d = four_bodies();
  const ModelSnapshot before = snapshot(d);
  StepChanges changes;
  // Two neighbours are removed, so undo must restore both positions: bd:2 and bd:3 go back between
  // bd:1 and bd:4. The label uses Bracket, the name of bd:2.
  changes.removed_bodies = {2, 3};
  ASSERT_TRUE(d.apply_step_changes(std::move(changes), edit()).ok);
  EXPECT_EQ(d.undo_steps().back().label, "Modify Bracket");
  EXPECT_EQ(record_kinds(d.undo_steps().back()),
            (std::vector<UndoKind>{undo_kind<undo::DeleteBody>, undo_kind<undo::DeleteBody>}));
  EXPECT_EQ(body_ids(d), (std::vector<std::string>{"bd:1", "bd:4"}));
  ASSERT_TRUE(d.undo_step());
  EXPECT_EQ(differences(snapshot(d), before), "");
}

TEST(ApplyStepChanges, ReplacementRenamesAndUndoRestoresGeometryAndNames) {
  Document d = four_bodies();
  // This is a copy rather than a reference, because the step changes the stored body and undo is
  // later compared with the state held here.
  const Body original = *d.find(doc::BodyNumber{2});
  StepChanges changes;
  // Three names replace two, so the list of face numbers has to grow with them.
  changes.replacements.push_back(replacement(2, {"x", "y", "z"}));
  ASSERT_TRUE(d.apply_step_changes(std::move(changes), edit("", 12)).ok);

  const Body& changed = *d.find(doc::BodyNumber{2});
  EXPECT_EQ(changed.face_names, (std::vector<std::string>{"x", "y", "z"}));
  EXPECT_EQ(changed.face_numbers.size(), 3u);
  EXPECT_EQ(changed.changed_at_revision, d.revision());
  const UndoStep& step = d.undo_steps().back();
  EXPECT_EQ(step.label, "Modify Bracket");
  EXPECT_EQ(record_kinds(step), std::vector<UndoKind>{undo_kind<undo::ModifyBodies>});
  ASSERT_EQ(step.features.size(), 1u);
  EXPECT_EQ(step.features[0]->number, 12u);
  // The label left empty in the edit is filled in once and appears on both the undo step and its
  // feature.
  EXPECT_EQ(step.features[0]->label, "Modify Bracket");
  EXPECT_EQ(recorded_json(step.features[0]->arguments), (json{{"depth", 2}}));
  EXPECT_EQ(d.features().back().number, 12u);

  ASSERT_TRUE(d.undo_step());
  EXPECT_EQ(*d.find(doc::BodyNumber{2}), original);
  // Undo takes the feature out of the timeline together with the geometry change.
  EXPECT_TRUE(d.features().empty());
}

TEST(ApplyStepChanges, CageAndMeshReplacementsChangeTheRepresentation) {
  Document d = four_bodies();
  StepChanges changes;
  // This replacement carries both a cage and a mesh. The cage wins: the body becomes "subdiv" and
  // its mesh stays empty, even though the mesh given here has a point.
  changes.replacements.push_back(replacement(1));
  changes.replacements.back().cage = Cage{{0, 0, 0, 1, 0, 0, 0, 1, 0}, {{0, 1, 2}}, {}, {}, std::nullopt};
  changes.replacements.back().mesh = mesh::Triangles{{0, 0, 0}, {}};
  changes.replacements.push_back(replacement(2));
  // With a mesh and no cage, the body becomes "mesh" and takes the triangles as given.
  changes.replacements.back().mesh = mesh::Triangles{{0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}};
  ASSERT_TRUE(d.apply_step_changes(std::move(changes), edit("Reshape")).ok);

  const Body& cage = *d.find(doc::BodyNumber{1});
  EXPECT_EQ(cage.representation, "subdiv");
  EXPECT_EQ(cage.face_names, (std::vector<std::string>{"f0", "f1"}));  // kept, not the replacement's
  EXPECT_TRUE(cage.mesh.positions.empty());
  const Body& mesh = *d.find(doc::BodyNumber{2});
  EXPECT_EQ(mesh.representation, "mesh");
  EXPECT_EQ(mesh.mesh.triangles, (std::vector<std::uint32_t>{0, 1, 2}));
  // A label supplied by the caller is kept as it is, with no "Modify" put before it.
  EXPECT_EQ(d.undo_steps().back().label, "Reshape");
  EXPECT_TRUE(d.features().empty());
}

TEST(ApplyStepChanges, NewBodiesInheritFromTheirSourceBody) {
  Document d = make_model();
  // The source gets a value in every field that is checked for inheritance, so a field that was
  // not copied shows up as a difference.
  d.bodies().edit(5, [](Body& source) {
    source.appearance = Colour{1, 0, 0};
    source.material = Material{"Oak", 0.7, std::nullopt};
    source.sheet_metal_rule = SheetMetalRule{2, 1, 0.44, {"round", 1.0, std::nullopt}};
    source.occurrence = 5;
  });
  // Copied after the edit and before the step, so the new bodies are compared with what the source
  // held when the step ran.
  const Body expected = *d.find(doc::BodyNumber{5});
  StepChanges changes;
  changes.new_bodies.push_back(result_body("copy", 5));
  // With neither shape text nor source, the body falls back to the name "Body" plus its number and
  // inherits nothing.
  changes.new_bodies.push_back(result_body("", 0));
  changes.new_bodies.push_back(result_body("scan", 5));
  changes.new_bodies.back().mesh = mesh::Triangles{{0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}};
  // An occurrence set on the new body takes precedence: this one ends with 3, while the first
  // copy, which sets none, gets 5 from the source.
  changes.new_bodies.back().occurrence = 3;
  const AppliedChanges applied = d.apply_step_changes(std::move(changes), edit());
  ASSERT_EQ(applied.new_body_ids, (std::vector<std::string>{"bd:6", "bd:7", "bd:8"}));

  const Body& copy = *d.find(doc::BodyNumber{6});
  EXPECT_EQ(copy.name, "Copy6");
  EXPECT_EQ(copy.appearance, expected.appearance);
  EXPECT_EQ(copy.material, expected.material);
  EXPECT_EQ(copy.sheet_metal_rule, expected.sheet_metal_rule);
  EXPECT_EQ(copy.occurrence, 5u);
  const Body& loose = *d.find(doc::BodyNumber{7});
  EXPECT_EQ(loose.name, "Body7");
  EXPECT_FALSE(loose.appearance || loose.material || loose.sheet_metal_rule);
  EXPECT_EQ(loose.occurrence, 0u);
  const Body& scan = *d.find(doc::BodyNumber{8});
  EXPECT_EQ(scan.representation, "mesh");
  // result_body() supplied the names "a" and "b", but a mesh body keeps neither face names nor
  // face numbers.
  EXPECT_TRUE(scan.face_names.empty());
  EXPECT_TRUE(scan.face_numbers.empty());
  EXPECT_EQ(scan.occurrence, 3u);
  EXPECT_EQ(d.undo_steps().back().label, "Modify Copy6");
}

// A record built with nothing but its defaults describes nothing, and a new body it adds takes the
// default name and display density; a step without a feature number adds no timeline feature.
TEST(ApplyStepChanges, RecordDefaultsGiveDefaultNamesAndNoFeature) {
  const EditStep step;
  EXPECT_EQ(recorded_json(step.args), json::object());
  EXPECT_EQ(step.feature_number, 0u);
  Document d = four_bodies();
  // Raising the body mark from 4 to 11 makes the next body bd:12, which shows that numbering
  // follows the mark and not the count of bodies.
  d.raise_number_marks(FeatureNumber{0}, BodyNumber{11});
  StepChanges changes;
  changes.new_bodies.emplace_back().shape_text = "box";
  EditStep unnumbered;
  unnumbered.command = "feature.test";
  ASSERT_EQ(d.apply_step_changes(std::move(changes), std::move(unnumbered)).new_body_ids,
            std::vector<std::string>{"bd:12"});
  const Body& added = *d.find(doc::BodyNumber{12});
  EXPECT_EQ(added.name, "Box12");
  EXPECT_EQ(added.segments, 64u);
  EXPECT_EQ(d.undo_steps().back().label, "Modify Box12");
  EXPECT_TRUE(d.features().empty());

  // The same body is replaced with feature number 13, and this time one timeline feature appears.
  // The step before it had number 0 and added none.
  std::vector<BodyReplacement> replacements{replacement(12)};
  ASSERT_TRUE(d.replace_bodies(std::move(replacements), edit("", 13)));
  EXPECT_EQ(d.undo_steps().back().label, "Modify Box12");
  ASSERT_EQ(d.features().size(), 1u);
  EXPECT_EQ(d.features().back().label, "Modify Box12");
}

// bd:1 moves; plane 1 lies on one of its faces and sketch 1 on that plane; plane 2 spans two
// bodies, plane 3 names its face by a reference key.
struct MovedBody : ::testing::Test {
  // The model member is built before this body runs, so records can be put straight into it. Only
  // plane 1 and sketches 1 and 2 are expected to follow bd:1; the others each show a support that
  // must stay still.
  MovedBody() {
    // Over the model's own planes 1 and 3 and sketches 2 and 4.
    d.planes().put(plane(1, {face_support("fc:1.0")}));
    // One support lies on bd:1 and the other on bd:3, so moving bd:1 alone must not carry the
    // plane along.
    d.planes().put(plane(2, {face_support("fc:1.0"), face_support("fc:3.1")}));
    d.planes().put(plane(3, {face_support("ft:1/f:a30331a0f8db7e69")}));
    d.sketches().put(sketch(1, 2, "", "pl:1"));
    d.sketches().put(sketch(2, 1, "fc:1.2", ""));
    // This sketch depends on plane 2, so it has to stay where it is because that plane does.
    d.sketches().put(sketch(3, 2, "", "pl:2"));
    // Its face belongs to bd:3, which does not move.
    d.sketches().put(sketch(4, 1, "fc:3.0", ""));
    d.sketches().put(sketch(5, 2, "", "dp:1"));
  }

  // All records share this frame, so a moved one can be compared directly with another, and one
  // that stayed put with this value. No origin coordinate is zero, so the turn shows in both x and
  // y.
  static sketch::PlaneFrame frame() { return {{1, 2, 3}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}; }
  static sketch::Support face_support(std::string face) {
    sketch::Support support;
    support.kind = 1;
    support.face = std::move(face);
    support.frame = frame();
    return support;
  }
  static ConstructionPlane plane(std::uint64_t number, std::vector<sketch::Support> bases) {
    ConstructionPlane made = make_record<ConstructionPlane>(EntityKind::construction_plane, number, "Plane");
    made.bases = std::move(bases);
    made.frame = frame();
    return made;
  }
  // In this fixture kind 1 goes with a face id and kind 2 with a plane id; the unused id is left
  // empty.
  static sketch::Sketch sketch(std::uint64_t number, std::int32_t kind, std::string face, std::string plane) {
    sketch::Support support;
    support.kind = kind;
    support.face = std::move(face);
    support.construction_plane = std::move(plane);
    support.frame = frame();
    return sketch::Sketch(number, "Sketch" + std::to_string(number), support);
  }

  Document d = make_model();
};

TEST_F(MovedBody, PlanesAndSketchesOnItFollowInTheSameStep) {
  const ModelSnapshot before = snapshot(d);
  std::vector<BodyReplacement> changes{replacement(1)};
  // A quarter turn about Z through the origin, then 10 along X.
  RigidMotion motion = RigidMotion::rotation({0, 0, 0}, {0, 0, 1}, std::acos(-1.0) / 2);
  // The offset is added after the turn. The origin (1, 2, 3) first turns to (-2, 1, 3) and then
  // moves to (8, 1, 3).
  motion.offset.x += 10;
  changes[0].motion = motion;
  ASSERT_TRUE(d.replace_bodies(std::move(changes), edit()));

  const UndoStep& step = d.undo_steps().back();
  EXPECT_EQ(step.label, "Modify Box1");
  // Everything that follows is part of the same undo step, with the body first, then the plane,
  // then one record for each of the two sketches.
  EXPECT_EQ(record_kinds(step), (std::vector<UndoKind>{undo_kind<undo::ModifyBodies>, undo_kind<undo::Planes>,
                                                       undo_kind<undo::Sketches>, undo_kind<undo::Sketches>}));
  const sketch::PlaneFrame& moved = d.planes()[0].frame;
  // The angle comes from floating-point functions, so coordinates are compared within a tolerance.
  // The X axis turns to +Y, the Y axis to -X, and the normal stays on Z.
  EXPECT_NEAR(moved.origin.x, 8, 1e-12);
  EXPECT_NEAR(moved.origin.y, 1, 1e-12);
  EXPECT_NEAR(moved.origin.z, 3, 1e-12);
  EXPECT_NEAR(moved.x_axis.y, 1, 1e-12);
  EXPECT_NEAR(moved.y_axis.x, -1, 1e-12);
  EXPECT_NEAR(moved.normal.z, 1, 1e-12);
  // The frame stored in the plane's support has to move with the plane's own frame, or the two
  // would disagree.
  EXPECT_EQ(d.planes()[0].bases[0].frame, moved);
  EXPECT_EQ(d.sketches()[0].support.frame, moved);  // on the moved plane
  EXPECT_EQ(d.sketches()[1].support.frame, moved);  // on a face of the moved body
  EXPECT_EQ(d.planes()[1].frame, frame());          // spans two bodies
  EXPECT_EQ(d.planes()[2].frame, frame());          // a reference key does not follow
  // Indices 2 to 4 are sketches 3 to 5, none of which rests on plane 1 or on a face of bd:1.
  for (std::size_t i = 2; i < 5; ++i) EXPECT_EQ(d.sketches()[i].support.frame, frame()) << i;

  ASSERT_TRUE(d.undo_step());
  EXPECT_EQ(differences(snapshot(d), before), "");
}

TEST_F(MovedBody, WithoutAMotionNothingFollowsAndBadRequestsAreRefused) {
  // The same body is replaced without a motion, so the step holds only the body record and the
  // plane keeps its frame.
  ASSERT_TRUE(d.replace_bodies({replacement(1)}, edit()));
  EXPECT_EQ(record_kinds(d.undo_steps().back()), std::vector<UndoKind>{undo_kind<undo::ModifyBodies>});
  EXPECT_EQ(d.planes()[0].frame, frame());

  const std::uint64_t revision = d.revision();
  const std::uint64_t feature_mark = d.feature_number_mark();
  // Every refused call first draws a feature number. The mark checked afterwards shows that all
  // three were returned.
  EXPECT_FALSE(d.replace_bodies({}, edit("", d.next_entity_number())));
  EXPECT_FALSE(d.replace_bodies({replacement(2)}, edit("", d.next_entity_number())));
  EXPECT_FALSE(d.replace_bodies({replacement(3), replacement(3)}, edit("", d.next_entity_number())));
  EXPECT_EQ(d.feature_number_mark(), feature_mark);
  EXPECT_EQ(d.revision(), revision);
  // The one step left is the accepted replacement; refused requests add nothing to the undo list.
  EXPECT_EQ(d.undo_steps().size(), 1u);
}

}  // namespace
}  // namespace kelvo::doc
