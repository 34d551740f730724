#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "model_fixture.hpp"

namespace kelvo::doc {
namespace {

using namespace kelvo::doc::testing;

UndoRecord of_kind(UndoKind kind) {
  UndoRecord record;
  record.kind = kind;
  return record;
}

// A change a step makes to the model, made by hand, with the record that step would keep.
struct Change {
  UndoRecord record;
  std::optional<Feature> feature;
};

struct KindCase {
  const char* name;
  std::function<Change(Document&)> make;
  bool changes_model = true;
};

template <typename T>
void insert_at(std::vector<T>& list, std::size_t index, const T& value) {
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(index), value);
}

template <typename T>
void erase_at(std::vector<T>& list, std::size_t index) {
  list.erase(list.begin() + static_cast<std::ptrdiff_t>(index));
}

const std::vector<KindCase>& kind_cases() {
  static const std::vector<KindCase> cases = {
      {"add body (between its numeric neighbours)",
       [](Document& d) {
         UndoRecord r = of_kind(UndoKind::add_body);
         r.body = make_body(4, "Shell4");
         insert_at(d.bodies, 2, r.body);
         return Change{r, {}};
       }},
      {"add sketch",
       [](Document& d) {
         UndoRecord r = of_kind(UndoKind::add_sketch);
         r.sketch = make_sketch(3);
         insert_at(d.sketches, 1, *r.sketch);
         return Change{r, {}};
       }},
      {"edit sketch",
       [](Document& d) {
         UndoRecord r = of_kind(UndoKind::edit_sketch);
         r.sketch_before = d.sketches[0];
         d.sketches[0].name = "Profile";
         d.sketches[0].curves.push_back({7, sketch::CurveKind::line, false, false, {}});
         r.sketch = d.sketches[0];
         return Change{r, {}};
       }},
      {"add plane",
       [](Document& d) {
         UndoRecord r = of_kind(UndoKind::add_plane);
         r.plane = make_record<ConstructionPlane>(EntityKind::construction_plane, 2, "Plane");
         insert_at(d.planes, 1, *r.plane);
         return Change{r, {}};
       }},
      {"edit plane",
       [](Document& d) {
         UndoRecord r = of_kind(UndoKind::edit_plane);
         r.plane_before = d.planes[1];
         d.planes[1].type = "offset";
         d.planes[1].distance = 12.5;
         r.plane = d.planes[1];
         return Change{r, {}};
       }},
      {"modify bodies",
       [](Document& d) {
         UndoRecord r = of_kind(UndoKind::modify_bodies);
         r.bodies_before = {d.bodies[0], d.bodies[2]};
         d.bodies[0].shape_text = "fillet";
         d.bodies[0].face_names.push_back("round");
         d.bodies[2].changed_at_revision = 7;
         r.bodies_after = {d.bodies[0], d.bodies[2]};
         return Change{r, {}};
       }},
      {"delete body (put back between its numeric neighbours)",
       [](Document& d) {
         UndoRecord r = of_kind(UndoKind::delete_body);
         r.body = d.bodies[1];
         erase_at(d.bodies, 1);
         return Change{r, {}};
       }},
      {"rename a component",
       [](Document& d) {
         UndoRecord r = of_kind(UndoKind::rename);
         r.entity_id = "cp:3";
         r.name_before = d.components[1].name;
         r.name_after = "Shaft";
         d.components[1].name = "Shaft";
         return Change{r, {}};
       }},
      {"rename a drawing view",
       [](Document& d) {
         UndoRecord r = of_kind(UndoKind::rename);
         r.entity_id = "vw:1";
         r.name_before = "Front1";
         r.name_after = "Elevation";
         d.drawings[0].sheets[0].views[0].name = "Elevation";
         return Change{r, {}};
       }},
      {"parameters",
       [](Document& d) {
         UndoRecord r = of_kind(UndoKind::parameters);
         r.parameters_before = d.parameters;
         d.parameters[0].expression = "12 mm";
         d.parameters.push_back({"depth", "3 mm", ParameterKind::length, std::nullopt});
         r.parameters_after = d.parameters;
         return Change{r, {}};
       }},
      {"rebuild (changes nothing itself)",
       [](Document&) {
         UndoRecord r = of_kind(UndoKind::rebuild);
         r.rebuild_feature = 2;
         r.arguments_before = json{{"distance", 2}};
         r.arguments_after = json{{"distance", 5}};
         return Change{r, {}};
       },
       false},
      {"feature only",
       [](Document&) { return Change{of_kind(UndoKind::feature_only), make_feature(5, "feature.thread")}; }},
      {"add axis",
       [](Document& d) {
         UndoRecord r = of_kind(UndoKind::add_axis);
         r.axis = make_record<ConstructionAxis>(EntityKind::construction_axis, 2, "Axis");
         insert_at(d.axes, 1, *r.axis);
         return Change{r, {}};
       }},
      {"add point",
       [](Document& d) {
         UndoRecord r = of_kind(UndoKind::add_point);
         r.point = make_record<ConstructionPoint>(EntityKind::construction_point, 2, "Point");
         insert_at(d.points, 1, *r.point);
         return Change{r, {}};
       }},
      {"add coordinate system",
       [](Document& d) {
         UndoRecord r = of_kind(UndoKind::add_coordinate_system);
         r.coordinate_system = make_record<CoordinateSystem>(EntityKind::coordinate_system, 2, "Frame");
         insert_at(d.coordinate_systems, 1, *r.coordinate_system);
         return Change{r, {}};
       }},
      {"add reference mesh",
       [](Document& d) {
         UndoRecord r = of_kind(UndoKind::add_reference_mesh);
         r.reference_mesh = make_record<ReferenceMesh>(EntityKind::reference_mesh, 2, "Scan");
         insert_at(d.reference_meshes, 1, *r.reference_mesh);
         return Change{r, {}};
       }},
      {"add canvas",
       [](Document& d) {
         UndoRecord r = of_kind(UndoKind::add_canvas);
         r.canvas = make_record<Canvas>(EntityKind::canvas, 2, "Canvas");
         insert_at(d.canvases, 1, *r.canvas);
         return Change{r, {}};
       }},
      {"canvas frame",
       [](Document& d) {
         UndoRecord r = of_kind(UndoKind::canvas_frame);
         r.canvas_number = 3;
         r.canvas_frame_before = d.canvases[1].placement;
         d.canvases[1].placement.mm_per_pixel = 0.25;
         d.canvases[1].placement.rotation = 30.0;
         r.canvas_frame_after = d.canvases[1].placement;
         return Change{r, {}};
       }},
      {"insert component",
       [](Document& d) {
         UndoRecord r = of_kind(UndoKind::insert_component);
         r.component = make_record<Component>(EntityKind::component, 4, "Bracket");
         r.occurrence = make_occurrence(6, 4);
         r.attached_bodies = {5};
         r.attached_occurrences = {5};
         d.components.push_back(*r.component);
         d.occurrences.push_back(*r.occurrence);
         d.bodies[2].occurrence = 6;
         d.occurrences[2].parent = 6;
         return Change{r, {}};
       }},
      {"add placement",
       [](Document& d) {
         UndoRecord r = of_kind(UndoKind::add_placement);
         r.occurrence = make_occurrence(2, 3);
         insert_at(d.occurrences, 1, *r.occurrence);
         return Change{r, {}};
       }},
      {"add component",
       [](Document& d) {
         UndoRecord r = of_kind(UndoKind::add_component);
         r.component = make_record<Component>(EntityKind::component, 2, "Hub");
         insert_at(d.components, 1, *r.component);
         return Change{r, {}};
       }},
      {"grounded",
       [](Document& d) {
         UndoRecord r = of_kind(UndoKind::grounded);
         r.grounded_occurrences = {1, 5};
         r.grounded = true;
         d.occurrences[0].grounded = true;
         d.occurrences[2].grounded = true;
         return Change{r, {}};
       }},
      {"add joint",
       [](Document& d) {
         UndoRecord r = of_kind(UndoKind::add_joint);
         r.joint = make_record<Joint>(EntityKind::joint, 2, "Ball");
         insert_at(d.joints, 1, *r.joint);
         return Change{r, {}};
       }},
      {"drive joint",
       [](Document& d) {
         UndoRecord r = of_kind(UndoKind::drive_joint);
         r.drive_joint = 1;
         r.drive_before = d.joints[0].values;
         d.joints[0].values = {45.0, 2.0, 0.0};
         r.drive_after = d.joints[0].values;
         return Change{r, {}};
       }},
      {"add rigid group",
       [](Document& d) {
         UndoRecord r = of_kind(UndoKind::add_rigid_group);
         r.rigid_group = make_record<RigidGroup>(EntityKind::rigid_group, 4, "Group");
         r.rigid_group_members = {1, 3};
         d.rigid_groups.push_back(*r.rigid_group);
         d.occurrences[0].rigid_group = 4;
         d.occurrences[1].rigid_group = 4;
         return Change{r, {}};
       }},
      {"interference pair ignored",
       [](Document& d) {
         UndoRecord r = of_kind(UndoKind::interference_pair);
         r.pair_first = 3;
         r.pair_second = 5;
         r.pair_ignored = true;
         d.ignored_interference_pairs.emplace_back(3, 5);
         return Change{r, {}};
       }},
      {"interference pair reported again",
       [](Document& d) {
         UndoRecord r = of_kind(UndoKind::interference_pair);
         r.pair_first = 1;
         r.pair_second = 5;
         r.pair_ignored = false;
         d.ignored_interference_pairs.clear();
         return Change{r, {}};
       }},
      {"document metadata",
       [](Document& d) {
         UndoRecord r = of_kind(UndoKind::metadata);
         r.metadata_before = d.metadata;
         d.metadata.description = "Lid";
         d.metadata.custom["finish"] = "anodised";
         r.metadata_after = d.metadata;
         return Change{r, {}};
       }},
      {"component metadata",
       [](Document& d) {
         UndoRecord r = of_kind(UndoKind::metadata);
         r.metadata_owner = "cp:3";
         r.metadata_before = d.components[1].metadata;
         d.components[1].metadata.partNumber = "AX-7";
         r.metadata_after = d.components[1].metadata;
         return Change{r, {}};
       }},
      {"folders",
       [](Document& d) {
         UndoRecord r = of_kind(UndoKind::folders);
         r.folders_before = d.folders;
         r.folder_links_before = {{"bd:3", 0}, {"sk:4", 0}, {"oc:3", 0}};
         d.folders.push_back(make_record<Folder>(EntityKind::folder, 2, "Folder"));
         d.bodies[1].folder = 2;
         d.sketches[1].folder = 2;
         d.occurrences[1].folder = 1;
         r.folders_after = d.folders;
         r.folder_links_after = {{"bd:3", 2}, {"sk:4", 2}, {"oc:3", 1}};
         return Change{r, {}};
       }},
      {"timeline groups",
       [](Document& d) {
         UndoRecord r = of_kind(UndoKind::timeline_groups);
         r.timeline_groups_before = d.timeline_groups;
         r.group_links_before = {{1, 0}, {4, 0}};
         d.timeline_groups.push_back(make_record<TimelineGroup>(EntityKind::timeline_group, 2, "Group"));
         d.features[0].group_index = 2;
         d.features[2].group_index = 1;
         r.timeline_groups_after = d.timeline_groups;
         r.group_links_after = {{1, 2}, {4, 1}};
         return Change{r, {}};
       }},
      {"material (one set, one cleared)",
       [](Document& d) {
         UndoRecord r = of_kind(UndoKind::material);
         const Material aluminium{"Aluminium", 2.7, Colour{0.8, 0.8, 0.85}};
         r.materials_before = {{"bd:1", std::nullopt}, {"bd:3", d.bodies[1].material}};
         d.bodies[0].material = aluminium;
         d.bodies[1].material.reset();
         r.materials_after = {{"bd:1", aluminium}, {"bd:3", std::nullopt}};
         return Change{r, {}};
       }},
      {"sheet-metal rule",
       [](Document& d) {
         UndoRecord r = of_kind(UndoKind::sheet_metal_rule);
         const SheetMetalRule rule{1.5, 2.0, 0.44, BendRelief{"round", 1.0, std::nullopt}};
         r.sheet_metal_rules_before = {{"bd:5", std::nullopt}};
         d.bodies[2].sheet_metal_rule = rule;
         r.sheet_metal_rules_after = {{"bd:5", rule}};
         return Change{r, {}};
       }},
      {"appearance of a body, a face and a placement",
       [](Document& d) {
         UndoRecord r = of_kind(UndoKind::appearance);
         r.appearances_before = {{"bd:1", std::nullopt}, {"fc:5.4", std::nullopt}, {"oc:3", std::nullopt}};
         d.bodies[0].appearance = Colour{1, 0, 0};
         d.bodies[2].face_appearances[4] = Colour{0, 1, 0};
         d.occurrences[1].appearance = Colour{0, 0, 1};
         r.appearances_after = {{"bd:1", Colour{1, 0, 0}}, {"fc:5.4", Colour{0, 1, 0}}, {"oc:3", Colour{0, 0, 1}}};
         return Change{r, {}};
       }},
      {"feature intent",
       [](Document& d) {
         UndoRecord r = of_kind(UndoKind::feature_intent);
         r.feature_intents_before = {{2, std::nullopt}};
         d.features[1].intent = make_note("Clears the bolt head");
         r.feature_intents_after = {{2, d.features[1].intent}};
         return Change{r, {}};
       }},
      {"parameter intent",
       [](Document& d) {
         UndoRecord r = of_kind(UndoKind::parameter_intent);
         r.parameter_intents_before = {{"count", std::nullopt}};
         d.parameters[1].intent = make_note("Four feet keep it stable");
         r.parameter_intents_after = {{"count", d.parameters[1].intent}};
         return Change{r, {}};
       }},
      {"drawings",
       [](Document& d) {
         UndoRecord r = of_kind(UndoKind::drawings);
         r.drawings_before = d.drawings;
         d.drawings.push_back(make_record<Drawing>(EntityKind::drawing, 2, "Drawing"));
         d.drawings[0].sheets[0].views[0].scale = 0.5;
         r.drawings_after = d.drawings;
         return Change{r, {}};
       }},
      {"delete construction",
       [](Document& d) {
         UndoRecord r = of_kind(UndoKind::delete_construction);
         r.sketch = d.sketches[0];
         r.plane = d.planes[1];
         r.axis = d.axes[0];
         r.point = d.points[1];
         r.coordinate_system = d.coordinate_systems[0];
         erase_at(d.sketches, 0);
         erase_at(d.planes, 1);
         erase_at(d.axes, 0);
         erase_at(d.points, 1);
         erase_at(d.coordinate_systems, 0);
         return Change{r, {}};
       }},
      {"replace component",
       [](Document& d) {
         UndoRecord r = of_kind(UndoKind::replace_component);
         r.replaced_occurrence = 3;
         r.component_before = 1;
         r.component_after = 3;
         r.joint_refs_before = {{1, "fc:1.0", "fc:3.0", 1, 3}};
         r.joint_refs_after = {{1, "fc:1.0", "fc:5.2", 0, 3}};
         r.removed_joints = {d.joints[1]};
         r.removed_occurrences = {d.occurrences[2]};
         d.occurrences[1].component = 3;
         d.joints[0].child_origin = "fc:5.2";
         erase_at(d.joints, 1);
         erase_at(d.occurrences, 2);
         return Change{r, {}};
       }},
  };
  return cases;
}

TEST(UndoRecords, EveryKindUndoesToTheEarlierStateAndRedoesToTheLater) {
  std::set<std::uint32_t> kinds;
  for (const KindCase& c : kind_cases()) {
    SCOPED_TRACE(c.name);
    Document d = make_model();
    const ModelSnapshot before = snapshot(d);
    Change change = c.make(d);
    kinds.insert(static_cast<std::uint32_t>(change.record.kind));
    d.record_step(std::move(change.record), "test.command", "Label", "cl:1", "", std::move(change.feature));
    const ModelSnapshot after = snapshot(d);
    EXPECT_EQ(differences(before, after).empty(), !c.changes_model);
    const std::uint64_t revision = d.revision;

    for (int round = 0; round < 2; ++round) {
      ASSERT_NE(d.undo_step(), nullptr);
      EXPECT_EQ(differences(snapshot(d), before), "");
      EXPECT_EQ(d.undo_step(), nullptr);
      EXPECT_EQ(differences(snapshot(d), before), "");
      ASSERT_NE(d.redo_step(), nullptr);
      EXPECT_EQ(differences(snapshot(d), after), "");
      EXPECT_EQ(d.redo_step(), nullptr);
      EXPECT_EQ(differences(snapshot(d), after), "");
      EXPECT_EQ(d.revision, revision + 2 * (round + 1));
    }
  }
  EXPECT_EQ(kinds.size(), 36u);
  EXPECT_EQ(*kinds.rbegin(), 35u);
}

TEST(UndoRecords, RecordsThatRestoreNothingOnTheirOwn) {
  for (std::uint32_t kind : {9u, 10u, 36u, 1000u}) {
    Document d = make_model();
    const ModelSnapshot before = snapshot(d);
    UndoRecord record = of_kind(static_cast<UndoKind>(kind));
    record.body = make_body(9, "Stray");
    record.sketch = make_sketch(9);
    d.undo_record(record);
    d.redo_record(record);
    EXPECT_EQ(differences(snapshot(d), before), "") << kind;
  }
}

TEST(UndoRecords, AddedSketchGoneOrHiddenIsHandledByNumber) {
  Document d = make_model();
  UndoRecord r = of_kind(UndoKind::add_sketch);
  r.sketch = make_sketch(3);
  const ModelSnapshot before = snapshot(d);
  d.undo_record(r);  // no sketch 3 is left: nothing to remove
  EXPECT_EQ(differences(snapshot(d), before), "");
  d.redo_record(r);
  ASSERT_EQ(d.sketches.size(), 3u);
  EXPECT_EQ(d.sketches[1].number, 3u);  // between sk:2 and sk:4
  d.sketches[1].visible = false;
  d.redo_record(r);  // already there: assigned over, not inserted twice, and still hidden
  EXPECT_EQ(d.sketches.size(), 3u);
  EXPECT_FALSE(d.sketches[1].visible);
}

TEST(UndoRecords, PutBackKeepsTheVisibleFlagOfAnElementThatExists) {
  Document d = make_model();
  UndoRecord plane = of_kind(UndoKind::edit_plane);
  plane.plane_before = d.planes[0];
  plane.plane = d.planes[0];
  plane.plane->distance = 8.0;
  d.planes[0].visible = false;
  d.redo_record(plane);
  EXPECT_EQ(d.planes[0].distance, 8.0);
  EXPECT_FALSE(d.planes[0].visible);
  d.undo_record(plane);
  EXPECT_FALSE(d.planes[0].distance.has_value());
  EXPECT_FALSE(d.planes[0].visible);

  // Every kind of construction record behaves alike.
  UndoRecord sketch = of_kind(UndoKind::add_sketch);
  sketch.sketch = d.sketches[0];
  sketch.sketch->name = "Renamed";
  UndoRecord axis = of_kind(UndoKind::add_axis);
  axis.axis = d.axes[0];
  axis.axis->name = "Renamed";
  UndoRecord point = of_kind(UndoKind::add_point);
  point.point = d.points[0];
  point.point->name = "Renamed";
  UndoRecord system = of_kind(UndoKind::add_coordinate_system);
  system.coordinate_system = d.coordinate_systems[0];
  system.coordinate_system->name = "Renamed";
  UndoRecord mesh = of_kind(UndoKind::add_reference_mesh);
  mesh.reference_mesh = d.reference_meshes[0];
  mesh.reference_mesh->name = "Renamed";
  UndoRecord canvas = of_kind(UndoKind::add_canvas);
  canvas.canvas = d.canvases[0];
  canvas.canvas->name = "Renamed";
  d.sketches[0].visible = d.axes[0].visible = d.points[0].visible = false;
  d.coordinate_systems[0].visible = d.reference_meshes[0].visible = d.canvases[0].visible = false;
  for (const UndoRecord* record : {&sketch, &axis, &point, &system, &mesh, &canvas}) d.redo_record(*record);
  EXPECT_EQ(d.sketches[0].name, "Renamed");
  EXPECT_EQ(d.axes[0].name, "Renamed");
  EXPECT_EQ(d.points[0].name, "Renamed");
  EXPECT_EQ(d.coordinate_systems[0].name, "Renamed");
  EXPECT_EQ(d.reference_meshes[0].name, "Renamed");
  EXPECT_EQ(d.canvases[0].name, "Renamed");
  EXPECT_FALSE(d.sketches[0].visible || d.axes[0].visible || d.points[0].visible ||
               d.coordinate_systems[0].visible || d.reference_meshes[0].visible || d.canvases[0].visible);
}

TEST(UndoRecords, ModifiedBodiesKeepTheirDisplayStateAndSkipBodiesThatHaveGone) {
  Document d = make_model();
  UndoRecord r = of_kind(UndoKind::modify_bodies);
  Body earlier = d.bodies[0];
  earlier.shape_text = "earlier";
  r.bodies_before = {make_body(9, "Gone9"), earlier};
  d.bodies[0].visible = false;
  d.bodies[0].opacity = 0.3;
  d.undo_record(r);
  ASSERT_EQ(d.bodies.size(), 3u);
  EXPECT_EQ(d.bodies[0].shape_text, "earlier");
  EXPECT_FALSE(d.bodies[0].visible);
  EXPECT_EQ(d.bodies[0].opacity, 0.3);
  EXPECT_EQ(d.find_body("bd:9"), nullptr);
}

TEST(UndoRecords, GroundedUndoSetsEveryListedPlacementToTheOpposite) {
  Document d = make_model();
  UndoRecord r = of_kind(UndoKind::grounded);
  r.grounded_occurrences = {1, 3, 99};
  r.grounded = true;
  d.occurrences[0].grounded = true;  // oc:3 was changed back by something else meanwhile
  d.undo_record(r);
  EXPECT_FALSE(d.occurrences[0].grounded);
  EXPECT_FALSE(d.occurrences[1].grounded);
  d.redo_record(r);
  EXPECT_TRUE(d.occurrences[0].grounded && d.occurrences[1].grounded);
  EXPECT_FALSE(d.occurrences[2].grounded);
}

TEST(UndoRecords, IgnoredPairIsHeldOnce) {
  Document d = make_model();  // holds the pair (1, 5)
  UndoRecord r = of_kind(UndoKind::interference_pair);
  r.pair_first = 1;
  r.pair_second = 5;
  r.pair_ignored = true;
  d.redo_record(r);
  EXPECT_EQ(d.ignored_interference_pairs, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{1, 5}}));
  d.undo_record(r);
  EXPECT_TRUE(d.ignored_interference_pairs.empty());
  d.undo_record(r);
  EXPECT_TRUE(d.ignored_interference_pairs.empty());
}

TEST(UndoRecords, ComponentInsertionUndoneAfterItsPlacementWentChangesOnlyWhatIsLeft) {
  Document d = make_model();
  UndoRecord r = of_kind(UndoKind::insert_component);
  r.component = make_record<Component>(EntityKind::component, 4, "Bracket");
  r.occurrence = make_occurrence(6, 4);
  r.attached_bodies = {5, 42};
  r.attached_occurrences = {77};
  d.redo_record(r);
  EXPECT_EQ(d.bodies[2].occurrence, 6u);
  ASSERT_EQ(d.occurrences.back().number, 6u);
  d.occurrences.pop_back();
  d.undo_record(r);
  EXPECT_EQ(d.bodies[2].occurrence, 0u);
  EXPECT_EQ(d.components.size(), 2u);
  EXPECT_EQ(d.occurrences.size(), 3u);
}

}  // namespace
}  // namespace kelvo::doc
