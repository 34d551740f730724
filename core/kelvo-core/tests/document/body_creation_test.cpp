// How a body is born: its number, name, representation and what it inherits.
#include <gtest/gtest.h>

#include "kernel/solid.hpp"
#include "document/recipe_json.hpp"
#include "model_fixture.hpp"

namespace kelvo::doc {
namespace {

using namespace kelvo::doc::testing;

// Follows a body from a draft or a result shape into the document and checks what is written to
// the body table and the undo history. The document gives out the number, the default name and the
// representation, and fills what the draft leaves open from a source body if one is named.
// create_body records its own undo step, while add_body_from_shape appends to a list of records
// that the caller owns. A mesh carries a self-intersection answer that belongs to those triangles,
// so replacing the mesh, undo and redo each change which answer is read.
BodyDraft draft(std::string shape_text, std::string name = "") {
  BodyDraft made;
  made.shape_text = std::move(shape_text);
  made.name = std::move(name);
  made.face_names = {"one", "two", "three"};
  made.command = "body.test";
  made.client_id = "cl:1";
  made.args = recorded(json{{"size", 4}});
  return made;
}

TEST(BodyNames, DefaultNamesRaiseOnlyAnAsciiFirstLetter) {
  EXPECT_EQ(default_body_name("box", 3), "Box3");
  EXPECT_EQ(default_body_name("cylinder", 3), "Cylinder3");
  // Without a shape text the name falls back to "Body".
  EXPECT_EQ(default_body_name("", 12), "Body12");
  EXPECT_EQ(default_body_name("Loft", 1), "Loft1");
  EXPECT_EQ(default_body_name("2d", 4), "2d4");
  // These two bytes are one accented letter in UTF-8. Neither is an ASCII letter, so they pass
  // through unchanged; altering one byte alone would spoil the character.
  EXPECT_EQ(default_body_name("\xC3\xA9tui", 5), "\xC3\xA9tui5");
}

TEST(CreateBody, NamesNumbersAndOneCreateStep) {
  Document d("Part", "mm");
  // Marks body number 2 as used, so the next body is bd:3.
  d.raise_number_marks(FeatureNumber{0}, BodyNumber{2});
  const Body& box = d.create_body(draft("box"));
  EXPECT_EQ(box.id, "bd:3");
  EXPECT_EQ(box.name, "Box3");
  EXPECT_EQ(box.representation, "brep");
  EXPECT_EQ(box.face_names, (std::vector<std::string>{"one", "two", "three"}));
  // The numbers index the face table: three names give three entries, numbered from 0.
  EXPECT_EQ(box.face_numbers, (std::vector<std::uint64_t>{0, 1, 2}));
  EXPECT_EQ(box.face_table.entries.size(), 3u);
  EXPECT_EQ(box.changed_at_revision, 1u);
  EXPECT_EQ(d.undo_steps().back().label, "Create Box3");
  // The draft had no feature number, so the step holds no feature. The next draft sets one, and
  // its step then carries feature 9 with the draft's command and arguments.
  EXPECT_TRUE(d.undo_steps().back().features.empty());

  d.raise_number_marks(FeatureNumber{0}, BodyNumber{11});
  BodyDraft unnamed = draft("");
  unnamed.feature_number = 9;
  EXPECT_EQ(d.create_body(std::move(unnamed)).name, "Body12");
  const UndoStep& step = d.undo_steps().back();
  EXPECT_EQ(step.label, "Create Body12");
  ASSERT_EQ(step.features.size(), 1u);
  EXPECT_EQ(step.features[0]->number, 9u);
  EXPECT_EQ(step.features[0]->label, "Create Body12");
  EXPECT_EQ(step.features[0]->command, "body.test");
  EXPECT_EQ(recorded_json(step.features[0]->arguments), (json{{"size", 4}}));
  EXPECT_EQ(d.find(doc::BodyNumber{12})->feature_number, 9u);
  EXPECT_EQ(d.create_body(draft("box", "Lid")).name, "Lid");

  // The two undos take back Lid, which was bd:13, and Body12 together with feature 9. Only bd:3 is
  // left, but the count stays at 13.
  ASSERT_TRUE(d.undo_step());
  ASSERT_TRUE(d.undo_step());
  EXPECT_EQ(d.bodies().size(), 1u);
  EXPECT_TRUE(d.features().empty());
  EXPECT_EQ(d.create_body(draft("box")).id, "bd:14");  // numbers are never handed out again
}

TEST(CreateBody, InheritsFromTheSourceBody) {
  Document d = make_model();
  d.bodies().edit(5, [](Body& source) {
    source.appearance = Colour{0, 0, 1};
    source.material = Material{"Steel", 7.85, std::nullopt};
    source.sheet_metal_rule = SheetMetalRule{1.5, 1, 0.4, {"tear", std::nullopt, std::nullopt}};
    source.occurrence = 4;
  });
  // A copy of the source, so the comparisons below do not depend on a row in the table that
  // create_body adds to.
  const Body expected_source = *d.find(doc::BodyNumber{5});

  BodyDraft inherits = draft("copy");
  inherits.source_body = 5;
  const Body& copy = d.create_body(std::move(inherits));
  EXPECT_EQ(copy.appearance, expected_source.appearance);
  EXPECT_EQ(copy.material, expected_source.material);
  EXPECT_EQ(copy.sheet_metal_rule, expected_source.sheet_metal_rule);
  EXPECT_EQ(copy.occurrence, 4u);

  BodyDraft own = draft("flange");
  own.source_body = 5;
  // A value set on the draft wins over the source one field at a time: the placement and the sheet
  // metal rule are the draft's own, while appearance and material are still inherited.
  own.occurrence = 6;
  own.sheet_metal_rule = SheetMetalRule{3, 2, 0.5, {"rectangular", 1.0, 2.0}};
  const Body& flange = d.create_body(std::move(own));
  EXPECT_EQ(flange.sheet_metal_rule->thickness, 3);
  EXPECT_EQ(flange.appearance, expected_source.appearance);
  EXPECT_EQ(flange.material, expected_source.material);
  EXPECT_EQ(flange.occurrence, 6u);

  const Body& loose = d.create_body(draft("box"));
  EXPECT_FALSE(loose.appearance || loose.material || loose.sheet_metal_rule);
  EXPECT_EQ(loose.occurrence, 0u);
  // Body 0 and an unknown body both have no material, and asking for them is not an error.
  EXPECT_EQ(material_of_body(d.bodies(), 0), std::nullopt);
  EXPECT_EQ(material_of_body(d.bodies(), 99), std::nullopt);
  EXPECT_EQ(material_of_body(d.bodies(), 3)->name, "Steel");
}

TEST(CreateBody, TheFirstPresentPayloadDecidesAndOnlyExactBodiesKeepFaceNames) {
  Document d("Part", "mm");
  BodyDraft both = draft("cage");
  both.mesh = mesh::Triangles{{0, 0, 0}, {}};
  // Mesh and cage are both set. The cage decides, and the mesh is dropped instead of being stored
  // beside it.
  both.cage = Cage{{0, 0, 0}, {}, {}, {}, std::nullopt};
  const Body& cage = d.create_body(std::move(both));
  EXPECT_EQ(cage.representation, "subdiv");
  EXPECT_TRUE(cage.face_names.empty());
  EXPECT_TRUE(cage.face_table.entries.empty());
  EXPECT_TRUE(cage.mesh.positions.empty());
  // Points are stored as a flat list of coordinates, so the one point counts as 3.
  EXPECT_EQ(cage.cage_part()->points.size(), 3u);

  BodyDraft field = draft("field");
  field.cage = Cage{};
  // A field wins over a cage. With the case above, the order is field, cage, mesh.
  field.field_nodes = std::vector<FieldNodeRecord>{{"sphere", {0, 0, 0, 5}, {}}};
  const Body& implicit = d.create_body(std::move(field));
  EXPECT_EQ(implicit.representation, "field");
  ASSERT_NE(implicit.field_nodes(), nullptr);
  EXPECT_EQ(implicit.field_nodes()->size(), 1u);

  BodyDraft scan = draft("scan");
  scan.mesh = mesh::Triangles{{0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}};
  const Body& mesh = d.create_body(std::move(scan));
  EXPECT_EQ(mesh.field_nodes(), nullptr);
  // The two accessors differ for a body without an exact shape: find_brep_solid returns null,
  // while brep_solid returns a reference to an empty solid that can be used without a null check.
  EXPECT_EQ(mesh.find_brep_solid(), nullptr);
  EXPECT_TRUE(mesh.brep_solid().empty());
  EXPECT_EQ(&mesh.brep_solid(), &d.bodies()[0].brep_solid());  // one shared empty shape
}

TEST(RepresentationSetters, EachEmptiesTheOtherPayloads) {
  Body body = make_body(1, "Body1");
  // An empty solid is enough here: the pointer is not null, so the test can see set_mesh clear it.
  body.shape = std::make_shared<const kernel::Solid>();
  body.set_mesh(mesh::Triangles{{0, 0, 0}, {}});
  EXPECT_EQ(body.shape, nullptr);
  // Each setter is checked against the payload the call before it left behind: mesh clears the
  // shape, field the mesh, subdiv the field, and brep the cage.
  body.set_field({FieldNodeRecord{"box", {1, 2, 3}, {}}});
  EXPECT_TRUE(body.mesh.positions.empty());
  body.set_subdiv(Cage{{1, 1, 1}, {}, {}, {}, std::nullopt});
  EXPECT_TRUE(body.field.empty());
  body.set_brep(std::make_shared<const kernel::Solid>());
  EXPECT_EQ(body.representation, "brep");
  EXPECT_EQ(body.cage, Cage{});
  EXPECT_EQ(body.face_names, make_body(1, "Body1").face_names);  // names stay through it all
  EXPECT_NE(body.find_brep_solid(), nullptr);
}

TEST(MeshSelfIntersection, ComesWithItsMeshAndAFindingIsKeptWithoutAStep) {
  using enum mesh::SelfIntersection;
  Document d("Part", "mm");
  BodyDraft scan = draft("scan");
  scan.mesh = mesh::Triangles{{0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}};
  scan.mesh_self_intersection = passes_through;
  const BodyNumber number{d.create_body(std::move(scan)).number};
  // Looks the body up by number on every call, because replacing, undoing and redoing change which
  // record stands under that number.
  const auto answer = [&] { return d.bodies().find(number)->mesh_self_intersection; };
  EXPECT_EQ(answer(), passes_through);

  // New triangles bring their own answer: unknown unless the step says.
  BodyReplacement changed;
  changed.body_number = number.value;
  // The replacement brings triangles but no answer, so the old passes_through must not be carried
  // over to them.
  changed.mesh = mesh::Triangles{{0, 0, 0, 2, 0, 0, 0, 2, 0}, {0, 1, 2}};
  ASSERT_TRUE(d.replace_bodies({changed}, EditStep{}));
  EXPECT_EQ(answer(), unknown);

  // Kept where nothing was known, without a step or a revision; a known answer stays.
  const std::uint64_t revision = d.revision();
  const std::size_t steps = d.undo_steps().size();
  d.keep_mesh_self_intersection(number, clean);
  d.keep_mesh_self_intersection(number, passes_through);
  EXPECT_EQ(answer(), clean);
  EXPECT_EQ(d.revision(), revision);
  EXPECT_EQ(d.undo_steps().size(), steps);

  // Undo and redo bring back records as they were recorded, each answer true of its own mesh.
  ASSERT_TRUE(d.undo_step());
  EXPECT_EQ(answer(), passes_through);
  ASSERT_TRUE(d.redo_step());
  // The answer is unknown and not clean, because the finding was kept on the live body after the
  // step had recorded it.
  EXPECT_EQ(answer(), unknown);

  // Only a mesh holds an answer.
  Body body = *d.bodies().find(number);
  // Even a null shape ends the mesh, and the answer goes with it.
  body.set_brep(nullptr);
  EXPECT_EQ(body.mesh_self_intersection, unknown);
  d.create_body(draft("box"));
  // This number is the exact body created just above, so the finding is ignored.
  d.keep_mesh_self_intersection(BodyNumber{number.value + 1}, clean);
  EXPECT_EQ(d.bodies().back().mesh_self_intersection, unknown);
}

TEST(AddBodyFromShape, AddsAnExactOrAMeshBodyInsideTheCallersStep) {
  Document d = make_model();
  d.bodies().edit(1, [](Body& body) { body.occurrence = 3; });
  const std::uint64_t revision = d.revision();
  ResultBody result;
  result.shape_text = "wheel";
  result.face_names = {"rim"};
  result.source_body = 1;
  result.occurrence = 3;
  result.feature_number = 7;
  // The list starts with a record of the caller's, which shows that the call appends to it and
  // does not start it afresh.
  std::vector<UndoRecord> records{undo::FeatureOnly{}};
  // The result asks for placement 3, which is also where its source body sits, but the placement
  // passed as an argument wins and the body lands in oc:5.
  EXPECT_EQ(d.add_body_from_shape(std::move(result), PlacementNumber{5}, 42, records), "bd:6");

  const Body& added = d.bodies().back();
  EXPECT_EQ(added.name, "Wheel6");
  EXPECT_EQ(added.representation, "brep");
  EXPECT_EQ(added.face_names, std::vector<std::string>{"rim"});
  EXPECT_EQ(added.occurrence, 5u);
  // The body is stamped with the revision passed in, 42, while the document's own revision and
  // history stay as they were. Raising the revision and pushing the step are left to the caller.
  EXPECT_EQ(added.changed_at_revision, 42u);
  EXPECT_EQ(added.feature_number, 7u);
  // Finding the prefix at position 0 means the name starts with it: face names are built from the
  // feature number of the result.
  EXPECT_EQ(added.face_table.entries[0].name.rfind("ft:7/", 0), 0u);
  EXPECT_EQ(d.revision(), revision);
  EXPECT_TRUE(d.undo_steps().empty());
  ASSERT_EQ(records.size(), 2u);
  ASSERT_EQ(records[1].kind(), undo_kind<undo::AddBody>);
  EXPECT_EQ(records[1].as<undo::AddBody>()->body.get(), &added) << "the record shares the body it added";

  // A placed copy of a mesh part stays a mesh.
  ResultBody triangles;
  triangles.shape_text = "tread";
  triangles.face_names = {"rim"};
  triangles.mesh = mesh::Triangles{{0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}};
  triangles.mesh_self_intersection = mesh::SelfIntersection::clean;
  d.add_body_from_shape(std::move(triangles), PlacementNumber{5}, 42, records);
  const Body& meshed = d.bodies().back();
  EXPECT_EQ(meshed.representation, "mesh");
  // The face name "rim" was supplied here too, but a mesh body does not keep it.
  EXPECT_TRUE(meshed.face_names.empty());
  EXPECT_EQ(meshed.mesh.triangles, (std::vector<std::uint32_t>{0, 1, 2}));
  EXPECT_EQ(meshed.mesh_self_intersection, mesh::SelfIntersection::clean);
}

}  // namespace
}  // namespace kelvo::doc
