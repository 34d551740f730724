/*
 * Exercises the operations that organise a model rather than shape it: folders, timeline groups,
 * named views, section states, names, visibility, opacity and units. They fall into two families.
 * Folder, group and rename operations record an undo step, while the display settings and units
 * only raise the revision. The tests tell them apart by comparing the revision and the number of
 * undo steps before and after a call, and they expect both to stand still when a call is refused
 * or changes nothing.
 */
#include <gtest/gtest.h>

#include "model_fixture.hpp"

namespace kelvo::doc {
namespace {

using namespace kelvo::doc::testing;

std::vector<std::string> folder_names(const Document& d) {
  std::vector<std::string> names;
  for (const Folder& folder : d.folders()) names.push_back(folder.name);
  return names;
}

TEST(Folders, DefaultNamesNeverReuseANumber) {
  Document d("Doc", "mm");
  EXPECT_EQ(d.create_folder("", 0, options()).name, "Folder1");
  // The reference is read before the deletion below takes its folder out of the list.
  const Folder& second = d.create_folder("", 0, options());
  EXPECT_EQ(id_text(second), "fd:2");
  EXPECT_EQ(d.delete_folder(2, options()), 0u);
  EXPECT_EQ(d.undo_steps().back().label, "Delete folder Folder2");
  // Number 2 stays used after its folder is deleted, so the next default name is Folder3. A folder
  // with a given name uses up a number as well.
  EXPECT_EQ(d.create_folder("", 0, options()).name, "Folder3");
  EXPECT_EQ(d.create_folder("Parts", 0, options()).name, "Parts");
  EXPECT_EQ(d.undo_steps().back().label, "Create folder Parts");
  EXPECT_EQ(folder_names(d), (std::vector<std::string>{"Folder1", "Folder3", "Parts"}));
  // Four folders created and one deleted make five revisions, even though the deleted folder was
  // empty.
  EXPECT_EQ(d.revision(), 5u);
}

TEST(Folders, DeletingReleasesEverythingInOneUndoableStep) {
  Document d = make_model();
  d.create_folder("Outer", 0, options());
  d.create_folder("Box", 1, options());
  // Folders are numbered in the order they are made: Outer is 1, Box is 2 inside it, and Inner is
  // 3 inside Box.
  d.create_folder("Inner", 2, options());
  EXPECT_EQ(d.move_to_folder({"bd:3", "sk:2"}, 2, options()), 2u);
  const ModelSnapshot before = snapshot(d);
  const std::uint64_t steps = d.undo_steps().size();

  // The result counts what was released: body 3, sketch 2 and the folder Inner. The deleted folder
  // itself is not counted.
  EXPECT_EQ(d.delete_folder(2, options()), 3u);
  EXPECT_EQ(d.undo_steps().size(), steps + 1);
  // Bodies and sketches drop out to no folder at all, even though Box had a parent. Only the
  // nested folder moves up one level.
  EXPECT_EQ(d.find(doc::BodyNumber{3})->folder, 0u);
  EXPECT_EQ(d.find(doc::SketchNumber{2})->folder, 0u);
  EXPECT_EQ(d.find(doc::FolderNumber{3})->parent.value, 1u);  // up to the deleted folder's parent
  EXPECT_EQ(d.find(doc::FolderNumber{2}), nullptr);
  // Every body is loose again.
  EXPECT_EQ(std::count_if(d.bodies().begin(), d.bodies().end(),
                          [](const Body& body) { return body.folder == 0 && body.occurrence == 0; }),
            3);

  ASSERT_TRUE(d.undo_step());
  // The snapshot was taken after the items were filed, so undo has to restore their membership
  // along with the folder.
  EXPECT_EQ(differences(snapshot(d), before), "");
  ASSERT_TRUE(d.redo_step());
  EXPECT_EQ(d.find(doc::FolderNumber{2}), nullptr);
  EXPECT_EQ(d.find(doc::BodyNumber{3})->folder, 0u);
}

TEST(Folders, MovesRecordOnlyWhatChanged) {
  Document d = make_model();
  d.create_folder("A", 0, options());
  d.create_folder("B", 1, options());
  ASSERT_EQ(d.move_to_folder({"bd:1"}, 1, options("File it")), 1u);
  EXPECT_EQ(d.undo_steps().back().label, "File it");
  const std::uint64_t revision = d.revision();
  const std::uint64_t steps = d.undo_steps().size();
  // Body 1 and folder 2 are already in folder 1, and body 404 does not exist. An item that cannot
  // move is passed over, and with nothing moved neither a revision nor a step is spent.
  EXPECT_EQ(d.move_to_folder({"bd:1", "fd:2", "bd:404"}, 1, options()), 0u);
  EXPECT_EQ(d.revision(), revision);
  EXPECT_EQ(d.undo_steps().size(), steps);

  // Target 0 takes items out to the top level. Both moves share one step, so the single undo below
  // puts both back.
  EXPECT_EQ(d.move_to_folder({"bd:1", "fd:2"}, 0, options()), 2u);
  EXPECT_EQ(d.find(doc::BodyNumber{1})->folder, 0u);
  EXPECT_EQ(d.find(doc::FolderNumber{2})->parent.value, 0u);
  EXPECT_EQ(d.undo_steps().back().label, "Move to folder");
  ASSERT_TRUE(d.undo_step());
  EXPECT_EQ(d.find(doc::BodyNumber{1})->folder, 1u);
  EXPECT_EQ(d.find(doc::FolderNumber{2})->parent.value, 1u);
}

TEST(Folders, ChainMeetsAncestorsAndStopsOnLoops) {
  Document d("Doc", "mm");
  // Folders are written directly into the table, so that a test can build parent links, such as a
  // loop, without going through the document's own operations.
  const auto add = [&d](std::uint64_t number, std::uint64_t parent) {
    Folder folder = make_record<Folder>(EntityKind::folder, number, "F");
    folder.parent = FolderNumber{parent};
    d.folders().put(folder);
  };
  add(5, 0);
  add(6, 5);
  add(7, 6);
  // The climb starts at the second argument and looks for the first: 7 -> 6 -> 5 meets 5. The
  // start itself counts, so 7 meets 7, while the top level, 0, is never a match.
  EXPECT_EQ(d.folder_chain_meets(5, 7), 5u);
  EXPECT_EQ(d.folder_chain_meets(7, 7), 7u);
  EXPECT_FALSE(d.folder_chain_meets(7, 5));
  EXPECT_FALSE(d.folder_chain_meets(0, 7));
  const auto reparent = [&d](std::uint64_t number, std::uint64_t parent) {
    d.folders().edit(number, [parent](Folder& folder) { folder.parent = FolderNumber{parent}; });
  };
  reparent(6, 0);
  EXPECT_FALSE(d.folder_chain_meets(5, 7));
  reparent(5, 7);
  reparent(6, 5);  // 5 -> 7 -> 6 -> 5
  // Folder 99 is not on the chain, yet a value comes back because the climb ran into a loop. A
  // caller may therefore read a value as a reason to refuse a move, but not as proof that the
  // folder was found.
  EXPECT_TRUE(d.folder_chain_meets(99, 7).has_value());
}

TEST(TimelineGroups, CreateMoveAndDelete) {
  Document d = make_model();  // features 1, 2, 4
  // Feature 9 does not exist and is passed over; the group is still made with the other two.
  const TimelineGroup& group = d.create_timeline_group("", {2, 4, 9}, options());
  EXPECT_EQ(group.name, "Group1");
  EXPECT_EQ(d.undo_steps().back().label, "Create timeline group Group1");
  EXPECT_EQ(d.find_feature(2)->group_index, 1u);
  EXPECT_EQ(d.find_feature(4)->group_index, 1u);
  const std::uint64_t steps = d.undo_steps().size();
  EXPECT_EQ(d.move_to_timeline_group({2, 4}, 1, options()), 0u);
  EXPECT_EQ(d.undo_steps().size(), steps);
  // Group 0 means no group, so this takes feature 4 out and leaves feature 2 as the only member.
  EXPECT_EQ(d.move_to_timeline_group({4}, 0, options()), 1u);
  EXPECT_EQ(d.undo_steps().back().label, "Move to timeline group");
  EXPECT_EQ(d.delete_timeline_group(1, options()), 1u);
  EXPECT_EQ(d.undo_steps().back().label, "Delete timeline group Group1");
  EXPECT_EQ(d.find_feature(2)->group_index, 0u);
  // A second deletion finds no group and records nothing, which is why the undo that follows
  // reverses the first one.
  EXPECT_EQ(d.delete_timeline_group(1, options()), 0u);
  ASSERT_TRUE(d.undo_step());
  EXPECT_EQ(d.find(doc::TimelineGroupNumber{1})->name, "Group1");
  EXPECT_EQ(d.find_feature(2)->group_index, 1u);
  // Undo returns to the state just before the deletion, when feature 4 had already left the group.
  EXPECT_EQ(d.find_feature(4)->group_index, 0u);
}

TEST(NamedViews, AzimuthIsWrappedIntoAHalfOpenTurn) {
  // The stored range runs from just above -180 up to and including 180. So 190 becomes 190 - 360 =
  // -170, and -180 becomes 180 rather than staying as it is.
  const std::pair<double, double> cases[] = {{190, -170}, {-180, 180}, {540, 180}, {-190, 170}, {180, 180}, {10, 10}};
  Document d("Doc", "mm");
  for (const auto& [given, stored] : cases) {
    NamedView view;
    view.camera.azimuth = given;
    EXPECT_EQ(d.add_named_view(view).camera.azimuth, stored) << given;
  }
  EXPECT_EQ(d.named_views().front().name, "View1");
  EXPECT_EQ(doc::id_text(d.named_views().back()), "nv:6");
  EXPECT_EQ(d.revision(), 6u);
  EXPECT_TRUE(d.undo_steps().empty());
}

TEST(NamedViews, UpdateReportsOnlyRealChanges) {
  Document d("Doc", "mm");
  NamedView view;
  view.camera = ViewCamera{{1, 2, 3}, 100, 10, 20, "perspective"};
  view.hidden_ids = {"bd:1"};
  d.add_named_view(view);
  const std::uint64_t revision = d.revision();
  ViewCamera turned = view.camera;
  // 370 wraps to 10, the azimuth already stored. The comparison is made after wrapping, so this is
  // no change.
  turned.azimuth = 370;
  EXPECT_FALSE(d.update_named_view(1, turned, std::nullopt, std::nullopt, std::nullopt, std::nullopt));
  EXPECT_FALSE(d.update_named_view(1, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                   std::vector<std::string>{"bd:1"}));
  EXPECT_FALSE(d.update_named_view(2, turned, std::nullopt, std::nullopt, std::nullopt, std::nullopt));
  EXPECT_EQ(d.revision(), revision);
  // An argument left as nullopt keeps its stored value; the list of hidden ids is replaced as a
  // whole.
  EXPECT_TRUE(d.update_named_view(1, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                  std::vector<std::string>{"bd:1", "bd:2"}));
  EXPECT_EQ(d.revision(), revision + 1);
  const NamedView* stored = d.find(doc::NamedViewNumber{1});
  EXPECT_EQ(stored->hidden_ids, (std::vector<std::string>{"bd:1", "bd:2"}));
  EXPECT_EQ(stored->camera, view.camera);
  EXPECT_TRUE(d.update_named_view(1, std::nullopt, std::string("wireframe"), std::nullopt, std::nullopt, std::nullopt));
  EXPECT_EQ(d.find(doc::NamedViewNumber{1})->display_style, "wireframe");
}

TEST(SectionStates, NamesAndUnitNormals) {
  Document d("Doc", "mm");
  EXPECT_EQ(d.add_section_state("", {0, 0, 10}, {0, 0, 5}).normal, (Vec3{0, 0, 1}));
  // The vector has length 5, so it is stored as 3/5, 0, 4/5.
  const SectionState& bore = d.add_section_state("Through the bore", {}, {3, 0, 4});
  EXPECT_EQ(id_text(bore), "sx:2");
  EXPECT_EQ(bore.normal, (Vec3{0.6, 0, 0.8}));
  // A zero vector has no direction to scale and is kept as zero instead of being divided by its
  // length.
  EXPECT_EQ(d.add_section_state("", {}, {0, 0, 0}).normal, (Vec3{0, 0, 0}));
  EXPECT_EQ(d.section_states()[0].name, "Section1");
  EXPECT_EQ(d.section_states()[2].name, "Section3");
  const std::uint64_t revision = d.revision();
  // The normal is scaled to length 1 before it is compared, so {0, 0, 2} equals the stored {0, 0,
  // 1} and the plane has not moved.
  EXPECT_FALSE(d.set_section_plane(1, {0, 0, 10}, {0, 0, 2}));
  EXPECT_FALSE(d.set_section_plane(9, {0, 0, 10}, {0, 0, 2}));
  EXPECT_EQ(d.revision(), revision);
  EXPECT_TRUE(d.set_section_plane(1, {0, 0, 12}, {0, 0, 2}));
  EXPECT_EQ(d.find(doc::SectionStateNumber{1})->origin, (Vec3{0, 0, 12}));
  EXPECT_EQ(d.revision(), revision + 1);
  EXPECT_TRUE(d.undo_steps().empty());
}

TEST(Rename, IsOneUndoStepLabelledWithTheOldName) {
  Document d = make_model();
  ASSERT_TRUE(d.rename("bd:1", "Lid", options()));
  EXPECT_EQ(d.undo_steps().back().label, "Rename Box1");
  EXPECT_EQ(d.entity_name("bd:1"), "Lid");
  ASSERT_TRUE(d.undo_step());
  EXPECT_EQ(d.entity_name("bd:1"), "Box1");
  ASSERT_TRUE(d.redo_step());
  EXPECT_EQ(d.entity_name("bd:1"), "Lid");
  ASSERT_TRUE(d.rename("sk:2", "Sketch2", options("Keep")));
  EXPECT_EQ(d.undo_steps().back().label, "Keep");

  const std::uint64_t revision = d.revision();
  const std::uint64_t steps = d.undo_steps().size();
  // A refused rename must leave no trace, whether the text names no entity, a kind that cannot be
  // renamed here, or is no id at all.
  for (const char* nothing : {"bd:99", "oc:1", "dp:1", "nonsense"}) {
    EXPECT_FALSE(d.rename(nothing, "X", options())) << nothing;
  }
  EXPECT_EQ(d.revision(), revision);
  EXPECT_EQ(d.undo_steps().size(), steps);
}

TEST(Visibility, EveryShowableKindAndTheOriginPlanes) {
  Document d = make_model();
  for (const char* id : {"bd:3", "sk:2", "pl:1", "ax:3", "pt:1", "cs:3", "rm:1", "cv:3"}) {
    const std::uint64_t revision = d.revision();
    ASSERT_TRUE(d.set_visible(id, false)) << id;
    EXPECT_EQ(d.visibility_of(id), false) << id;
    EXPECT_EQ(d.revision(), revision + 1) << id;
  }
  EXPECT_TRUE(d.set_visible("bd:3", false));  // unchanged, and still a change of revision
  EXPECT_TRUE(d.undo_steps().empty());

  ASSERT_TRUE(d.set_visible("dp:2", true));
  // Origin plane ids count from 1 and the indexes from 0, so dp:2 is index 1. That makes dp:0 and
  // dp:4 below fall outside the three planes.
  EXPECT_EQ(d.origin_plane_visible(), (std::array<bool, 3>{false, true, false}));
  EXPECT_TRUE(d.is_origin_plane_visible(1));
  for (const char* nothing : {"dp:4", "dp:0", "fd:1", "oc:1", "bd:01"}) {
    EXPECT_FALSE(d.set_visible(nothing, true)) << nothing;
    EXPECT_FALSE(d.visibility_of(nothing)) << nothing;
  }
}

TEST(OpacityAndUnits, ChangeTheRevisionWithoutAnUndoStep) {
  Document d = make_model();
  EXPECT_TRUE(d.set_body_opacity("bd:1", 0.25));
  EXPECT_EQ(d.body_opacity("bd:1"), 0.25);
  EXPECT_FALSE(d.set_body_opacity("pl:1", 0.25));
  EXPECT_EQ(d.revision(), 1u);
  // Setting the units already in use is reported as no change and keeps the revision, unlike
  // set_visible, which raises it even when the value stays the same.
  EXPECT_FALSE(d.set_units("mm"));
  EXPECT_EQ(d.revision(), 1u);
  EXPECT_TRUE(d.set_units("in"));
  EXPECT_EQ(d.units(), "in");
  EXPECT_EQ(d.revision(), 2u);
  EXPECT_TRUE(d.undo_steps().empty());
}

}  // namespace
}  // namespace kelvo::doc
