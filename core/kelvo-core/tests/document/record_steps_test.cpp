/*
 * Checks the document operations that create, edit, annotate and delete entities, and the undo
 * step each one leaves behind. A typical test fills a draft or a copy, hands it to the Document,
 * then reads the label, the records and the revision, and finally undoes the step to see the old
 * state return. Operations that take a list of targets are held to all or nothing: one bad entry
 * must leave the model, the revision and the history as they were. Many tests start from the
 * shared make_model fixture and compare whole snapshots, so a stray change elsewhere in the model
 * shows up too.
 */
#include <gtest/gtest.h>

#include "model_fixture.hpp"
#include "document/recipe_json.hpp"

namespace kelvo::doc {
namespace {

using namespace kelvo::doc::testing;

// An empty name asks for the default one. Group and client are parameters because two steps join
// only when both agree.
AxisDraft axis(std::string name = "", std::string group = "", std::string client = "cl:1") {
  AxisDraft draft;
  draft.type = "cylinder";
  draft.cylinder = "fc:1.0";
  draft.direction = {0, 0, 1};
  draft.name = std::move(name);
  draft.command = "construct.axis";
  draft.client_id = std::move(client);
  draft.group = std::move(group);
  return draft;
}

CanvasDraft canvas(std::string name = "") {
  CanvasDraft draft;
  draft.format = "png";
  // The hex escape ends at P, which is not a hex digit, so the text is one byte followed by three
  // letters.
  draft.picture = "\x89PNG";
  draft.width_px = 4;
  draft.height_px = 2;
  draft.name = std::move(name);
  draft.command = "import.png";
  draft.client_id = "cl:1";
  return draft;
}

// --- Construction, canvas and reference creation -------------------------------------------------

TEST(CreationSteps, NumbersComeFromCountersThatOnlyGrow) {
  Document d("Doc", "mm");
  d.add_construction_axis(axis());
  d.add_construction_axis(axis());
  EXPECT_EQ(d.add_construction_axis(axis()), 3u);
  const ConstructionAxis& third = d.axes().back();
  EXPECT_EQ(id_text(third), "ax:3");
  EXPECT_EQ(third.name, "Axis3");
  EXPECT_EQ(third.cylinder, "fc:1.0");
  EXPECT_TRUE(third.visible);
  EXPECT_EQ(d.undo_steps().back().label, "Create Axis3");
  EXPECT_EQ(d.undo_steps().back().command, "construct.axis");
  ASSERT_TRUE(d.undo_step());
  EXPECT_EQ(d.axes().size(), 2u);
  // Undo removed axis 3 but did not turn the counter back, so the next one is 4. An id that was
  // handed out once is never given to another axis.
  EXPECT_EQ(d.add_construction_axis(axis()), 4u);
  EXPECT_EQ(d.axes().back().name, "Axis4");
  // Three creations, one undo and one more creation: undo raises the revision as well.
  EXPECT_EQ(d.revision(), 5u);
}

TEST(CreationSteps, DefaultNamesAndLabelsPerKind) {
  Document d("Doc", "mm");
  // The plane is named, so its label uses that name; the kinds left unnamed get a default built
  // from their own counter. This is why Point1, CS1 and Reference1 all start at 1.
  PlaneDraft plane;
  plane.name = "Datum";
  plane.distance = 5.0;
  d.add_construction_plane(plane);
  d.add_construction_point(PointDraft{});
  d.add_coordinate_system(CoordinateSystemDraft{});
  ReferenceDraft mesh;
  mesh.triangles = {0, 1, 2};
  d.add_reference_mesh(mesh);
  d.add_canvas(canvas());
  d.add_canvas(canvas("Logo"));
  std::vector<std::string> labels;
  for (const UndoStep& step : d.undo_steps()) labels.push_back(step.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"Create Datum", "Create Point1", "Create CS1", "Import Reference1",
                                              "Import Canvas1", "Import Logo"}));
  EXPECT_EQ(d.planes()[0].distance, 5.0);
  EXPECT_EQ(d.reference_meshes()[0].triangles.size(), 3u);
  // The second canvas takes number 2 although its name, Logo, does not show it.
  EXPECT_EQ(id_text(d.canvases()[1]), "cv:2");
  EXPECT_EQ(d.canvases()[1].picture, "\x89PNG");
}

TEST(CreationSteps, GroupTokensJoinStepsExceptForCanvases) {
  Document d("Doc", "mm");
  d.add_construction_axis(axis("", "drag"));
  d.add_construction_axis(axis("", "drag"));
  EXPECT_EQ(d.undo_steps().size(), 1u);
  EXPECT_EQ(d.undo_steps()[0].records.size(), 2u);
  // The token is the same but the client is not, so a new step opens and two people dragging at
  // once cannot end up in one step.
  d.add_construction_axis(axis("", "drag", "cl:2"));
  EXPECT_EQ(d.undo_steps().size(), 2u);
  d.add_canvas(canvas());
  d.add_canvas(canvas());
  // These drafts carry no group token, so each canvas opens a step of its own.
  EXPECT_EQ(d.undo_steps().size(), 4u);
  ASSERT_TRUE(d.undo_step());
  ASSERT_TRUE(d.undo_step());
  ASSERT_TRUE(d.undo_step());
  // Three undos take back the two canvases and the axis of cl:2. The two joined axes are still
  // there, and the fourth undo removes them together.
  EXPECT_EQ(d.axes().size(), 2u);
  ASSERT_TRUE(d.undo_step());
  EXPECT_TRUE(d.axes().empty());
}

TEST(CreationSteps, EditingAPlaneOrACanvasFrame) {
  Document d = make_model();
  // Editing works on a copy: the stored plane keeps its values until edit_construction_plane
  // writes the copy back under the same number.
  std::optional<ConstructionPlane> plane = d.copy_construction_plane(doc::PlaneNumber{3});
  ASSERT_TRUE(plane);
  EXPECT_FALSE(d.copy_construction_plane(doc::PlaneNumber{2}));
  plane->name = "Moved";
  plane->distance = 12.0;
  ASSERT_TRUE(d.edit_construction_plane(*plane, options()));
  // The label uses the name the plane had before the edit, not the new one in the copy.
  EXPECT_EQ(d.undo_steps().back().label, "Edit Plane3");
  EXPECT_EQ(d.find(doc::PlaneNumber{3})->distance, 12.0);
  ASSERT_TRUE(d.undo_step());
  EXPECT_EQ(d.find(doc::PlaneNumber{3})->name, "Plane3");

  ConstructionPlane gone = *plane;
  // The number decides which plane is written, and no plane has number 8, so the edit is refused
  // rather than turned into a creation.
  gone.number = 8;
  const std::uint64_t revision = d.revision();
  EXPECT_FALSE(d.edit_construction_plane(gone, options()));
  // An unknown canvas is passed over without a step, which shows only in the unchanged revision.
  d.edit_canvas_frame(9, CanvasFrame{}, StepSource{"doc.set_canvas_frame", "cl:1", ""});
  EXPECT_EQ(d.revision(), revision);

  CanvasFrame frame;
  frame.mm_per_pixel = 0.5;
  frame.rotation = 90;
  d.edit_canvas_frame(3, frame, StepSource{"doc.set_canvas_frame", "cl:1", ""});
  EXPECT_EQ(d.find(doc::CanvasNumber{3})->placement, frame);
  EXPECT_EQ(d.undo_steps().back().label, "Edit Canvas3");
  ASSERT_TRUE(d.undo_step());
  EXPECT_EQ(d.find(doc::CanvasNumber{3})->placement, CanvasFrame{});
}

TEST(CreationSteps, ColoursOfFacesAndPlacements) {
  Document d = make_model();
  d.bodies().edit(3, [](Body& body) {
    // Face 8 has a colour but is not among the body's faces, and face 3 is a face without a
    // colour. Only face 7 is both, so it alone yields a colour below.
    body.face_numbers = {3, 7, 9};
    body.face_appearances = {{7, Colour{1, 0, 0}}, {8, Colour{0, 1, 0}}};
  });
  ASSERT_NE(d.face_colour("fc:3.7"), nullptr);
  EXPECT_EQ(*d.face_colour("fc:3.7"), (Colour{1, 0, 0}));
  // The remaining misses are an id of another kind, a body that does not exist, and a face number
  // written with a leading zero.
  for (const char* none : {"fc:3.8", "fc:3.3", "bd:3", "fc:4.7", "fc:3.07"}) {
    EXPECT_EQ(d.face_colour(none), nullptr) << none;
  }
  d.occurrences().edit(3, [](Occurrence& placement) { placement.appearance = Colour{0, 0, 1}; });
  EXPECT_EQ(*d.placement_colour("oc:3"), (Colour{0, 0, 1}));
  EXPECT_EQ(d.placement_colour("oc:1"), nullptr);
  EXPECT_EQ(d.placement_colour("oc:9"), nullptr);
  // The valid indexes are 0 to 2; the values just outside must answer false instead of reading
  // past the array.
  for (std::int32_t index : {-1, 3}) EXPECT_FALSE(d.is_origin_plane_visible(index));
}

TEST(CreationSteps, RemovingADisplayStateIsNotUndoable) {
  Document d("Doc", "mm");
  d.add_named_view(NamedView{});
  d.add_section_state("", {}, {0, 0, 1});
  const std::uint64_t revision = d.revision();
  EXPECT_TRUE(d.remove_display_state("nv:1"));
  EXPECT_TRUE(d.named_views().empty());
  EXPECT_EQ(d.revision(), revision + 1);
  // The view is already gone and no exploded state was ever made, so both calls report false and
  // leave the revision alone.
  EXPECT_FALSE(d.remove_display_state("nv:1"));
  EXPECT_FALSE(d.remove_display_state("ex:1"));
  EXPECT_EQ(d.revision(), revision + 1);
  EXPECT_TRUE(d.remove_display_state("sx:1"));
  EXPECT_TRUE(d.undo_steps().empty());
}

// --- Sketches and parameters ------------------------------------------------------------------

TEST(SketchSteps, CreateWithDefaultNameAndFilledCurves) {
  Document d("Doc", "mm");
  // Raising the counter to 2 makes the next sketch number 3, even though the document holds no
  // sketches.
  d.sketches().raise_counter(2);
  SketchDraft draft;
  draft.command = "sketch.new";
  // The callback puts the curves into the new sketch as part of its creation, so they belong to
  // the same undo step.
  draft.fill = [](sketch::Sketch& sketch) { sketch.curves.push_back({1, sketch::CurveKind::line, false, false, ""}); };
  EXPECT_EQ(d.add_sketch(draft), 3u);
  EXPECT_EQ(d.sketches().back().name, "Sketch3");
  EXPECT_EQ(d.undo_steps().back().label, "Create Sketch3");
  ASSERT_TRUE(d.undo_step());
  EXPECT_TRUE(d.sketches().empty());
  ASSERT_TRUE(d.redo_step());
  ASSERT_EQ(d.sketches().size(), 1u);
  // Redo brings back the sketch with its one curve, neither empty nor filled twice.
  EXPECT_EQ(d.sketches()[0].curves.size(), 1u);

  SketchDraft labelled;
  labelled.name = "Profile";
  // A label given in the draft replaces the default one, which would have been built from the name
  // Profile.
  labelled.label = "Import drawing.dxf";
  d.add_sketch(labelled);
  EXPECT_EQ(d.undo_steps().back().label, "Import drawing.dxf");
  EXPECT_EQ(d.find(doc::SketchNumber{4})->name, "Profile");
}

TEST(SketchSteps, EditIsLabelledWithTheOldNameAndMayAddAFeature) {
  Document d = make_model();
  sketch::Sketch edited = *d.copy_sketch(doc::SketchNumber{2});
  // The stored sketch is renamed after the copy was taken. The label below therefore shows that
  // the old name is read from the document at the time of the edit, not from the copy.
  d.set_entity_name("sk:2", "Profile");
  edited.name = "Outline";
  edited.curves.push_back({4, sketch::CurveKind::circle, false, false, ""});
  // Feature number 0 means that the edit adds no feature to the timeline; the call further down
  // passes 9 and gets one.
  ASSERT_TRUE(d.edit_sketch(edited, SketchEditStep{"sketch.draw", "", "cl:1", "", 0, Recorded::object()}));
  EXPECT_EQ(d.undo_steps().back().label, "Edit Profile");
  EXPECT_TRUE(d.undo_steps().back().features.empty());
  EXPECT_EQ(d.find(doc::SketchNumber{2})->name, "Outline");

  edited.curves.clear();
  ASSERT_TRUE(
      d.edit_sketch(edited, SketchEditStep{"sketch.project", "", "cl:1", "", 9, recorded(json{{"sketch", "sk:2"}})}));
  const Feature& feature = d.features().back();
  EXPECT_EQ(feature.number, 9u);
  // The first edit already stored the name Outline, so that is now the old name.
  EXPECT_EQ(feature.label, "Edit Outline");
  EXPECT_EQ(feature.command, "sketch.project");
  EXPECT_EQ(recorded_json(feature.arguments), json({{"sketch", "sk:2"}}));
  EXPECT_EQ(recorded_json(feature.label_args), json::object());

  sketch::Sketch missing = edited;
  missing.number = 77;
  const std::uint64_t steps = d.undo_steps().size();
  EXPECT_FALSE(d.edit_sketch(missing, SketchEditStep{}));
  EXPECT_EQ(d.undo_steps().size(), steps);
}

TEST(ParameterSteps, RenamesAreRecordedOnlyWhenTheNameChanged) {
  Document d = make_model();
  std::vector<DocumentParameter> renamed(d.parameters().begin(), d.parameters().end());
  renamed[0].name = "span";
  // The whole list is replaced. The two names at the end only tell the history which parameter was
  // renamed.
  d.set_parameters(renamed, ParameterStep{"param.set", "", "cl:1", "", "width", "span"});
  EXPECT_EQ(d.undo_steps().back().records[0].as<undo::Parameters>()->old_parameter_name, "width");
  EXPECT_EQ(d.undo_steps().back().records[0].as<undo::Parameters>()->new_parameter_name, "span");
  EXPECT_EQ(d.undo_steps().back().label, "Set parameters");
  // Equal names, or no old name, mean that nothing was renamed, so both fields stay empty, though
  // the step and the revision are still spent. std::pair turns each literal into a pointer, which
  // gives the two entries the same type despite their different lengths.
  for (const auto& [old_name, new_name] : {std::pair{"span", "span"}, std::pair{"", "span"}}) {
    const std::uint64_t revision = d.revision();
    d.set_parameters({d.parameters().begin(), d.parameters().end()},
                     ParameterStep{"param.set", "", "cl:1", "", old_name, new_name});
    EXPECT_EQ(d.revision(), revision + 1);
    EXPECT_EQ(d.undo_steps().back().records[0].as<undo::Parameters>()->old_parameter_name, "");
    EXPECT_EQ(d.undo_steps().back().records[0].as<undo::Parameters>()->new_parameter_name, "");
  }
  // One undo for the rename and one for each pass of the loop, since each call recorded its own
  // step.
  ASSERT_TRUE(d.undo_step());
  ASSERT_TRUE(d.undo_step());
  ASSERT_TRUE(d.undo_step());
  EXPECT_EQ(d.parameters()[0].name, "width");
}

// --- Part annotations ---------------------------------------------------------------------------

TEST(AnnotationSteps, OneAppearanceStepOverSeveralTargetsIsAllOrNothing) {
  Document d = make_model();
  const ModelSnapshot before = snapshot(d);
  const Colour red{1, 0, 0};
  // The last target is the one refused. The two before it are valid, so a version that applied
  // targets as it went would leave body 1 red.
  EXPECT_FALSE(d.set_appearance({{"bd:1", red}, {"fc:5.4", red}, {"fc:5.5", red}}, options()));
  EXPECT_FALSE(d.set_appearance({}, options()));
  EXPECT_EQ(differences(snapshot(d), before), "");
  EXPECT_TRUE(d.undo_steps().empty());
  EXPECT_EQ(d.revision(), 0u);

  // nullopt stands for no colour. Face 5.7 had none before, yet it counts as a valid target and
  // gets its own entry in the record.
  ASSERT_TRUE(d.set_appearance({{"bd:1", red}, {"fc:5.4", red}, {"oc:3", red}, {"fc:5.7", std::nullopt}}, options()));
  EXPECT_EQ(d.undo_steps().size(), 1u);
  EXPECT_EQ(d.undo_steps()[0].label, "Set appearance");
  EXPECT_EQ(d.revision(), 1u);
  EXPECT_EQ(*d.body_appearance("bd:1"), red);
  EXPECT_EQ(*d.face_colour("fc:5.4"), red);
  EXPECT_EQ(*d.placement_colour("oc:3"), red);
  // The record keeps the earlier value of each target in the order given, which is what undo
  // writes back.
  const auto& record = *d.undo_steps()[0].records[0].as<undo::Appearances>();
  EXPECT_EQ(record.before,
            (std::vector<AppearanceChange>{{"bd:1", std::nullopt}, {"fc:5.4", std::nullopt}, {"oc:3", std::nullopt},
                                           {"fc:5.7", std::nullopt}}));
  ASSERT_TRUE(d.undo_step());
  EXPECT_EQ(differences(snapshot(d), before), "");
}

TEST(AnnotationSteps, MaterialsRulesIntentsAndProperties) {
  Document d = make_model();
  // Body 9 does not exist, so body 1 must not get its material either.
  EXPECT_FALSE(d.set_material({{"bd:1", Material{"Oak", 0.7, std::nullopt}}, {"bd:9", std::nullopt}}, options()));
  EXPECT_EQ(d.body_material("bd:1"), nullptr);
  ASSERT_TRUE(
      d.set_material({{"bd:1", Material{"Oak", 0.7, std::nullopt}}, {"bd:3", std::nullopt}}, options("Assign Oak")));
  EXPECT_EQ(d.undo_steps().back().label, "Assign Oak");
  EXPECT_EQ(d.body_material("bd:3"), nullptr);
  const SheetMetalRule rule{1.5, 1.0, 0.44, {"round", 2.0, std::nullopt}};
  ASSERT_TRUE(d.set_sheet_metal_rule({{"bd:5", rule}}, options()));
  EXPECT_EQ(d.undo_steps().back().label, "Set sheet-metal rule");
  EXPECT_EQ(d.revision(), 2u);

  // Intents are recorded as undo steps but do not raise the revision: it stays at 2, from the
  // material and the sheet-metal rule.
  ASSERT_TRUE(d.set_feature_intent({{2, make_note("keeps the lid flush")}}, options()));
  EXPECT_FALSE(d.set_feature_intent({{3, make_note("no such feature")}}, options()));
  ASSERT_TRUE(d.set_parameter_intent({{"width", make_note("fits the shelf")}}, options()));
  EXPECT_EQ(d.undo_steps().back().label, "Set intent");
  EXPECT_EQ(d.revision(), 2u);
  EXPECT_EQ(d.find_feature_intent(2)->note, "keeps the lid flush");
  EXPECT_EQ(d.find_parameter_intent("width")->note, "fits the shelf");
  EXPECT_EQ(d.find_parameter_intent("count"), nullptr);
  EXPECT_EQ(d.find_parameter_intent("depth"), nullptr);

  const PartMetadata before = d.metadata();
  PartMetadata metadata;
  metadata.description = "Shelf";
  metadata.custom = {{"finish", "oiled"}};
  // Without a component number the properties are those of the document itself.
  ASSERT_TRUE(d.set_metadata(std::nullopt, metadata, options()));
  EXPECT_EQ(d.undo_steps().back().label, "Edit properties");
  EXPECT_EQ(d.metadata(), metadata);
  // A refused call records nothing, so the undo below reverses the accepted edit and brings the
  // earlier properties back.
  EXPECT_FALSE(d.set_metadata(ComponentNumber{9}, metadata, options()));
  ASSERT_TRUE(d.undo_step());
  EXPECT_EQ(d.metadata(), before);
}

// --- Deleting -----------------------------------------------------------------------------------

TEST(Deletion, OneStepForEverythingNamedAndUndoPutsBackExactlyThat) {
  Document d = make_model();
  const ModelSnapshot before = snapshot(d);
  ASSERT_TRUE(d.delete_entities({"bd:3", "sk:2", "pl:3", "ax:1", "pt:3", "cs:1"}, options()));
  // With several items the label gives their count; with one it gives its name, as in Delete Box1
  // below. A label passed in options replaces either.
  EXPECT_EQ(d.undo_steps().back().label, "Delete 6 items");
  EXPECT_EQ(d.find(doc::BodyNumber{3}), nullptr);
  EXPECT_EQ(d.find(doc::SketchNumber{2}), nullptr);
  EXPECT_EQ(d.find(doc::PlaneNumber{3}), nullptr);
  EXPECT_EQ(d.revision(), 1u);
  ASSERT_TRUE(d.undo_step());
  EXPECT_EQ(differences(snapshot(d), before), "");
  ASSERT_TRUE(d.redo_step());
  // Redo takes out the same entities again: of three bodies two remain, and of two coordinate
  // systems one.
  EXPECT_EQ(d.bodies().size(), 2u);
  EXPECT_EQ(d.coordinate_systems().size(), 1u);

  ASSERT_TRUE(d.delete_entities({"bd:1"}, options()));
  EXPECT_EQ(d.undo_steps().back().label, "Delete Box1");
  ASSERT_TRUE(d.delete_entities({"bd:5", "sk:4", "pl:1"}, options()));
  EXPECT_EQ(d.undo_steps().back().label, "Delete 3 items");
  ASSERT_TRUE(d.delete_entities({"ax:3"}, options("Clear the axis")));
  EXPECT_EQ(d.undo_steps().back().label, "Clear the axis");
}

TEST(Deletion, RefusesWholeListsThatNameSomethingTwiceOrNothing) {
  Document d = make_model();
  const ModelSnapshot before = snapshot(d);
  // Each non-empty list starts with a body that could be deleted, so removing entries one by one
  // before checking them all would show in the snapshot. Reference meshes and origin planes cannot
  // be deleted this way, even where the id names one that exists.
  const std::vector<std::vector<std::string>> refused = {
      {},
      {"bd:3", "bd:3"},
      {"bd:3", "sk:2", "bd:3"},
      {"bd:3", "cv:1"},
      {"bd:3", "bd:9"},
      {"bd:3", "bd:03"},
      {"bd:3", "rm:1"},
      {"bd:3", "dp:1"},
      {"bd:3", "not an id"},
  };
  for (const auto& ids : refused) {
    EXPECT_FALSE(d.delete_entities(ids, options())) << ids.size();
    EXPECT_EQ(differences(snapshot(d), before), "");
  }
  EXPECT_EQ(d.revision(), 0u);
  EXPECT_TRUE(d.undo_steps().empty());
}

TEST(Deletion, NothingCascadesToWhatWasBuiltOnTheBody) {
  Document d = make_model();
  d.planes().edit(1, [](ConstructionPlane& plane) {
    // The plane now rests on a face of body 1, which is deleted next.
    plane.bases = {sketch::Support{1, sketch::Plane::xy, "fc:1.0", "", {}}};
  });
  ASSERT_TRUE(d.delete_entities({"bd:1"}, options()));
  EXPECT_NE(d.find(doc::PlaneNumber{1}), nullptr);
  // The plane stays in place and reports a broken reference, with one entry for each of its bases;
  // an empty entry means that the base is found.
  EXPECT_EQ(d.plane_reference_issues(d.planes()[0]), std::vector<std::optional<ReferenceIssue>>{ReferenceIssue{}});
  ASSERT_TRUE(d.undo_step());
  // The body returns with its face names, so the reference resolves again without any change to
  // the plane.
  EXPECT_EQ(d.find(doc::BodyNumber{1})->face_names.size(), 3u);
  EXPECT_EQ(d.plane_reference_issues(d.planes()[0]), std::vector<std::optional<ReferenceIssue>>{std::nullopt});
}

}  // namespace
}  // namespace kelvo::doc
