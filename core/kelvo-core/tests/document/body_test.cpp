/*
 * Checks a body as a plain value, without building a document. The tests cover the state of a new
 * body, which parts a copy shares with its original, and how the representation text decides which
 * geometry accessor answers. Shapes are only handles here: equality and sharing depend on the
 * pointer, so no real geometry is needed.
 */
#include <gtest/gtest.h>

#include <memory>

#include "document/body.hpp"

namespace kelvo::doc {
namespace {

// The document never looks inside a shape, so any shared handle stands in for the kernel's.
ShapeHandle stand_in_shape() {
  // The handle shares ownership of the int but points to it under another type. It may be compared
  // and counted, never dereferenced. Each call allocates a new owner, so two handles alive
  // together differ.
  auto owner = std::make_shared<int>(0);
  return ShapeHandle(owner, reinterpret_cast<const kernel::Solid*>(owner.get()));
}

TEST(Body, Defaults) {
  const Body body;
  EXPECT_EQ(body.representation, "brep");
  EXPECT_EQ(body.opacity, 1.0);
  EXPECT_EQ(body.segments, 64u);
  EXPECT_TRUE(body.visible);
  EXPECT_FALSE(body.shape);
  EXPECT_EQ(body.face_table.kind, naming::ElementKind::face);
  EXPECT_EQ(body.edge_table.kind, naming::ElementKind::edge);
  EXPECT_EQ(body.vertex_table.kind, naming::ElementKind::vertex);
  const ResultBody result;
  EXPECT_EQ(result.segments, 64u);
  EXPECT_FALSE(result.shape || result.mesh);
}

TEST(Body, ACopySharesTheShapeAndNothingElse) {
  Body first;
  first.name = "Box1";
  first.shape = stand_in_shape();
  first.face_names = {"Left", "Right"};
  first.face_numbers = {0, 1};
  ElementRecord& record = first.face_table.entries.emplace_back();
  record.name = "n0";
  record.live = true;
  first.appearance = Colour{1.0, 0.0, 0.0};
  first.face_appearances[1] = Colour{0.0, 1.0, 0.0};

  Body copy = first;
  EXPECT_EQ(copy, first);
  EXPECT_EQ(copy.shape.get(), first.shape.get());
  // Exactly two owners, the original and the copy, show that copying duplicated the handle and not
  // the shape.
  EXPECT_EQ(first.shape.use_count(), 2);

  // Every change below goes to the copy, reaching into lists, a table, an optional and a map; the
  // original must keep its old values in each.
  copy.name = "Box2";
  copy.face_names.edit(0) = "Front";
  copy.face_table.entries.edit(0).live = false;
  copy.appearance->r = 0.5;
  copy.face_appearances[1].g = 0.25;
  EXPECT_EQ(first.name, "Box1");
  EXPECT_EQ(first.face_names[0], "Left");
  EXPECT_TRUE(first.face_table.entries[0].live);
  EXPECT_EQ(first.appearance->r, 1.0);
  EXPECT_EQ(first.face_appearances.at(1).g, 1.0);
  EXPECT_EQ(copy.shape.get(), first.shape.get());

  // Another handle makes another body, even with every other member equal.
  Body other = first;
  other.shape = stand_in_shape();
  EXPECT_NE(other, first);
}

TEST(Body, RepresentationAccessorsAnswerOnlyTheirExactName) {
  struct Case {
    const char* representation;
    bool mesh, cage, field;
  };
  // The flags stand for mesh, cage and field. The later rows are near misses in case, length or a
  // trailing space, and none may match.
  const Case cases[] = {
      {"brep", false, false, false},  {"mesh", true, false, false},
      {"subdiv", false, true, false}, {"field", false, false, true},
      {"Mesh", false, false, false},  {"subdivision", false, false, false},
      {"field ", false, false, false}, {"", false, false, false},
  };
  for (const Case& c : cases) {
    Body body;
    body.representation = c.representation;
    // The const view makes each check run on the const overload as well as on the mutable one.
    const Body& view = body;
    EXPECT_EQ(body.mesh_triangles() != nullptr, c.mesh) << c.representation;
    EXPECT_EQ(view.mesh_triangles() != nullptr, c.mesh) << c.representation;
    EXPECT_EQ(body.cage_part() != nullptr, c.cage) << c.representation;
    EXPECT_EQ(view.cage_part() != nullptr, c.cage) << c.representation;
    EXPECT_EQ(body.field_nodes() != nullptr, c.field) << c.representation;
    EXPECT_EQ(view.field_nodes() != nullptr, c.field) << c.representation;
  }
  Body mesh_body;
  mesh_body.representation = "mesh";
  mesh_body.mesh.triangles = {0, 1, 2};
  // The accessor must return the address of the body's own mesh, so a caller works on the body and
  // not on a copy.
  EXPECT_EQ(mesh_body.mesh_triangles(), &mesh_body.mesh);
}

}  // namespace
}  // namespace kelvo::doc
