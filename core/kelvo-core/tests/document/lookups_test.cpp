/*
 * Checks how a document turns ids and typed numbers into records, names, element references and
 * colour targets, and what it answers when nothing fits. An id counts only in its exact spelling,
 * so bd:01 finds nothing although bd:1 exists. The model's numbers have gaps, so a record's number
 * and its table position differ: body 3 sits at index 1. A miss comes back as a null pointer, an
 * empty optional or an empty target, and renaming or painting through one must leave the document
 * as it was.
 */
#include <gtest/gtest.h>

#include "model_fixture.hpp"

namespace kelvo::doc {
namespace {

using namespace kelvo::doc::testing;

// The model with a subdivision body bd:7 and drawing items on its sheet and view.
Document model_with_cage_and_drawing_items() {
  Document d = make_model();
  Body cage = make_body(7, "Cage7");
  cage.representation = "subdiv";
  // Three numbers make a point, so these fifteen give points 0 to 4.
  cage.cage.points = {0, 0, 0, 1, 0, 0, 1, 1, 0, 5, 5, 5, 0, 1, 0};  // point 3 is on no face
  // The removed face stays as an empty list, which keeps the later face at index 2. That is why
  // cf:7.1 is absent while cf:7.2 is present.
  cage.cage.faces = {{0, 1, 2}, {}, {0, 2, 4}};  // face 1 was removed
  // An edge counts as present only if its two points are neighbours on a face. 4-1 joins two
  // points that are in use but borders no face, so ce:7.3 is absent even though it is listed here.
  cage.cage.edges = {{0, 1}, {0, 3}, {0, 2}, {4, 1}};  // 0-2 closes face 0 and opens face 2
  d.bodies().put(cage);
  // Body 8 carries the same cage data under another representation, so the cf:8, ce:8 and cx:8
  // cases show that the representation decides and not the data.
  Body brep = cage;
  brep.id = "bd:8";
  brep.number = 8;
  brep.representation = "brep";
  d.bodies().put(brep);

  d.drawings().edit(1, [](Drawing& drawing) {
    Sheet& sheet = drawing.sheets[0];
    View& view = sheet.views[0];
    // The items are numbered 1 to 8 across all kinds, so an id with the right number under the
    // wrong prefix has nothing to match.
    view.dimensions.push_back(make_item<DrawingDimension>(EntityKind::dimension, 1));
    view.annotations.push_back(make_item<Annotation>(EntityKind::annotation, 2));
    view.gdt.push_back(make_item<GdtSymbol>(EntityKind::gdt, 3));
    view.holeTables.push_back(make_item<HoleTable>(EntityKind::hole_table, 4));
    view.bendTables.push_back(make_item<BendTable>(EntityKind::bend_table, 5));
    sheet.boms.push_back(make_item<BomTable>(EntityKind::bom_table, 6));
    sheet.revisionTables.push_back(make_item<RevisionTable>(EntityKind::revision_table, 7));
    sheet.titleBlock = make_item<TitleBlock>(EntityKind::title_block, 8);
  });

  d.sketches().edit(2, [](sketch::Sketch& sketch) {
    // Curve 3 and constraint 6 have different numbers on purpose of the cases below: cn:2.3 must
    // fail although the sketch has a curve 3.
    sketch.curves = {{3, sketch::CurveKind::line, false, false, {}}};
    sketch.constraints = {{6}};
  });
  d.explode_states().put(make_record<ExplodeState>(EntityKind::explode_state, 1, "Exploded"));
  d.section_states().put(make_record<SectionState>(EntityKind::section_state, 1, "Section"));
  d.named_views().put(make_record<NamedView>(EntityKind::named_view, 1, "Top"));
  d.folders().put(make_record<Folder>(EntityKind::folder, 1, "Folder"));
  d.timeline_groups().put(make_record<TimelineGroup>(EntityKind::timeline_group, 1, "Group"));
  return d;
}

TEST(EntityPresence, HasEntityByKind) {
  const Document d = model_with_cage_and_drawing_items();
  struct Case {
    const char* id;
    bool held;
  };
  // Profiles, like edges and vertices, are checked by owner only: pr:2.77 is present because
  // sketch 2 exists, and pr:3.0 is absent because sketch 3 doesn't.
  const Case cases[] = {
      // Not an id, or spelled differently from the stored text.
      {"", false}, {"bd:", false}, {"bd:01", false}, {"BD:1", false}, {" bd:1", false},
      // The document names no entity inside itself, not even its own id.
      {"doc:1", false},
      // Top-level records.
      {"bd:1", true}, {"bd:2", false}, {"sk:2", true}, {"sk:3", false}, {"pl:3", true}, {"pl:2", false},
      {"ax:1", true}, {"pt:3", true}, {"cs:1", true}, {"rm:3", true}, {"cv:1", true}, {"cv:2", false},
      {"cp:3", true}, {"oc:5", true}, {"oc:4", false}, {"jt:3", true}, {"rg:2", true}, {"rg:1", false},
      {"ex:1", true}, {"sx:1", true}, {"nv:1", true}, {"fd:1", true}, {"tg:1", true}, {"dw:1", true},
      {"dw:2", false},
      // Features: every number issued, whether or not it is still in the timeline.
      {"ft:0", false}, {"ft:1", true}, {"ft:3", true}, {"ft:4", true}, {"ft:5", false},
      {"dp:0", false}, {"dp:1", true}, {"dp:2", true}, {"dp:3", true}, {"dp:4", false},
      // Faces by face count (bd:3) or by stable numbering (bd:5); edges and vertices by owner only.
      {"fc:3.2", true}, {"fc:3.3", false}, {"fc:5.4", true}, {"fc:5.1", false}, {"fc:3.999999", false},
      {"eg:3.999999", true}, {"vx:5.12", true}, {"eg:2.0", false}, {"vx:9.0", false},
      // Sketch sub-entities.
      {"cu:2.3", true}, {"cu:2.4", false}, {"cu:3.3", false}, {"cn:2.6", true}, {"cn:2.3", false},
      {"pr:2.77", true}, {"pr:3.0", false},
      // Drawing items, at any depth.
      {"sh:1", true}, {"sh:2", false}, {"vw:1", true}, {"vw:2", false}, {"dm:1", true}, {"dm:2", false},
      {"nt:2", true}, {"gt:3", true}, {"ht:4", true}, {"bn:5", true}, {"bt:6", true}, {"rt:7", true},
      {"tb:8", true}, {"tb:9", false},
      // Cage elements only on a subdivision body.
      {"cf:7.0", true}, {"cf:7.1", false}, {"cf:7.2", true}, {"cf:7.3", false},
      {"ce:7.0", true}, {"ce:7.1", false}, {"ce:7.2", true}, {"ce:7.3", false}, {"ce:7.4", false},
      {"cx:7.0", true}, {"cx:7.3", false}, {"cx:7.4", true}, {"cx:7.5", false},
      {"cf:8.0", false}, {"ce:8.0", false}, {"cx:8.0", false}, {"cf:9.0", false},
  };
  for (const Case& c : cases) EXPECT_EQ(d.has_entity(c.id), c.held) << c.id;

  Document removed = make_model();
  // Empties the timeline. ft:4 must still be present, because presence asks which numbers were
  // issued and not which features remain.
  removed.features().assign({});
  EXPECT_TRUE(removed.has_entity("ft:4"));
  EXPECT_FALSE(removed.has_entity(removed.id()));
}

TEST(EntityPresence, DisplayNamesInSearchOrder) {
  const Document d = model_with_cage_and_drawing_items();
  struct Case {
    const char* id;
    // Empty when the id has no display name of its own, even if the document holds the entity, as
    // with oc:1.
    std::optional<std::string> name;
  };
  const Case cases[] = {
      {"bd:1", "Box1"},      {"bd:01", std::nullopt}, {"sk:2", "Sketch2"}, {"pl:1", "Plane1"},
      {"ax:3", "Axis3"},     {"pt:1", "Point1"},      {"cs:3", "Frame3"},  {"rm:1", "Scan1"},
      {"cv:3", "Canvas3"},   {"cp:1", "Wheel1"},      {"jt:3", "Slider3"}, {"rg:2", "Group2"},
      {"ex:1", "Exploded1"}, {"sx:1", "Section1"},    {"nv:1", "Top1"},    {"fd:1", "Folder1"},
      {"tg:1", "Group1"},    {"dw:1", "Drawing1"},    {"sh:1", "Sheet1"},  {"vw:1", "Front1"},
      // Records that show another record's name, or have none of their own.
      {"oc:1", std::nullopt}, {"ft:1", std::nullopt}, {"dp:1", std::nullopt}, {"fc:3.0", std::nullopt},
      {"dm:1", std::nullopt}, {"tb:8", std::nullopt}, {"doc:1", std::nullopt}, {"width", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(d.entity_name(c.id), c.name) << c.id;
}

TEST(EntityPresence, RenamingFindsRecordsAsDisplayNamesDo) {
  Document d = model_with_cage_and_drawing_items();
  // Covers records in tables of their own as well as a sheet and a view, which lie inside a
  // drawing.
  for (const char* id : {"bd:3", "sk:4", "cs:1", "nv:1", "tg:1", "sh:1", "vw:1"}) {
    d.set_entity_name(id, std::string("Renamed ") + id);
    EXPECT_EQ(d.entity_name(id), std::string("Renamed ") + id);
  }
  const ModelSnapshot before = snapshot(d);
  // oc:1 exists but has no name of its own, and bd:03 is a misspelling of a body that exists. Both
  // renames must be ignored without a trace.
  d.set_entity_name("oc:1", "Nothing");
  d.set_entity_name("bd:03", "Nothing");
  EXPECT_EQ(differences(snapshot(d), before), "");

  // An absent component number asks for the document's own metadata. An unknown one, such as 2
  // below, gives null and doesn't fall back to the document.
  EXPECT_EQ(d.find_metadata(std::nullopt), &d.metadata());
  EXPECT_EQ(d.find_metadata(ComponentNumber{3}), &d.components()[1].metadata);
  EXPECT_EQ(d.find_metadata(ComponentNumber{2}), nullptr);
}

TEST(Lookups, FindRecordsByExactIdText) {
  Document d = make_model();
  // The comparison is by address, so the lookup must return the record in the table and not a
  // copy.
  EXPECT_EQ(d.find(doc::parse_number<doc::BodyNumber>("bd:3")), &d.bodies()[1]);
  EXPECT_EQ(d.find(doc::parse_number<doc::BodyNumber>("bd:01")), nullptr);
  EXPECT_EQ(d.find(doc::parse_number<doc::SketchNumber>("sk:4")), &d.sketches()[1]);
  EXPECT_EQ(d.find(doc::parse_number<doc::SketchNumber>("sk:04")), nullptr);
  EXPECT_EQ(d.find(doc::parse_number<doc::PlaneNumber>("pl:3")), &d.planes()[1]);
  EXPECT_EQ(d.find(doc::parse_number<doc::AxisNumber>("ax:1")), &d.axes()[0]);
  EXPECT_EQ(d.find(doc::parse_number<doc::PointNumber>("pt:3")), &d.points()[1]);
  EXPECT_EQ(d.find(doc::parse_number<doc::CoordinateSystemNumber>("cs:3")), &d.coordinate_systems()[1]);
  EXPECT_EQ(d.find(doc::parse_number<doc::CanvasNumber>("cv:1")), &d.canvases()[0]);
  EXPECT_EQ(d.find(doc::parse_number<doc::ReferenceMeshNumber>("rm:3")), &d.reference_meshes()[1]);
  // Parsing an axis id as a plane number gives 0, and no record has that number.
  EXPECT_EQ(d.find(doc::parse_number<doc::PlaneNumber>("ax:1")), nullptr);
  EXPECT_EQ(d.find_parameter("width"), &d.parameters()[0]);
  EXPECT_EQ(d.find_parameter("Width"), nullptr);

  std::optional<sketch::Sketch> copy = d.copy_sketch(doc::parse_number<doc::SketchNumber>("sk:2"));
  ASSERT_TRUE(copy);
  // Unlike find, copy_sketch hands out a separate sketch, so the change must not reach the one in
  // the document.
  copy->name = "Changed";
  EXPECT_EQ(d.sketches()[0].name, "Sketch2");
  EXPECT_FALSE(d.copy_sketch(doc::parse_number<doc::SketchNumber>("sk:3")));
}

TEST(Lookups, ParsesOnlyTheIdsOwnSpelling) {
  // Every refusal gives 0, whether the cause is the spelling, the prefix or the range. pl:0 gives
  // it too, so 0 can't name a record. The largest number accepted is 2^53 - 1.
  const std::pair<const char*, std::uint64_t> cases[] = {
      {"pl:3", 3},        {"pl:03", 0}, {"pl:3 ", 0}, {"pl:", 0},     {"pl:0", 0}, {"ax:3", 0},
      {"fc:3.1", 0},      {"", 0},      {"PL:3", 0},  {"pl:-3", 0},   {"pl:9007199254740991", 9007199254740991u},
      {"pl:9007199254740992", 0},
  };
  for (const auto& [text, number] : cases) EXPECT_EQ(parse_number<PlaneNumber>(text).value, number) << text;
  EXPECT_EQ(parse_number<BodyNumber>("bd:12").value, 12u);
  EXPECT_EQ(parse_number<FeatureNumber>("ft:7").value, 7u);
}

TEST(Lookups, TypedNumbersFindWhatTheirIdsName) {
  Document d = make_model();
  EXPECT_EQ(d.find(BodyNumber{3}), d.find(doc::parse_number<doc::BodyNumber>("bd:3")));
  EXPECT_EQ(d.find(BodyNumber{2}), nullptr);
  EXPECT_EQ(d.find(SketchNumber{4}), d.find(doc::parse_number<doc::SketchNumber>("sk:4")));
  EXPECT_EQ(d.find(PlaneNumber{3}), d.find(doc::parse_number<doc::PlaneNumber>("pl:3")));
  EXPECT_EQ(d.find(AxisNumber{1}), d.find(doc::parse_number<doc::AxisNumber>("ax:1")));
  EXPECT_EQ(d.find(PointNumber{3}), d.find(doc::parse_number<doc::PointNumber>("pt:3")));
  EXPECT_EQ(d.find(CoordinateSystemNumber{3}), d.find(doc::parse_number<doc::CoordinateSystemNumber>("cs:3")));
  EXPECT_EQ(d.find(ReferenceMeshNumber{1}), d.find(doc::parse_number<doc::ReferenceMeshNumber>("rm:1")));
  EXPECT_EQ(d.find(CanvasNumber{3}), d.find(doc::parse_number<doc::CanvasNumber>("cv:3")));
  EXPECT_EQ(d.find(FeatureNumber{4}), d.find_feature(4));
  // Here feature 3 is missing although has_entity accepts ft:3: find looks in the timeline,
  // has_entity at the numbers issued.
  EXPECT_EQ(d.find(FeatureNumber{3}), nullptr);
  EXPECT_EQ(d.find(ComponentNumber{3}), d.find(doc::parse_number<doc::ComponentNumber>("cp:3")));
  EXPECT_EQ(d.find(PlacementNumber{5}), d.find(doc::parse_number<doc::PlacementNumber>("oc:5")));
  EXPECT_EQ(d.find(PlacementNumber{2}), nullptr);
  EXPECT_EQ(d.find(JointNumber{3}), &d.joints()[1]);
  EXPECT_EQ(d.find(RigidGroupNumber{2}), d.find(doc::parse_number<doc::RigidGroupNumber>("rg:2")));
  EXPECT_EQ(d.find(DrawingNumber{1}), &d.drawings().front());
  // 0 is what a failed parse leaves behind, so it must find nothing even when the table has
  // records.
  EXPECT_EQ(d.find(DrawingNumber{0}), nullptr);
}

TEST(Lookups, ElementIdsResolveOnceToTypedReferences) {
  Document d = make_model();  // bd:5 has the stable faces 0, 4 and 7
  const struct {
    std::string_view id;
    // The third value of a reference is the element's number on the body. It is 0 when the id
    // names the whole body.
    std::optional<ElementReference> expected;
  } cases[] = {
      {"bd:3", ElementReference{EntityKind::body, BodyNumber{3}, 0}},
      {"fc:5.4", ElementReference{EntityKind::face, BodyNumber{5}, 4}},
      {"eg:1.9", ElementReference{EntityKind::edge, BodyNumber{1}, 9}},
      {"vx:3.2", ElementReference{EntityKind::vertex, BodyNumber{3}, 2}},
      {"fc:5.3", std::nullopt},  // no such stable face
      {"fc:9.0", std::nullopt},  // no such body
      {"bd:2", std::nullopt},
      {"fc:05.4", std::nullopt},  // not the id as written
      {"bd:03", std::nullopt},
      {"sk:2", std::nullopt},  // not a body or an element of one
      {"cu:2.1", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    // Adds the id to the failure message, since the compared references alone wouldn't show which
    // case failed.
    SCOPED_TRACE(std::string(c.id));
    EXPECT_EQ(d.resolve_element(c.id), c.expected);
  }
}

TEST(Lookups, PathsReachBodiesOnlyThroughThePlacementsThatCarryThem) {
  Document d = make_model();
  d.occurrences().edit(5, [](Occurrence& o) { o.parent = PlacementNumber{3}; });
  // Body 3 is now carried by placement 5, which lies inside placement 3, so both lead to it.
  d.bodies().edit(3, [](Body& b) { b.occurrence = 5; });
  const OccurrencePath through_parent{PlacementNumber{3}, {EntityKind::face, BodyNumber{3}, 0}};
  // The path keeps the placement that was asked for, 3, and not 5, which carries the body
  // directly.
  EXPECT_EQ(d.resolve_path(PlacementNumber{3}, "fc:3.0"), through_parent);
  EXPECT_TRUE(d.resolve_path(PlacementNumber{5}, "fc:3.0"));
  EXPECT_FALSE(d.resolve_path(PlacementNumber{1}, "fc:3.0"));
  // An empty placement reaches only a body that no placement carries: it fails for the face of
  // body 3 and works for bd:1 below.
  EXPECT_FALSE(d.resolve_path(PlacementNumber{}, "fc:3.0"));
  // The placement fits here, but body 3 has only the faces 0 to 2, so the element check refuses
  // the path.
  EXPECT_FALSE(d.resolve_path(PlacementNumber{3}, "fc:3.9"));
  EXPECT_EQ(d.resolve_path(PlacementNumber{}, "bd:1"),
            (OccurrencePath{PlacementNumber{}, {EntityKind::body, BodyNumber{1}, 0}}));
  // The reverse case: body 1 has no placement, so naming one makes the path fail.
  EXPECT_FALSE(d.resolve_path(PlacementNumber{1}, "bd:1"));

  d.occurrences().edit(3, [](Occurrence& o) { o.parent = PlacementNumber{5}; });  // a loop the walk must leave
  // The parents now run 5, 3, 5 and so on. Placement 1 isn't among them, so the walk finds no
  // match to stop at and has to notice the loop itself.
  EXPECT_FALSE(d.resolve_path(PlacementNumber{1}, "fc:3.0"));
}

TEST(Lookups, TheEarlierOfTwoFeaturesWithOneNumberWins) {
  Document d = make_model();
  // Has the number of a feature already in the timeline and is appended after it. Only this later
  // one has an intent at first.
  Feature twin = make_feature(2, "feature.revolve");
  twin.intent = make_note("the later one");
  d.features().push_back(twin);
  ASSERT_NE(d.find_feature(2), nullptr);
  EXPECT_EQ(d.find_feature(2)->command, "feature.extrude");
  // The earlier feature has no intent, and the answer is null. The search must not go on to the
  // later twin to find one.
  EXPECT_EQ(d.find_feature_intent(2), nullptr);
  // edit_at takes a position and not a number: index 1 is the earlier feature with number 2.
  d.features().edit_at(1, [](Feature& feature) { feature.intent = make_note("the earlier one"); });
  ASSERT_NE(d.find_feature_intent(2), nullptr);
  EXPECT_EQ(d.find_feature_intent(2)->note, "the earlier one");
  EXPECT_EQ(d.find_feature(3), nullptr);
  EXPECT_EQ(d.find_feature_intent(3), nullptr);
}

TEST(Lookups, BodyPropertiesAnswerNothingForMissingBodiesOrValues) {
  Document d = make_model();
  EXPECT_EQ(d.body_opacity("bd:1"), 1.0);
  // An empty optional means that there is no such body, while 1.0 above is the opacity of one that
  // exists.
  EXPECT_EQ(d.body_opacity("bd:2"), std::nullopt);
  EXPECT_EQ(d.body_material("bd:1"), nullptr);
  ASSERT_NE(d.body_material("bd:3"), nullptr);
  EXPECT_EQ(d.body_material("bd:3")->name, "Steel");
  EXPECT_EQ(d.body_appearance("bd:1"), nullptr);
  d.bodies().edit(1, [](Body& body) { body.appearance = Colour{0.1, 0.2, 0.3}; });
  // Points at the colour stored inside the body's optional, so the answer is a view into the
  // document and not a copy.
  EXPECT_EQ(d.body_appearance("bd:1"), &*d.bodies()[0].appearance);
  // Null covers two cases: body 5 exists without a rule, and body 9 doesn't exist.
  EXPECT_EQ(d.body_sheet_metal_rule("bd:5"), nullptr);
  EXPECT_EQ(d.body_sheet_metal_rule("bd:9"), nullptr);
}

TEST(Appearance, TargetsResolveAndTakeColours) {
  Document d = make_model();
  // Targets by number: body, face, is_face, placement.
  const std::pair<const char*, AppearanceTarget> cases[] = {
      {"bd:1", {1, 0, false, 0}},  {"oc:3", {0, 0, false, 3}},  {"fc:3.2", {3, 2, true, 0}},
      {"fc:3.3", {}},              {"fc:5.7", {5, 7, true, 0}}, {"fc:5.2", {}},
      {"fc:9.0", {}},              {"bd:2", {}},                {"sk:2", {}},
      {"bd:01", {}},
  };
  for (const auto& [id, expected] : cases) {
    const AppearanceTarget target = d.resolve_appearance_target(id);
    EXPECT_EQ(target, expected) << id;
    // A target is empty exactly when it names neither a body nor a placement. A face target always
    // has its body set, so face number 0 can't make it look empty.
    EXPECT_EQ(target.empty(), expected.body == 0 && expected.occurrence == 0) << id;
  }

  const Colour red{1, 0, 0};
  // Resolves the id anew on each call, and an absent colour takes the stored one away.
  const auto paint = [&d](const char* id, std::optional<Colour> colour) {
    d.apply_appearance(d.resolve_appearance_target(id), colour);
  };
  paint("fc:5.7", red);
  // Painting a face writes one entry under its stable number 7 and leaves the colour of the whole
  // body unset.
  EXPECT_EQ(d.bodies()[2].face_appearances, (std::map<std::uint64_t, Colour>{{7, red}}));
  EXPECT_FALSE(d.bodies()[2].appearance);
  paint("fc:5.7", std::nullopt);
  paint("fc:5.0", std::nullopt);  // no entry: nothing to erase
  EXPECT_TRUE(d.bodies()[2].face_appearances.empty());
  paint("bd:5", red);
  EXPECT_EQ(d.bodies()[2].appearance, red);
  paint("oc:1", red);
  EXPECT_EQ(d.occurrences()[0].appearance, red);
  const ModelSnapshot before = snapshot(d);
  // Sketch 2 exists but is no colour target, so the resolved target is empty and applying it must
  // change nothing.
  paint("sk:2", red);
  EXPECT_EQ(differences(snapshot(d), before), "");
}

}  // namespace
}  // namespace kelvo::doc
