// Making components and placements, replacing the component a placement shows, and relinks.
#include <gtest/gtest.h>

#include "document/component_steps.hpp"
#include "document/joint_steps.hpp"
#include "document/recipe_json.hpp"
#include "model_fixture.hpp"

namespace kelvo::doc {
namespace {

using namespace kelvo::doc::testing;

// Bodies, placements and metadata are left for each test to add. With an empty name the step
// builds one from the number it issues, so component 4 becomes Component4.
ComponentDraft component_draft(std::string name = "") {
  ComponentDraft draft;
  draft.name = std::move(name);
  draft.source = recorded(json{{"recipe", 1}});
  draft.feature = 8;
  draft.arguments = recorded(json{{"name", "x"}});
  draft.options = options();
  return draft;
}

ResultBody part(std::string shape_text) {
  ResultBody body;
  body.shape_text = std::move(shape_text);
  body.face_names = {"a"};
  return body;
}

// Undo takes the records back but not the numbers. The model ends at cp:3 and oc:5, so the first
// call gives 4 and 6; after its undo the next call gives 5 and 7, so an id seen once does not come
// to mean another entity.
TEST(CreateComponent, DefaultNamesAndNumbersThatUndoNeverGivesBack) {
  Document d = make_model();
  ComponentDraft draft = component_draft();
  draft.bodies = {1, 99};  // 99 names no body and is skipped
  draft.occurrences = {5};
  draft.metadata.partNumber = "ignored";
  const CreatedComponent made = create_component(d, std::move(draft));
  EXPECT_EQ(made, (CreatedComponent{4, 6}));  // past the model's cp:3 and oc:5
  EXPECT_EQ(d.components().back().name, "Component4");
  EXPECT_EQ(d.components().back().metadata, PartMetadata{});
  EXPECT_EQ(d.bodies()[0].occurrence, 6u);
  EXPECT_EQ(d.occurrences()[2].parent.value, 6u);
  const UndoStep& step = d.undo_steps().back();
  EXPECT_EQ(step.label, "Create component Component4");
  // The record keeps the list as the caller gave it, 99 included, so code that walks
  // attached_bodies has to allow for numbers without a body.
  EXPECT_EQ(step.records[0].as<undo::InsertComponent>()->attached_bodies, (std::vector<std::uint64_t>{1, 99}));
  ASSERT_EQ(step.features.size(), 1u);
  EXPECT_EQ(step.features[0]->label, "Create component Component4");

  ASSERT_TRUE(d.undo_step());
  EXPECT_EQ(d.bodies()[0].occurrence, 0u);
  EXPECT_EQ(create_component(d, component_draft("Wheel")), (CreatedComponent{5, 7}));
  EXPECT_EQ(d.undo_steps().back().label, "Create component Wheel");
}

// Both start inside oc:3, so an undo that merely cleared the fields to 0 would fail here. Body 1
// is listed twice because a second pass finds it already moved: an old place noted then would be
// the new placement, and undo would leave the body there.
TEST(CreateComponent, UndoPutsBodiesAndPlacementsBackWhereTheyWere) {
  Document d = make_model();
  d.bodies().edit(1, [](Body& body) { body.occurrence = 3; });
  d.occurrences().edit(5, [](Occurrence& nested) { nested.parent = PlacementNumber{3}; });
  ComponentDraft draft = component_draft("Sub");
  draft.bodies = {1, 1};
  draft.occurrences = {5};
  const CreatedComponent made = create_component(d, std::move(draft));
  EXPECT_EQ(d.bodies()[0].occurrence, made.occurrence);
  ASSERT_TRUE(d.undo_step());
  EXPECT_EQ(d.bodies()[0].occurrence, 3u);
  EXPECT_EQ(d.occurrences()[2].parent.value, 3u);
  ASSERT_TRUE(d.redo_step());
  EXPECT_EQ(d.bodies()[0].occurrence, made.occurrence);
  EXPECT_EQ(d.occurrences()[2].parent.value, made.occurrence);
}

TEST(InsertComponent, LabelsNestedPlacementsAndWhereBodiesAreFiled) {
  Document d("Assembly", "mm");
  // Definition indexes count from 0, while parents and body_occurrences count placements from 1
  // and use 0 for the inserted placement itself. So {0, 0, true} shows Bolt, cp:2, directly under
  // oc:1 and becomes oc:2; {5, 1, false} has parent 1, which is oc:2, and becomes oc:3 showing
  // component 0. In body_occurrences, 2 files the second body in oc:3.
  ComponentImport import;
  import.definitions = {{ "Bolt", Recorded::object(), {} }};
  import.occurrences = {{0, 0, true}, { 5, 1, false }};  // the second names a definition past the end
  import.body_occurrences = {0, 2};
  const InsertedComponent inserted =
      insert_component(d, component_draft("Bracket"), {part("plate"), part("bolt"), part("nut")}, std::move(import));

  EXPECT_EQ(inserted.component, 1u);
  EXPECT_EQ(inserted.occurrence, 1u);
  EXPECT_EQ(inserted.body_ids, (std::vector<std::string>{"bd:1", "bd:2", "bd:3"}));
  ASSERT_EQ(d.occurrences().size(), 3u);
  EXPECT_EQ(d.occurrences()[1].component.value, 2u);  // the Bolt definition
  EXPECT_EQ(d.occurrences()[1].parent.value, 1u);
  EXPECT_TRUE(d.occurrences()[1].grounded);
  EXPECT_EQ(d.occurrences()[2].component.value, 0u);
  EXPECT_EQ(d.occurrences()[2].parent.value, 2u);
  EXPECT_EQ(d.bodies()[0].occurrence, 1u);
  EXPECT_EQ(d.bodies()[1].occurrence, 3u);
  EXPECT_EQ(d.bodies()[2].occurrence, 1u);  // past the end of body_occurrences
  EXPECT_EQ(d.bodies()[2].changed_at_revision, d.revision());
  const UndoStep& step = d.undo_steps().back();
  EXPECT_EQ(step.label, "Insert Bracket");
  EXPECT_EQ(record_kinds(step),
            (std::vector<UndoKind>{undo_kind<undo::InsertComponent>, undo_kind<undo::Placements>,
                                   undo_kind<undo::Placements>, undo_kind<undo::Components>,
                                   undo_kind<undo::AddBody>, undo_kind<undo::AddBody>, undo_kind<undo::AddBody>}));

  ASSERT_TRUE(d.undo_step());
  EXPECT_TRUE(d.bodies().empty() && d.occurrences().empty() && d.components().empty());
  ComponentDraft labelled = component_draft();
  labelled.options.label = "Add a bracket";
  insert_component(d, std::move(labelled), {}, {});
  EXPECT_EQ(d.undo_steps().back().label, "Add a bracket");
  // The Bracket and its Bolt took cp:1 and cp:2, so the default name is Component3 although the
  // list was empty again.
  EXPECT_EQ(d.components().back().name, "Component3");
}

// A parent index has to be lower than the entry's own place, counted from 1: the first entry may
// name only 0, so 2 and 1 are both refused there. With this rule the placements cannot form a
// loop. A body index may go up to the number of placements, so 2 is one too many for a list of
// one.
TEST(InsertComponent, IndexesPastTheImportsOwnListsAreRefusedNotRead) {
  struct Case {
    const char* what;
    ComponentImport import;
  };
  const std::vector<Case> cases = {
      {"a parent that comes later", {{}, {{0, 2, false}, {0, 0, false}}, {}}},
      {"a parent that is itself", {{}, {{0, 1, false}}, {}}},
      {"a body filed in a placement past the list", {{}, {{0, 0, false}}, {0, 2}}},
  };
  for (const Case& c : cases) {
    Document d = make_model();
    const ModelSnapshot before = snapshot(d);
    const std::uint64_t counter = d.counter(EntityKind::occurrence);
    // Both functions get the same import and have to refuse it the same way. The counter is
    // checked apart from the lists, so a number issued before the refusal would show up.
    EXPECT_EQ(insert_component(d, component_draft(), {part("a"), part("b")}, c.import), InsertedComponent{}) << c.what;
    PlacementDraft placement;
    placement.component = 1;
    placement.bodies = {part("a"), part("b")};
    placement.import = c.import;
    EXPECT_EQ(place_component(d, std::move(placement)), PlacedComponent{}) << c.what;
    EXPECT_EQ(differences(snapshot(d), before), "") << c.what;
    EXPECT_EQ(d.counter(EntityKind::occurrence), counter) << c.what;
    EXPECT_TRUE(d.undo_steps().empty()) << c.what;
  }
}

TEST(PlaceComponent, PlacesAgainWithTheCallersLabel) {
  Document d = make_model();
  PlacementDraft draft;
  draft.component = 3;
  draft.bodies = {part("axle")};
  draft.feature = 0;
  draft.options = options("Place Axle");
  d.occurrences().raise_counter(8);
  const PlacedComponent placed = place_component(d, std::move(draft));
  EXPECT_EQ(placed.occurrence, 9u);  // the counter, not the highest number in the list
  EXPECT_EQ(placed.body_ids, std::vector<std::string>{"bd:6"});
  EXPECT_EQ(d.find(doc::BodyNumber{6})->occurrence, 9u);
  EXPECT_EQ(d.occurrences().back().component.value, 3u);
  EXPECT_EQ(d.undo_steps().back().label, "Place Axle");
  EXPECT_TRUE(d.undo_steps().back().features.empty());
  EXPECT_EQ(record_kinds(d.undo_steps().back()),
            (std::vector<UndoKind>{undo_kind<undo::Placements>, undo_kind<undo::AddBody>}));
}

// Placement oc:1 holds bd:1 and the nested oc:3, which holds bd:3; joint 1 ties oc:1 to oc:3
// and joint 3 ties oc:3 to oc:5, outside.
struct Replacement : ::testing::Test {
  // The fixture writes to the tables directly, which adds no undo step, so the tests can count
  // steps from zero. Member d is initialised before this body runs, although it is declared
  // further down.
  Replacement() {
    d.occurrences().edit(3, [](Occurrence& nested) { nested.parent = PlacementNumber{1}; });
    d.bodies().edit(1, [](Body& body) { body.occurrence = 1; });
    d.bodies().edit(3, [](Body& body) { body.occurrence = 3; });
  }

  // Bodies, shapes and element_keys run in parallel, one entry for each new body. The request
  // leaves joints 1 and 3 unsettled, so as it stands it is refused while oc:3 is nested in oc:1; a
  // test drops or resolves them, or takes oc:3 out.
  ComponentReplacement request() {
    ComponentReplacement r;
    r.occurrence = 1;
    r.component = 3;
    r.bodies = {part("hub"), part("spoke")};
    kernel::Solid solid;
    solid.face_labels = {"p", "q"};
    r.shapes = {solid, solid};
    r.element_keys = {ElementKeys{{{0, 1}, {}, {}}}, ElementKeys{{{1, 0}, {}, {}}}};
    r.from_frame = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    r.to_frame = {{5, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    r.feature = 9;
    r.options = options("Replace Wheel");
    return r;
  }

  Document d = make_model();
};

TEST_F(Replacement, RefusedRequestsChangeNothing) {
  const ModelSnapshot before = snapshot(d);
  const std::uint64_t revision = d.revision();
  std::vector<ComponentReplacement> refused;
  // Joints 1 and 3 reach into the nested oc:3 and are neither dropped nor resolved.
  refused.push_back(request());
  // Each further request starts with both joints dropped, so that the one part altered below is
  // what gets it refused. Otherwise it would be turned down for its joints like the first, and its
  // own check would go untested.
  for (int i = 0; i < 5; ++i) {
    refused.push_back(request());
    refused.back().dropped_joints = {1, 3};
  }
  // In a resolution the flag true is followed by a body index and a face index, both counted from
  // 0. {3, true, 1, 2, ...} asks for the parent side of joint 3 to go on the second body, whose
  // faces are 0 and 1.
  refused[1].dropped_joints = {1};
  refused[1].joint_resolutions = {{3, true, 1, 2, false, 0, 0}};  // face 2 of a two-face shape
  refused[2].shapes.pop_back();
  refused[3].import.occurrences = {{0, 0, false}};  // no definition for it to show
  refused[4].occurrence = 4;
  refused[5].dropped_joints = {1, 3, 2};  // joint 2 does not exist
  for (std::size_t i = 0; i < refused.size(); ++i) {
    EXPECT_TRUE(replace_component(d, std::move(refused[i])).empty()) << i;
    EXPECT_EQ(differences(snapshot(d), before), "") << i;
    EXPECT_EQ(d.revision(), revision) << i;
    EXPECT_EQ(d.counter(EntityKind::component), 3u) << i;
    EXPECT_TRUE(d.undo_steps().empty()) << i;
  }
}

TEST_F(Replacement, KeepsThePlacementAndReattachesItsJoints) {
  const ModelSnapshot before = snapshot(d);
  ComponentReplacement r = request();
  // A new component takes precedence over the number in r.component: the kept placement ends up
  // showing cp:4, named from its number, and not cp:3.
  r.new_component = Component{};
  r.dropped_joints = {1};
  r.joint_resolutions = {{3, true, 1, 1, false, 0, 0}};
  const std::vector<std::string> ids = replace_component(d, std::move(r));

  // What lay under oc:1 goes with the old component: bd:1, the nested oc:3 and bd:3 inside it.
  EXPECT_EQ(ids, (std::vector<std::string>{"bd:6", "bd:7"}));
  EXPECT_EQ(d.find(doc::BodyNumber{1}), nullptr);
  EXPECT_EQ(d.find(doc::BodyNumber{3}), nullptr);
  EXPECT_EQ(d.find(doc::PlacementNumber{3}), nullptr);
  EXPECT_EQ(find_joint(d, "jt:1"), nullptr);
  EXPECT_EQ(d.find(doc::PlacementNumber{1})->component.value, 4u);
  EXPECT_EQ(d.components().back().name, "Component4");
  const Joint& resolved = *find_joint(d, "jt:3");
  EXPECT_EQ(resolved.parent, PlacementNumber{1});  // moved from the nested oc:3 onto the kept placement
  EXPECT_EQ(resolved.child, PlacementNumber{5});
  const Body& spoke = *d.find(doc::BodyNumber{7});
  EXPECT_EQ(resolved.parent_origin, spoke.face_id(1));
  // The names come from the solid's labels; the "a" that part() wrote is replaced.
  EXPECT_EQ(spoke.face_names, (std::vector<std::string>{"p", "q"}));
  EXPECT_EQ(spoke.occurrence, 1u);
  const UndoStep& step = d.undo_steps().back();
  EXPECT_EQ(step.label, "Replace Wheel");
  EXPECT_EQ(step.replaced_placement_ids(), std::vector<std::string>{"oc:1"});
  EXPECT_EQ(record_kinds(step),
            (std::vector<UndoKind>{undo_kind<undo::Components>, undo_kind<undo::DeleteBody>,
                                   undo_kind<undo::DeleteBody>, undo_kind<undo::ReplaceComponent>,
                                   undo_kind<undo::AddBody>, undo_kind<undo::AddBody>, undo_kind<undo::ModifyBodies>}));

  ASSERT_TRUE(d.undo_step());
  EXPECT_EQ(differences(snapshot(d), before), "");
}

TEST_F(Replacement, JointsOnTheKeptPlacementItselfStayAttached) {
  // oc:3 is no longer nested: only bd:1 is replaced.
  d.occurrences().edit(3, [](Occurrence& loose) { loose.parent = {}; });
  // The same request is refused in RefusedRequestsChangeNothing, since there both joints reach a
  // nested placement that is about to go. Here joint 1 ends on oc:1, which stays, and joint 3 lies
  // wholly outside, so neither needs to be dropped or resolved.
  ComponentReplacement r = request();
  const std::vector<std::string> ids = replace_component(d, std::move(r));
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_EQ(find_joint(d, "jt:1")->parent, PlacementNumber{1});
  EXPECT_EQ(find_joint(d, "jt:1")->parent_origin, "fc:1.0");
  EXPECT_NE(d.find(doc::BodyNumber{3}), nullptr);
}

// The two link texts go into a rebuild record marked as a relink, and the step counts as a change:
// the revision goes from 0 to 1. The empty label argument is what selects "Relink".
TEST(RecordRelink, IsARebuildStepWithADefaultLabel) {
  Document d("Assembly", "mm");
  record_relink(d, "old.kelvo", "new.kelvo", "assembly.relink", "", "cl:2");
  const UndoStep& step = d.undo_steps().back();
  EXPECT_EQ(step.label, "Relink");
  EXPECT_EQ(step.client_id, "cl:2");
  ASSERT_NE(step.rebuild_record(), nullptr);
  EXPECT_TRUE(step.rebuild_record()->relinks);
  EXPECT_EQ(step.rebuild_record()->link_before, "old.kelvo");
  EXPECT_EQ(step.rebuild_record()->link_after, "new.kelvo");
  EXPECT_EQ(d.revision(), 1u);
}

}  // namespace
}  // namespace kelvo::doc
