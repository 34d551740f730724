/*
 * Checks that undo records bring a model back to its earlier state and forward again. A table of
 * hand-made model changes, each paired with the record a step would keep for it, feeds one
 * round-trip test that records the step, undoes and redoes it twice, and compares snapshots at
 * each stop. The other tests mostly skip the step history and hand records straight to undo_record
 * and redo_record, so that they can apply them to a model that has moved on since: elements gone,
 * hidden, or already there. The last test looks at addresses to show which records a copy and a
 * step share. Each test builds its own model, so no state passes between them.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "model_fixture.hpp"
#include "document/recipe_json.hpp"

namespace kelvo::doc {
namespace {

using namespace kelvo::doc::testing;

// A change a step makes to the model, made by hand, with the record that step would keep.
struct Change {
  // The images or numbers that undo and redo work from. The make function must fill it to match
  // what it did to the model by hand, since nothing derives one from the other.
  UndoRecord record;
  // Handed to record_step beside the record, not inside it. Only the "feature only" case sets it;
  // there it is the whole difference between the two snapshots.
  std::optional<Feature> feature;
};

// One row of the round-trip test. The name goes into the failure trace, as one loop runs the whole
// table.
struct KindCase {
  const char* name;
  std::function<Change(Document&)> make;
  // Compared with whether the two snapshots differ, so a make function that changes nothing by
  // mistake fails instead of passing an empty round trip. Only the rebuild case turns it off.
  bool changes_model = true;
};

// Changes a record in place and gives its image before and after.
template <typename Table, typename Edit>
auto changed(Table& table, std::uint64_t number, Edit edit) {
  // The image must be taken before the edit. Holding it also matters: the table then shares the
  // record with this pointer, and the edit has to give the table a record of its own, or both
  // halves of the pair would show the later state.
  auto before = table.share(number);
  table.edit(number, edit);
  return std::pair{std::move(before), table.share(number)};
}

// Built on the first call and kept for the whole run. The make functions capture nothing, so a
// case depends only on the document it is given and the order of the rows is free. A new kind of
// record needs a row here, because the round-trip test counts the kinds it met against the
// registered ones.
const std::vector<KindCase>& kind_cases() {
  static const std::vector<KindCase> cases = {
      {"add body (between its numeric neighbours)",
       [](Document& d) {
         // Number 4 falls between bodies 3 and 5 of the fixture, so a redo that appended the body
         // at the end would give a different order from the one put made. The same shared body
         // goes into the table and the record.
         const Shared<Body> body = share_record(make_body(4, "Shell4"));
         d.bodies().put(body);
         return Change{undo::AddBody{body}, {}};
       }},
      {"add sketch",
       [](Document& d) {
         const Shared<sketch::Sketch> sketch = share_record(make_sketch(3));
         d.sketches().put(sketch);
         // A null first image means that the element did not exist before the step, so undo
         // removes it and redo puts it in. The other records with a before and an after image read
         // the same way, and a null second image means a removal.
         return Change{undo::Sketches{nullptr, sketch}, {}};
       }},
      {"edit sketch",
       [](Document& d) {
         auto [before, after] = changed(d.sketches(), 2, [](sketch::Sketch& s) {
           s.name = "Profile";
           s.curves.push_back({7, sketch::CurveKind::line, false, false, {}});
         });
         return Change{undo::Sketches{before, after}, {}};
       }},
      {"add plane",
       [](Document& d) {
         const auto plane = share_record(make_record<ConstructionPlane>(EntityKind::construction_plane, 2, "Plane"));
         d.planes().put(plane);
         return Change{undo::Planes{nullptr, plane}, {}};
       }},
      {"edit plane",
       [](Document& d) {
         auto [before, after] = changed(d.planes(), 3, [](ConstructionPlane& p) {
           p.type = "offset";
           p.distance = 12.5;
         });
         return Change{undo::Planes{before, after}, {}};
       }},
      {"modify bodies",
       [](Document& d) {
         // Two bodies change in one step. The record holds one list of earlier images and one of
         // later images, in the same order, and body 3 between them stays out of both.
         auto [first_before, first_after] = changed(d.bodies(), 1, [](Body& b) {
           b.shape_text = "fillet";
           b.face_names.push_back("round");
         });
         auto [last_before, last_after] = changed(d.bodies(), 5, [](Body& b) { b.changed_at_revision = 7; });
         return Change{undo::ModifyBodies{{first_before, last_before}, {first_after, last_after}}, {}};
       }},
      {"delete body (put back between its numeric neighbours)",
       [](Document& d) { return Change{undo::DeleteBody{d.bodies().erase(3)}, {}}; }},
      {"rename a component",
       [](Document& d) {
         // The record keeps only an id and two names, not the component. The earlier name is
         // written out by hand, so it must be the one the fixture gives component 3, or undo would
         // restore a different model.
         d.components().edit(3, [](Component& c) { c.name = "Shaft"; });
         return Change{undo::Rename{"cp:3", "Axle3", "Shaft"}, {}};
       }},
      {"rename a drawing view",
       [](Document& d) {
         // The view lies inside sheet 0 of drawing 1, yet the record names it by its own id, so
         // undo has to find the drawing that holds it.
         d.drawings().edit(1, [](Drawing& drawing) { drawing.sheets[0].views[0].name = "Elevation"; });
         return Change{undo::Rename{"vw:1", "Front1", "Elevation"}, {}};
       }},
      {"parameters",
       [](Document& d) {
         undo::Parameters r;
         // The whole list is copied before and after, which covers an edited parameter and an
         // added one with the same record. Both copies have to stand on their own side of the
         // edits.
         r.parameters_before = d.parameters();
         d.parameters().edit_at(0, [](DocumentParameter& p) { p.expression = "12 mm"; });
         d.parameters().push_back(DocumentParameter{"depth", "3 mm", ParameterKind::length, std::nullopt});
         r.parameters_after = d.parameters();
         return Change{std::move(r), {}};
       }},
      {"rebuild (changes nothing itself)",
       [](Document&) {
         // Keeps a feature's earlier and later arguments but touches no model data, so both
         // snapshots are equal and the row sets changes_model to false.
         undo::Rebuild r;
         r.rebuild_feature = 2;
         r.arguments_before = recorded(json{{"distance", 2}});
         r.arguments_after = recorded(json{{"distance", 5}});
         return Change{std::move(r), {}};
       },
       false},
      {"feature only", [](Document&) { return Change{undo::FeatureOnly{}, make_feature(5, "feature.thread")}; }},
      {"add axis",
       [](Document& d) {
         const auto axis = share_record(make_record<ConstructionAxis>(EntityKind::construction_axis, 2, "Axis"));
         d.axes().put(axis);
         return Change{undo::Axes{nullptr, axis}, {}};
       }},
      {"add point",
       [](Document& d) {
         const auto point = share_record(make_record<ConstructionPoint>(EntityKind::construction_point, 2, "Point"));
         d.points().put(point);
         return Change{undo::Points{nullptr, point}, {}};
       }},
      {"add coordinate system",
       [](Document& d) {
         const auto system = share_record(make_record<CoordinateSystem>(EntityKind::coordinate_system, 2, "Frame"));
         d.coordinate_systems().put(system);
         return Change{undo::CoordinateSystems{nullptr, system}, {}};
       }},
      {"add reference mesh",
       [](Document& d) {
         const auto mesh = share_record(make_record<ReferenceMesh>(EntityKind::reference_mesh, 2, "Scan"));
         d.reference_meshes().put(mesh);
         return Change{undo::ReferenceMeshes{nullptr, mesh}, {}};
       }},
      {"add canvas",
       [](Document& d) {
         const auto canvas = share_record(make_record<Canvas>(EntityKind::canvas, 2, "Canvas"));
         d.canvases().put(canvas);
         return Change{undo::Canvases{nullptr, canvas}, {}};
       }},
      {"canvas frame",
       [](Document& d) {
         // A copy by value, taken before the edit. The record holds only the frame and the canvas
         // number, not the canvas itself.
         const CanvasFrame before = d.canvases().find(3)->placement;
         d.canvases().edit(3, [](Canvas& c) {
           c.placement.mm_per_pixel = 0.25;
           c.placement.rotation = 30.0;
         });
         return Change{undo::CanvasFrameEdit{3, before, d.canvases().find(3)->placement}, {}};
       }},
      {"insert component",
       [](Document& d) {
         // Component 4 and its placement 6 come first, then body 5 and placement 5 are moved under
         // placement 6. The record shares the two new records and lists what was moved by number
         // only.
         d.components().put(make_record<Component>(EntityKind::component, 4, "Bracket"));
         d.occurrences().put(make_occurrence(6, 4));
         d.bodies().edit(5, [](Body& b) { b.occurrence = 6; });
         d.occurrences().edit(5, [](Occurrence& o) { o.parent = PlacementNumber{6}; });
         return Change{undo::InsertComponent{d.components().share(4), d.occurrences().share(6), {5}, {5}, {}, {}},
                       {}};
       }},
      {"add placement",
       [](Document& d) {
         const Shared<Occurrence> placement = share_record(make_occurrence(2, 3));
         // Placement 2 shows component 3 and sorts between placements 1 and 3.
         d.occurrences().put(placement);
         return Change{undo::Placements{nullptr, placement}, {}};
       }},
      {"add component",
       [](Document& d) {
         const auto component = share_record(make_record<Component>(EntityKind::component, 2, "Hub"));
         d.components().put(component);
         return Change{undo::Components{nullptr, component}, {}};
       }},
      {"grounded",
       [](Document& d) {
         // One flag serves both placements, and undo sets its opposite. The round trip therefore
         // works only because placements 1 and 5 both start ungrounded; a mixed start could not be
         // restored from this record.
         for (std::uint64_t number : {1, 5}) d.occurrences().edit(number, [](Occurrence& o) { o.grounded = true; });
         return Change{undo::Grounded{{1, 5}, true}, {}};
       }},
      {"add joint",
       [](Document& d) {
         const Shared<Joint> joint = share_record(make_record<Joint>(EntityKind::joint, 2, "Ball"));
         d.joints().put(joint);
         return Change{undo::Joints{nullptr, joint}, {}};
       }},
      {"drive joint",
       [](Document& d) {
         // Copied before the edit, since the record needs the earlier values and find gives access
         // to the live joint.
         const std::array<double, 3> before = d.joints().find(1)->values;
         const std::array<double, 3> after{45.0, 2.0, 0.0};
         d.joints().edit(1, [&after](Joint& j) { j.values = after; });
         return Change{undo::DriveJoint{1, before, after}, {}};
       }},
      {"add rigid group",
       [](Document& d) {
         // The group is put in before its members point at it. The record keeps the group and the
         // numbers of placements 1 and 3, which is enough to clear or set their link.
         d.rigid_groups().put(make_record<RigidGroup>(EntityKind::rigid_group, 4, "Group"));
         for (std::uint64_t number : {1, 3}) d.occurrences().edit(number, [](Occurrence& o) { o.rigid_group = RigidGroupNumber{4}; });
         return Change{undo::AddRigidGroup{d.rigid_groups().share(4), {1, 3}}, {}};
       }},
      {"interference pair ignored",
       [](Document& d) {
         // The flag in the record tells the direction: true means the step added the pair, so undo
         // takes it out. The next case uses false for the reverse.
         d.ignored_interference_pairs().emplace_back(3, 5);
         return Change{undo::InterferencePair{3, 5, true}, {}};
       }},
      {"interference pair reported again",
       [](Document& d) {
         // Clearing the list equals removing one pair here because the fixture holds only (1, 5),
         // the pair the record names. With a second pair in the fixture, undo could not bring both
         // back.
         d.ignored_interference_pairs().clear();
         return Change{undo::InterferencePair{1, 5, false}, {}};
       }},
      {"document metadata",
       [](Document& d) {
         // No component number means the metadata of the document itself. The later image stays
         // empty until the edits are done and is then read back from the model.
         undo::Metadata r{std::nullopt, d.metadata(), {}};
         d.metadata().description = "Lid";
         d.metadata().custom["finish"] = "anodised";
         r.metadata_after = d.metadata();
         return Change{std::move(r), {}};
       }},
      {"component metadata",
       [](Document& d) {
         undo::Metadata r{ComponentNumber{3}, d.components().find(3)->metadata, {}};
         d.components().edit(3, [](Component& c) { c.metadata.partNumber = "AX-7"; });
         r.metadata_after = d.components().find(3)->metadata;
         return Change{std::move(r), {}};
       }},
      {"folders",
       [](Document& d) {
         undo::Folders r;
         // Two things are kept: the folder table, and the folder link of each element that moved.
         // A link of 0 means no folder. Body 3 and sketch 4 go from 0 to the new folder 2,
         // placement 3 from 0 to the existing folder 1, and elements that did not move are not
         // listed.
         r.folders_before = d.folders().records();
         r.folder_links_before = {{"bd:3", 0}, {"sk:4", 0}, {"oc:3", 0}};
         d.folders().put(make_record<Folder>(EntityKind::folder, 2, "Folder"));
         d.bodies().edit(3, [](Body& b) { b.folder = 2; });
         d.sketches().edit(4, [](sketch::Sketch& s) { s.folder = 2; });
         d.occurrences().edit(3, [](Occurrence& o) { o.folder = FolderNumber{1}; });
         r.folders_after = d.folders().records();
         r.folder_links_after = {{"bd:3", 2}, {"sk:4", 2}, {"oc:3", 1}};
         return Change{std::move(r), {}};
       }},
      {"timeline groups",
       [](Document& d) {
         // Works like the folders, but the links are keyed by feature number: feature 1 goes from
         // no group (0) to the new group 2, feature 4 to the existing group 1.
         undo::TimelineGroups r;
         r.timeline_groups_before = d.timeline_groups().records();
         r.group_links_before = {{1, 0}, {4, 0}};
         d.timeline_groups().put(make_record<TimelineGroup>(EntityKind::timeline_group, 2, "Group"));
         d.features().edit(1, [](Feature& f) { f.group_index = 2; });
         d.features().edit(4, [](Feature& f) { f.group_index = 1; });
         r.timeline_groups_after = d.timeline_groups().records();
         r.group_links_after = {{1, 2}, {4, 1}};
         return Change{std::move(r), {}};
       }},
      {"material (one set, one cleared)",
       [](Document& d) {
         const Material aluminium{"Aluminium", 2.7, Colour{0.8, 0.8, 0.85}};
         // Body 3's material is read from the model here, so this must come before the reset
         // below. An empty value means no material, which lets one record both set (body 1) and
         // clear (body 3).
         undo::Materials r{{{"bd:1", std::nullopt}, {"bd:3", d.find(doc::BodyNumber{3})->material}},
                           {{"bd:1", aluminium}, {"bd:3", std::nullopt}}};
         d.bodies().edit(1, [&](Body& b) { b.material = aluminium; });
         d.bodies().edit(3, [](Body& b) { b.material.reset(); });
         return Change{std::move(r), {}};
       }},
      {"sheet-metal rule",
       [](Document& d) {
         const SheetMetalRule rule{1.5, 2.0, 0.44, BendRelief{"round", 1.0, std::nullopt}};
         d.bodies().edit(5, [&](Body& b) { b.sheet_metal_rule = rule; });
         return Change{undo::SheetMetalRules{{{"bd:5", std::nullopt}}, {{"bd:5", rule}}}, {}};
       }},
      {"appearance of a body, a face and a placement",
       [](Document& d) {
         // A face has no record of its own: "fc:5.4" is entry 4 in the map of body 5. Undo must
         // turn each of the three ids into the right holder and clear the colour there.
         d.bodies().edit(1, [](Body& b) { b.appearance = Colour{1, 0, 0}; });
         d.bodies().edit(5, [](Body& b) { b.face_appearances[4] = Colour{0, 1, 0}; });
         d.occurrences().edit(3, [](Occurrence& o) { o.appearance = Colour{0, 0, 1}; });
         return Change{
             undo::Appearances{{{"bd:1", std::nullopt}, {"fc:5.4", std::nullopt}, {"oc:3", std::nullopt}},
                               {{"bd:1", Colour{1, 0, 0}}, {"fc:5.4", Colour{0, 1, 0}}, {"oc:3", Colour{0, 0, 1}}}},
             {}};
       }},
      {"feature intent",
       [](Document& d) {
         // The record reads the note back from the model afterwards instead of making a second
         // one, so the record and the model surely hold the same note.
         d.features().edit(2, [](Feature& f) { f.intent = make_note("Clears the bolt head"); });
         return Change{undo::FeatureIntents{{{2, std::nullopt}}, {{2, d.find_feature(2)->intent}}}, {}};
       }},
      {"parameter intent",
       [](Document& d) {
         d.parameters().edit("count", [](DocumentParameter& p) { p.intent = make_note("Four feet keep it stable"); });
         return Change{undo::ParameterIntents{{{"count", std::nullopt}}, {{"count", d.find_parameter("count")->intent}}},
                       {}};
       }},
      {"drawings: one drawing changed",
       [](Document& d) {
         auto [before, after] = changed(d.drawings(), 1, [](Drawing& drawing) { drawing.sheets[0].views[0].scale = 0.5; });
         return Change{undo::Drawings{before, after}, {}};
       }},
      {"drawings: one drawing added",
       [](Document& d) {
         // The record shares the drawing that the table holds after the put, so redo brings back
         // that same content.
         d.drawings().put(make_record<Drawing>(EntityKind::drawing, 2, "Drawing"));
         return Change{undo::Drawings{nullptr, d.drawings().share(2)}, {}};
       }},
      {"drawings: one drawing removed",
       [](Document& d) { return Change{undo::Drawings{d.drawings().erase(1), nullptr}, {}}; }},
      {"delete construction",
       [](Document& d) {
         // One element of each of five construction types goes in a single step. Each erase hands
         // back the record it took out, and that is what undo puts back.
         return Change{undo::DeleteConstruction{d.sketches().erase(2), d.planes().erase(3), d.axes().erase(1),
                                                d.points().erase(3), d.coordinate_systems().erase(1)},
                       {}};
       }},
      {"replace component",
       [](Document& d) {
         undo::ReplaceComponent r;
         r.replaced_occurrence = 3;
         r.component_before = ComponentNumber{1};
         r.component_after = ComponentNumber{3};
         r.joint_refs_before = {{1, "fc:1.0", "fc:3.0", PlacementNumber{1}, PlacementNumber{3}}};
         r.joint_refs_after = {{1, "fc:1.0", "fc:5.2", PlacementNumber{}, PlacementNumber{3}}};
         d.occurrences().edit(3, [](Occurrence& o) { o.component = ComponentNumber{3}; });
         d.joints().edit(1, [](Joint& j) { j.child_origin = "fc:5.2"; });
         // Erased records are kept whole because undo has to bring them back, while joint 1 stays
         // in the model and needs only its references saved.
         r.removed_joints = {d.joints().erase(3)};
         r.removed_occurrences = {d.occurrences().erase(5)};
         return Change{std::move(r), {}};
       }},
  };
  return cases;
}

// Each row starts from a fresh model, so a failed row leaves nothing behind for the next. The kind
// is read before the record is moved into the step, after which the record is no longer usable
// here.
TEST(UndoRecords, EveryKindUndoesToTheEarlierStateAndRedoesToTheLater) {
  std::set<UndoKind> kinds;
  for (const KindCase& c : kind_cases()) {
    SCOPED_TRACE(c.name);
    Document d = make_model();
    const ModelSnapshot before = snapshot(d);
    Change change = c.make(d);
    kinds.insert(change.record.kind());
    d.record_step(std::move(change.record), "test.command", "Label", "cl:1", "", std::move(change.feature));
    const ModelSnapshot after = snapshot(d);
    EXPECT_EQ(differences(before, after).empty(), !c.changes_model);
    // Read after the step is recorded, so that the count below covers only the undo and redo
    // calls.
    const std::uint64_t revision = d.revision();

    // The second round shows that applying a record does not use it up. The repeated undo and the
    // repeated redo return null, as there is only one step, and must leave the model as it was.
    for (int round = 0; round < 2; ++round) {
      ASSERT_NE(d.undo_step(), nullptr);
      EXPECT_EQ(differences(snapshot(d), before), "");
      EXPECT_EQ(d.undo_step(), nullptr);
      EXPECT_EQ(differences(snapshot(d), before), "");
      ASSERT_NE(d.redo_step(), nullptr);
      EXPECT_EQ(differences(snapshot(d), after), "");
      EXPECT_EQ(d.redo_step(), nullptr);
      EXPECT_EQ(differences(snapshot(d), after), "");
      // The revision rises on undo as well as on redo and does not go back with the model. One
      // round adds 2, so the check expects revision + 2 after the first round and revision + 4
      // after the second; the calls that return null add nothing to that sum.
      EXPECT_EQ(d.revision(), revision + 2 * (round + 1));
    }
  }
  // The set counts a kind once however many rows use it, as with the three drawing rows. A
  // registered kind without a row makes the sizes differ.
  EXPECT_EQ(kinds.size(), registered_undo_kinds().size());
}

TEST(UndoRecords, RecordsThatRestoreNothingOnTheirOwn) {
  // These two kinds leave the work to the step around them: a feature travels beside its record,
  // and a rebuild record only carries arguments. Applied without a step, even to default values,
  // they must leave the model alone.
  for (const UndoRecord& record : {UndoRecord(undo::Rebuild{}), UndoRecord(undo::FeatureOnly{})}) {
    Document d = make_model();
    const ModelSnapshot before = snapshot(d);
    d.undo_record(record);
    d.redo_record(record);
    EXPECT_EQ(differences(snapshot(d), before), "") << record.kind()->name();
  }
}

TEST(UndoRecords, AddedSketchGoneOrHiddenIsHandledByNumber) {
  Document d = make_model();
  // The record says that sketch 3 was added, but the model holds only sketches 2 and 4, as if the
  // sketch had been deleted since.
  const UndoRecord r = undo::Sketches{nullptr, share_record(make_sketch(3))};
  const ModelSnapshot before = snapshot(d);
  d.undo_record(r);  // no sketch 3 is left: nothing to remove
  EXPECT_EQ(differences(snapshot(d), before), "");
  d.redo_record(r);
  ASSERT_EQ(d.sketches().size(), 3u);
  EXPECT_EQ(d.sketches()[1].number, 3u);  // between sk:2 and sk:4
  d.sketches().edit(3, [](sketch::Sketch& s) { s.visible = false; });
  d.redo_record(r);  // already there: assigned over, not inserted twice, and still hidden
  EXPECT_EQ(d.sketches().size(), 3u);
  EXPECT_FALSE(d.sketches()[1].visible);
}

// A copy of the record with the number, renamed, as a saved image that differs from the current.
template <typename Table>
auto renamed_copy(const Table& table, std::uint64_t number) {
  // The number must be in the table, as the result of find is used without a check. This makes a
  // full copy, so renaming it leaves the model's own record as it was.
  auto copy = *table.find(number);
  copy.name = "Renamed";
  return share_record(std::move(copy));
}

TEST(UndoRecords, PutBackKeepsTheVisibleFlagOfAnElementThatExists) {
  Document d = make_model();
  ConstructionPlane moved = *d.planes().find(1);
  moved.distance = 8.0;
  const UndoRecord plane = undo::Planes{d.planes().share(1), share_record(moved)};
  // Hidden only after both images were taken, so the hidden state exists in the model alone. Redo
  // and undo must take the distance from the image and keep the flag from the model.
  d.planes().edit(1, [](ConstructionPlane& p) { p.visible = false; });
  d.redo_record(plane);
  EXPECT_EQ(d.planes()[0].distance, 8.0);
  EXPECT_FALSE(d.planes()[0].visible);
  d.undo_record(plane);
  EXPECT_FALSE(d.planes()[0].distance.has_value());
  EXPECT_FALSE(d.planes()[0].visible);

  // Every kind of construction record behaves alike.
  const std::vector<UndoRecord> records{
      undo::Sketches{nullptr, renamed_copy(d.sketches(), 2)}, undo::Axes{nullptr, renamed_copy(d.axes(), 1)},
      undo::Points{nullptr, renamed_copy(d.points(), 1)}, undo::CoordinateSystems{nullptr, renamed_copy(d.coordinate_systems(), 1)},
      undo::ReferenceMeshes{nullptr, renamed_copy(d.reference_meshes(), 1)}, undo::Canvases{nullptr, renamed_copy(d.canvases(), 1)}};
  const auto hide = [](auto& table, std::uint64_t number) {
    table.edit(number, [](auto& record) { record.visible = false; });
  };
  hide(d.sketches(), 2);
  hide(d.axes(), 1);
  hide(d.points(), 1);
  hide(d.coordinate_systems(), 1);
  hide(d.reference_meshes(), 1);
  hide(d.canvases(), 1);
  // The images were made before the elements were hidden, and their numbers are still in the
  // tables. Redo therefore overwrites: the new name proves that the image was applied, and the
  // flag that it was not applied blindly.
  for (const UndoRecord& record : records) d.redo_record(record);
  EXPECT_EQ(d.sketches()[0].name, "Renamed");
  EXPECT_EQ(d.axes()[0].name, "Renamed");
  EXPECT_EQ(d.points()[0].name, "Renamed");
  EXPECT_EQ(d.coordinate_systems()[0].name, "Renamed");
  EXPECT_EQ(d.reference_meshes()[0].name, "Renamed");
  EXPECT_EQ(d.canvases()[0].name, "Renamed");
  EXPECT_FALSE(d.sketches()[0].visible || d.axes()[0].visible || d.points()[0].visible ||
               d.coordinate_systems()[0].visible || d.reference_meshes()[0].visible || d.canvases()[0].visible);
}

TEST(UndoRecords, ModifiedBodiesKeepTheirDisplayStateAndSkipBodiesThatHaveGone) {
  Document d = make_model();
  Body earlier = *d.find(doc::BodyNumber{1});
  earlier.shape_text = "earlier";
  // Body 9 is not in the model and stands first on purpose: skipping it must not stop the loop
  // before body 1. The list of later images is empty because only undo is run.
  const UndoRecord r = undo::ModifyBodies{{share_record(make_body(9, "Gone9")), share_record(earlier)}, {}};
  d.bodies().edit(1, [](Body& b) {
    b.visible = false;
    b.opacity = 0.3;
  });
  d.undo_record(r);
  ASSERT_EQ(d.bodies().size(), 3u);
  EXPECT_EQ(d.bodies()[0].shape_text, "earlier");
  EXPECT_FALSE(d.bodies()[0].visible);
  EXPECT_EQ(d.bodies()[0].opacity, 0.3);
  EXPECT_EQ(d.find(doc::BodyNumber{9}), nullptr);
}

TEST(UndoRecords, GroundedUndoSetsEveryListedPlacementToTheOpposite) {
  Document d = make_model();
  // Placement 99 does not exist and has to be passed over. Placement 1 is grounded and 3 is not
  // when undo runs, and both must end ungrounded, which shows that undo assigns the opposite of
  // the recorded flag instead of toggling each placement.
  const UndoRecord r = undo::Grounded{{1, 3, 99}, true};
  d.occurrences().edit(1, [](Occurrence& o) { o.grounded = true; });  // oc:3 was changed back meanwhile
  d.undo_record(r);
  EXPECT_FALSE(d.occurrences()[0].grounded);
  EXPECT_FALSE(d.occurrences()[1].grounded);
  d.redo_record(r);
  EXPECT_TRUE(d.occurrences()[0].grounded && d.occurrences()[1].grounded);
  EXPECT_FALSE(d.occurrences()[2].grounded);
}

TEST(UndoRecords, IgnoredPairIsHeldOnce) {
  Document d = make_model();  // holds the pair (1, 5)
  // Claims to have added a pair that is already there, so redo must not add a second copy. The
  // second undo then finds no pair and must accept that.
  const UndoRecord r = undo::InterferencePair{1, 5, true};
  d.redo_record(r);
  EXPECT_EQ(d.ignored_interference_pairs(), (InterferencePairs{{1, 5}}));
  d.undo_record(r);
  EXPECT_TRUE(d.ignored_interference_pairs().empty());
  d.undo_record(r);
  EXPECT_TRUE(d.ignored_interference_pairs().empty());
}

TEST(UndoRecords, ComponentInsertionUndoneAfterItsPlacementWentChangesOnlyWhatIsLeft) {
  Document d = make_model();
  // Body 42 and placement 77 are not in the model, so both directions have to skip listed numbers
  // they cannot find.
  const UndoRecord r =
      undo::InsertComponent{share_record(make_record<Component>(EntityKind::component, 4, "Bracket")),
                            share_record(make_occurrence(6, 4)), {5, 42}, {77}, {}, {}};
  d.redo_record(r);
  EXPECT_EQ(d.find(doc::BodyNumber{5})->occurrence, 6u);
  ASSERT_EQ(d.occurrences().back().number, 6u);
  // With the placement gone, undo still has two things to do: set body 5's link back to 0 and
  // remove component 4, which leaves two components and three placements.
  d.occurrences().erase(6);
  d.undo_record(r);
  EXPECT_EQ(d.find(doc::BodyNumber{5})->occurrence, 0u);
  EXPECT_EQ(d.components().size(), 2u);
  EXPECT_EQ(d.occurrences().size(), 3u);
}

// Undo keeps what a step changed and shares everything else: the records a step left alone are
// the very records the model holds, and a copy of the model holds them too until one changes.
TEST(UndoRecords, AStepKeepsOnlyWhatItChanged) {
  Document d = make_model();
  // The address is the evidence here, since equal content would not show sharing. The copy below
  // keeps holding this record, so the pointer stays valid through the step.
  const Body* untouched = &d.bodies()[0];
  const Document copy = d;
  EXPECT_EQ(&copy.bodies()[0], untouched);

  d.set_material({{"bd:3", Material{"Oak", 0.7, std::nullopt}}}, StepOptions{"body.material", "", "cl:1", ""});
  EXPECT_EQ(&d.bodies()[0], untouched);
  // Body 3 sits at index 1. Changing it gives the model a new record, while the copy keeps the old
  // one and still says "Steel".
  EXPECT_NE(&d.bodies()[1], &copy.bodies()[1]);
  EXPECT_EQ(copy.find(doc::BodyNumber{3})->material->name, "Steel");
  EXPECT_EQ(d.find(doc::BodyNumber{3})->material->name, "Oak");
  ASSERT_TRUE(d.undo_step());
  EXPECT_EQ(differences(snapshot(d), snapshot(copy)), "");
}

}  // namespace
}  // namespace kelvo::doc
