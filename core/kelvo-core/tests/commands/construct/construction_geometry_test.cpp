// Places on edges, sketch curves and round faces that construction geometry stands on, taken from
// real Open CASCADE shapes (a bore in a block, a cone, an ellipse, arcs), with the refusal of each
// way a pick can fail; and the construction commands' stored records in process.
#include <gtest/gtest.h>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepPrimAPI_MakeCone.hxx>
#include <gp_Elips.hxx>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>

#include "construction_geometry.hpp"
#include "geometry_family.hpp"
#include "kernel/solid.hpp"
#include "kernel/tessellation.hpp"
#include "modelling/edge_positions.hpp"
#include "test_shapes.hpp"

namespace kelvo::bus {

// Resolver functions are called directly and the commands through the fixture, against bodies and
// sketches that each test puts into the fixture's document. A test picks its face or edge by
// measured geometry, so it does not depend on the order in which the kernel numbers them, and then
// compares the place and direction found, or the refusal's code, message id, message and entities.
// Literal ids such as bd:2 follow the order in which the bodies were added, so reordering those
// calls changes what the later lines refer to. query_axis is declared here because one test calls
// its handler without the registry's wrapper.
CommandDef query_axis();

namespace {

using test::expect_point;

// The entity as the command's field reads it.
SentId sent(const std::string& text) { return read_sent_id<AnyKind>("entity", text); }

// Gives a resolver's vector the same x, y, z object that command replies carry, so expect_point
// and whole-value EXPECT_EQ serve both.
json vec_as_json(const Vec3& v) { return {{"x", v.x}, {"y", v.y}, {"z", v.z}}; }

// A 20 x 20 x 10 block with a bore of radius 3 through it, centred at (10, 10).
TopoDS_Shape bored_block_shape() {
  // The bore starts at z 0 and is 10 high like the block, so its two rims lie at z 0 and z 10. The
  // centre test relies on this to tell them apart.
  const TopoDS_Shape block = kernel::test::box_shape(20, 20, 10);
  const TopoDS_Shape bore = BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(10, 10, 0), gp_Dir(0, 0, 1)), 3, 10).Shape();
  return BRepAlgoAPI_Cut(block, bore).Shape();
}

// Adds to the shared command fixture a way to store a raw kernel shape as a body, and searches
// that turn a geometric condition into the entity id a command takes.
struct ConstructionGeometry : test::GeometryFamily {
  // Stores the shape without running any command, for geometry such as a lone arc or a bored
  // block. The returned id takes the next body number, just as a body made by a command does.
  std::string add_shape(TopoDS_Shape shape) {
    doc::BodyDraft draft;
    draft.shape_text = "test";
    kernel::Solid solid = kernel::test::wrapped(std::move(shape));
    // The labels have to be copied before the next statement moves the solid into shared
    // ownership; after that, solid is a moved-from object.
    draft.face_names = solid.face_labels;
    draft.shape = std::make_shared<const kernel::Solid>(std::move(solid));
    draft.command = "body.test";
    return document().create_body(std::move(draft)).id;
  }

  // The first face of the body whose kernel record satisfies `wanted`.
  std::string face_where(const std::string& body_id, const std::function<bool(const kernel::Face&)>& wanted) {
    // The result of find is dereferenced unchecked, so body_id must name a body that is in the
    // document now.
    const doc::Body& body = *document().find(doc::parse_number<doc::BodyNumber>(body_id));
    // The kernel's face index and the index that face_id takes are the same number, which is what
    // lets a match on geometry be turned into an id.
    for (std::uint64_t i = 0; i < body.brep_solid().shape.face_count(); ++i) {
      kernel::KernelError error;
      if (wanted(kernel::face_at(body.brep_solid().shape, i, error))) return body.face_id(i);
    }
    // A function that returns a string cannot use ASSERT macros, so a failed search records the
    // failure and returns an empty id. The calling test carries on with it, and later failures in
    // that test may only be echoes of this one.
    ADD_FAILURE() << "no such face on " << body_id;
    return "";
  }
  // Takes index 0 without looking at the geometry, so it suits bodies with a single edge, like the
  // ellipse and arc wires here.
  std::string first_edge(
      const std::string& body_id) { return document().find(doc::parse_number<doc::BodyNumber>(body_id))->edge_id(0); }
  // The first match wins. A condition that several edges meet, such as being a circle on a
  // cylinder with two rims, gives the one with the lowest index.
  std::string edge_where(const std::string& body_id, const std::function<bool(const kernel::EdgeMeasure&)>& wanted) {
    const doc::Body& body = *document().find(doc::parse_number<doc::BodyNumber>(body_id));
    for (std::uint64_t i = 0; i < body.brep_solid().shape.edge_count(); ++i) {
      kernel::KernelError error;
      if (wanted(kernel::measure_edge(body.brep_solid().shape, i, error))) return body.edge_id(i);
    }
    ADD_FAILURE() << "no such edge on " << body_id;
    return "";
  }

  // A sketch on XZ: a line up the Z axis (cu:1.0), a circle about (20, 0) (cu:1.1) and a point (cu:1.2).
  void add_xz_sketch() {
    doc::SketchDraft draft;
    // In this frame the sketch's first coordinate runs along world X and its second along world Z,
    // so the line's end at (0, 10) stands at (0, 0, 10) in the document.
    draft.support.frame = sketch::base_plane_frame(sketch::Plane::xz);
    draft.command = "sketch.new";
    // The order of the three additions fixes the curve ids that the tests spell out; a new element
    // belongs after them.
    draft.fill = [](sketch::Sketch& sketch) {
      sketch.add_line(0, 0, 0, 10, false);
      sketch.add_circle(20, 0, 4, false);
      sketch.add_point(5, 5, false);
    };
    document().add_sketch(std::move(draft));
  }
};

// Of the box's four edges parallel to X, only the one whose centroid has y 0 and z 0 passes; its
// middle is (5, 0, 0). The direction is compared by absolute value because the edge may be
// parametrised either way.
bool lies_on_x_axis(const kernel::EdgeMeasure& edge) {
  return edge.curve == "line" && std::abs(edge.length - 10) < 1e-9 && std::abs(std::abs(edge.direction.x) - 1) < 1e-9 &&
         std::abs(edge.centroid.y) < 1e-9 && std::abs(edge.centroid.z) < 1e-9;
}

// Checks a refusal in full, including the order of its entities. The ASSERT macros leave only this
// helper, not the test that called it, so a loop over cases goes on to its next case.
void expect_construction_refusal(const Outcome& outcome, const std::string& code, const std::string& message_id,
                    const std::string& message, const std::vector<std::string>& entities) {
  ASSERT_FALSE(outcome.ok);
  EXPECT_EQ(wire_code(outcome.error.code), code);
  // Has to come before the next line, which reads through messageMark.
  ASSERT_TRUE(outcome.error.messageMark);
  EXPECT_EQ(outcome.error.messageMark->id, message_id);
  EXPECT_EQ(outcome.error.message, message);
  EXPECT_EQ(outcome.error.entities, entities);
}

// Fractions 0 and 1 are themselves accepted, so the permitted range includes both ends.
TEST_F(ConstructionGeometry, AlongAnEdgeTheFractionRunsTheCurvesParameterAndOnlyWithinIt) {
  made("body.box", {{"width", 10}, {"depth", 10}, {"height", 10}});
  const std::string edge = edge_where("bd:1", lies_on_x_axis);
  Vec3 start, start_tangent, end, end_tangent;
  Outcome refusal;
  ASSERT_TRUE(point_along_curve(document(), edge, 0, start, start_tangent, refusal));
  ASSERT_TRUE(point_along_curve(document(), edge, 1, end, end_tangent, refusal));
  // Both ends of the edge, whichever way it is parametrised, and the tangent along it that way.
  EXPECT_NEAR(std::abs(end.x - start.x), 10, 1e-9);
  // If the edge starts at x 10 and ends at x 0, the tangent expected here is -1; it follows the
  // parametrisation and not the world axis.
  EXPECT_NEAR(start_tangent.x, end.x > start.x ? 1 : -1, 1e-9);
  EXPECT_EQ(vec_as_json(start_tangent), vec_as_json(end_tangent));

  // NaN has its own place in the list because it compares false with everything: a test of the
  // form below 0 or above 1 would let it through. Infinity covers the unbounded case.
  for (const double fraction : {1.5, -0.25, std::numeric_limits<double>::infinity(), std::nan("")}) {
    SCOPED_TRACE(fraction);
    Vec3 place, tangent;
    ASSERT_FALSE(point_along_curve(document(), edge, fraction, place, tangent, refusal));
    EXPECT_EQ(wire_code(refusal.error.code), "INVALID_ARGUMENT");
    EXPECT_EQ(refusal.error.messageMark->id, "sketch.along_curve_edge_unwalkable");
    // The kernel's own refusal travels as the reason argument inside the command-level one, so
    // both layers are checked: the outer id for the edge, the inner one for the fraction.
    EXPECT_EQ(refusal.error.messageArgs["reason"]["messageId"], "kernel.edge_fraction_outside");
    EXPECT_EQ(refusal.error.entities, std::vector<std::string>{edge});
  }
}

// Half of a line from (0, 0) to (0, 10) is (0, 5) in the sketch, which the XZ frame turns into (0,
// 0, 5); the unit tangent (0, 1) becomes (0, 0, 1) in the same way.
TEST_F(ConstructionGeometry, AlongASketchCurvePlacesItThroughTheSketchFrame) {
  add_xz_sketch();
  Vec3 place, tangent;
  Outcome refusal;
  ASSERT_TRUE(point_along_curve(document(), "cu:1.0", 0.5, place, tangent, refusal));
  expect_point(vec_as_json(place), 0, 0, 5, 1e-9);
  expect_point(vec_as_json(tangent), 0, 0, 1, 1e-9);

  Vec3 start, start_tangent;
  // On a closed curve fractions 0 and 1 are both valid and meet at one place with one tangent. The
  // end is compared with the start found here, so the test does not fix where on the circle the
  // parameter begins.
  ASSERT_TRUE(point_along_curve(document(), "cu:1.1", 0, start, start_tangent, refusal));
  ASSERT_TRUE(point_along_curve(document(), "cu:1.1", 1, place, tangent, refusal));
  expect_point(vec_as_json(place), start.x, start.y, start.z, 1e-9);
  expect_point(vec_as_json(tangent), start_tangent.x, start_tangent.y, start_tangent.z, 1e-9);
  EXPECT_NEAR(start.y, 0, 1e-12);  // in the XZ plane
}

TEST_F(ConstructionGeometry, AlongACurveRefusesWhatIsNoCurveWithLength) {
  add_xz_sketch();
  struct Case {
    std::string text;
    double fraction;
    std::string code, message_id, message;
    std::vector<std::string> entities;
  };
  // The entities column follows a rule: text that reads as an id is reported even when nothing of
  // that kind was made, as with pl:1, while text that is no id, such as "along", leaves the list
  // empty. When the sketch or body holding the pick is absent, its id comes after the picked one,
  // as in cu:7.0 followed by sk:7.
  const std::vector<Case> cases = {
      {"cu:1.2", 0.5, "INVALID_ARGUMENT", "sketch.along_curve_no_length",
       "Curve cu:1.2 is a point with no length, so there is nothing to stand square to.", {"cu:1.2"}},
      {"cu:1.0", 1.5, "INVALID_ARGUMENT", "sketch.along_curve_no_direction",
       "Curve cu:1.0 has no direction 1.5 of the way along it.", {"cu:1.0"}},
      {"cu:1.9", 0.5, "UNKNOWN_ENTITY", "sketch.along_curve_no_such_curve", "No curve cu:1.9 exists in sk:1.",
       {"cu:1.9"}},
      {"cu:7.0", 0.5, "UNKNOWN_ENTITY", "entity.unknown_sketch", "No sketch sk:7 exists in this document.",
       {"cu:7.0", "sk:7"}},
      {"pl:1", 0.5, "INVALID_ARGUMENT", "sketch.along_curve_not_curve",
       "\"pl:1\" is neither an edge nor a sketch curve.", {"pl:1"}},
      {"along", 0.5, "INVALID_ARGUMENT", "sketch.along_curve_not_curve",
       "\"along\" is neither an edge nor a sketch curve.", {}},
      {"eg:4.1", 0.5, "UNKNOWN_ENTITY", "entity.unknown_body", "No body bd:4 exists in this document.",
       {"eg:4.1", "bd:4"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Vec3 place, tangent;
    // A fresh refusal for each case, so nothing left by the previous one can satisfy the checks.
    Outcome refusal;
    ASSERT_FALSE(point_along_curve(document(), c.text, c.fraction, place, tangent, refusal));
    expect_construction_refusal(refusal, c.code, c.message_id, c.message, c.entities);
  }
}

// The vector returned is the full span of the edge and not a unit direction, hence the length of
// 10 expected below.
TEST_F(ConstructionGeometry, AStraightEdgeIsItsPolylineFromFirstPointToLast) {
  made("body.box", {{"width", 10}, {"depth", 10}, {"height", 10}});
  made("body.cylinder", {{"radius", 2}, {"height", 5}});
  const std::string edge = edge_where("bd:1", lies_on_x_axis);
  Vec3 start, vector;
  Outcome refusal;
  ASSERT_TRUE(resolve_edge_axis(document(), edge, start, vector, refusal));
  kernel::KernelError error;
  const doc::Body& box = *document().find(doc::BodyNumber{1});
  const std::vector<kernel::EdgePolyline> polylines = kernel::edge_polylines(box.brep_solid().shape, 64, error);
  // The number after the dot in an edge id is the edge's kernel index, so eg:1.3 reads polyline 3.
  // Points are stored flat as x, y, z, x, y, z and so on, which puts the last point's x at size
  // minus 3: index 3 when there are two points.
  const std::vector<double>& points = polylines[std::stoul(edge.substr(edge.find('.') + 1))].points;
  expect_point(vec_as_json(start), points[0], points[1], points[2], 1e-12);
  expect_point(vec_as_json(vector), points[points.size() - 3] - points[0], 0, 0, 1e-12);
  EXPECT_NEAR(std::abs(vector.x), 10, 1e-9);

  // A circular rim has no single direction to serve as an axis, so it is refused, and the curve's
  // kind is also handed over as a separate argument.
  const std::string rim = edge_where("bd:2", [](const kernel::EdgeMeasure& e) { return e.curve == "circle"; });
  ASSERT_FALSE(resolve_edge_axis(document(), rim, start, vector, refusal));
  expect_construction_refusal(refusal, "INVALID_ARGUMENT", "sketch.support_edge_not_straight", "Edge " + rim + " is a circle.", {rim});
  EXPECT_EQ(refusal.error.messageArgs["curve"], "circle");
}

TEST_F(ConstructionGeometry, CentresOfRoundEdgesAndFaces) {
  const std::string block = add_shape(bored_block_shape());
  const std::string ball = add_shape(kernel::test::sphere_shape(4, gp_Pnt(1, 2, 3)));
  // An ellipse is not a circle but still has a centre, and it is accepted. The wire holds one
  // edge, which is why first_edge can find it.
  const std::string ellipse = add_shape(BRepBuilderAPI_MakeWire(
      BRepBuilderAPI_MakeEdge(gp_Elips(gp_Ax2(gp_Pnt(-5, 6, 7), gp_Dir(0, 0, 1)), 5, 2)).Edge()).Wire());
  const std::string bore = face_where(block, [](const kernel::Face& f) { return f.surface == "cylinder"; });
  // The bore has a rim at each end, and both are circles; the height condition selects the upper
  // one, whose centre is (10, 10, 10).
  const std::string rim = edge_where(block, [](const kernel::EdgeMeasure& e) {
    return e.curve == "circle" && std::abs(e.centre.z - 10) < 1e-9;
  });
  struct Case {
    std::string entity;
    Vec3 centre;
  };
  // Four kinds of pick go through the same resolver: a cylindrical face, a circular edge, a
  // spherical face and an elliptical edge. Only the first needs a rule for choosing a point, since
  // every point on its axis is equally central.
  const std::vector<Case> cases = {
      {bore, {10, 10, 5}},  // the bore's mid-height, where its axis passes nearest its area centroid
      {rim, {10, 10, 10}},
      {face_where(ball, [](const kernel::Face& f) { return f.has_sphere; }), {1, 2, 3}},
      {first_edge(ellipse), {-5, 6, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entity);
    Vec3 position;
    Outcome refusal;
    ASSERT_TRUE(centre_point_of_entity(document(), sent(c.entity), position, refusal)) << refusal.error.message;
    expect_point(vec_as_json(position), c.centre.x, c.centre.y, c.centre.z, 1e-7);
  }
}

TEST_F(ConstructionGeometry, MiddlesOfEdgesWithTwoEnds) {
  made("body.box", {{"width", 10}, {"depth", 10}, {"height", 10}});
  // A quarter of a circle of radius 10 about the origin, from +X to +Y.
  const std::string arc = add_shape(kernel::test::arc_wire(gp_Ax2(), 10, 0, std::numbers::pi / 2));
  Vec3 position;
  Outcome refusal;
  ASSERT_TRUE(midpoint_of_edge(document(), sent(edge_where("bd:1", lies_on_x_axis)), position, refusal));
  expect_point(vec_as_json(position), 5, 0, 0, 1e-9);
  ASSERT_TRUE(midpoint_of_edge(document(), sent(first_edge(arc)), position, refusal));
  // Half of the quarter turn is 45 degrees, so both coordinates are about 7.0711; the middle of
  // the chord from (10, 0, 0) to (0, 10, 0) would be (5, 5, 0).
  const double half = 10 * std::sqrt(0.5);  // on the arc, not at the middle of its chord
  expect_point(vec_as_json(position), half, half, 0, 1e-6);
}

TEST_F(ConstructionGeometry, PointsRefuseElementsWithoutTheirCentreOrMiddle) {
  made("body.box", {{"width", 10}, {"depth", 10}, {"height", 10}});
  made("body.cylinder", {{"radius", 2}, {"height", 5}});
  const std::string line = edge_where("bd:1", lies_on_x_axis);
  const std::string circle = edge_where("bd:2", [](const kernel::EdgeMeasure& e) { return e.curve == "circle"; });
  const std::string flat = face_where("bd:1", [](const kernel::Face& f) { return f.surface == "plane"; });
  struct Case {
    // Selects the resolver for the row: true asks for a centre, false for a middle.
    bool centre;
    std::string entity, code, message_id, message;
    std::vector<std::string> entities;
  };
  // The rows go from real elements of the wrong shape, through ids of the wrong kind and text that
  // is no id, to an edge index beyond the box's twelve edges. The circle is refused a middle
  // although it has a length, because a closed edge has no two ends to be midway between.
  const std::vector<Case> cases = {
      {true, line, "INVALID_ARGUMENT", "sketch.point_centre_edge_not_round", "Edge " + line + " is a line.", {line}},
      {true, flat, "INVALID_ARGUMENT", "sketch.point_center_needs_round", "Face " + flat + " is a plane.", {flat}},
      {true, "vx:1.0", "INVALID_ARGUMENT", "sketch.round_edge_face", "\"vx:1.0\" is not a round edge or a face.",
       {"vx:1.0"}},
      {true, "middle", "INVALID_ARGUMENT", "sketch.round_edge_face", "\"middle\" is not a round edge or a face.", {}},
      {true, "eg:1.99", "UNKNOWN_ENTITY", "body_edge.missing", "Body bd:1 has no edge eg:1.99.", {"eg:1.99", "bd:1"}},
      {false, circle, "INVALID_ARGUMENT", "sketch.edge_closed_middle",
       "Edge " + circle + " is closed, so it has no middle.", {circle}},
      {false, flat, "INVALID_ARGUMENT", "sketch.edge", "\"" + flat + "\" is not an edge.", {flat}},
      {false, "middle", "INVALID_ARGUMENT", "sketch.edge", "\"middle\" is not an edge.", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entity);
    Vec3 position;
    Outcome refusal;
    ASSERT_FALSE(c.centre ? centre_point_of_entity(document(), sent(c.entity), position, refusal)
                          : midpoint_of_edge(document(), sent(c.entity), position, refusal));
    expect_construction_refusal(refusal, c.code, c.message_id, c.message, c.entities);
  }
}

// The block is stored first and so is bd:1, which makes the cylinder bd:2. The two directions are
// compared with each other, as the sign of z is not assumed.
TEST_F(ConstructionGeometry, AnAxisTakesTheCylindersOwnSenseWhetherBoreOrBoss) {
  const std::string block = add_shape(bored_block_shape());
  made("body.cylinder", {{"radius", 3}, {"height", 10}});
  const auto is_cylinder = [](const kernel::Face& f) { return f.surface == "cylinder"; };
  const json bore = made("construct.axis", {{"type", "cylinder"}, {"cylinder", face_where(block, is_cylinder)}});
  const json boss = made("construct.axis", {{"type", "cylinder"}, {"cylinder", face_where("bd:2", is_cylinder)}});
  expect_point(bore["origin"], 10, 10, 5);
  EXPECT_NEAR(std::abs(bore["direction"]["z"].get<double>()), 1, 1e-12);
  // The bore's face is reversed in its shell; the line keeps the surface's direction all the same.
  EXPECT_EQ(bore["direction"], boss["direction"]);
}

TEST_F(ConstructionGeometry, AnAxisRefusesAFaceWithoutAnAxisOfItsOwn) {
  // With radii 4 and 1 the cone is cut off at the top, so one body supplies both the conical face
  // and a flat one.
  const std::string cone = add_shape(BRepPrimAPI_MakeCone(4, 1, 5).Shape());
  const std::string ball = add_shape(kernel::test::sphere_shape(4));
  const std::string flat = face_where(cone, [](const kernel::Face& f) { return f.surface == "plane"; });
  // The hint shared by every row. The plane gets it alone, while the cone and the sphere each add
  // a sentence saying whether their refusal is permanent.
  const std::string base = "A construction axis runs down a cylinder; pick a cylindrical face - a bore, a boss or a "
                           "fillet's own surface.";
  struct Case {
    std::string face, kind, surface, hint;
  };
  const std::vector<Case> cases = {
      {flat, "plane", "a plane", base},
      {face_where(cone, [](const kernel::Face& f) { return f.surface_kind == "cone"; }), "cone", "a cone",
       base + " A cone's axis is as well defined and is refused only in this build."},
      {face_where(ball, [](const kernel::Face& f) { return f.has_sphere; }), "sphere", "a sphere",
       base + " A sphere has no axis of its own - every line through its centre is one - so it is refused "
              "permanently, not only in this build."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const Outcome outcome = run("construct.axis", {{"type", "cylinder"}, {"cylinder", c.face}});
    expect_construction_refusal(outcome, "INVALID_ARGUMENT", "sketch.axis_face_not_cylinder", "Face " + c.face + " is " + c.surface + ".",
                   {c.face});
    // The argument carries the bare kind, such as cone, while the message carries the worded form,
    // a cone.
    EXPECT_EQ(outcome.error.messageArgs["kind"], c.kind);
    EXPECT_EQ(outcome.error.hint, c.hint);
  }
  // All the refusals have run by now, and none may have left an axis behind in the document.
  EXPECT_TRUE(document().axes().empty());
}

// Called straight, without the schema check the bus runs first: the handlers refuse on their own
// what the schema keeps out, and add nothing.
TEST_F(ConstructionGeometry, TheHandlersHoldTheirOwnChecksWithoutTheSchema) {
  // A zero vector that also stands in as an axis in some rows. There another check answers first:
  // yAxis sent alone is refused for its missing partner, not for having no length.
  const json origin = {{"x", 0}, {"y", 0}, {"z", 0}};
  struct Case {
    std::string command;
    json args;
    std::string code, message_id, message;
  };
  // Expected answers show the order of the checks: type, then presence of the origin, its form,
  // its finiteness, and then the axes. A missing type is treated as an empty one, so the message
  // quotes "". In the last row yAxis has length 5e-8, half the shortest length that still gives a
  // direction, 1e-7, and it gets the parallel refusal although it is perpendicular.
  const std::vector<Case> cases = {
      {"construct.axis", {{"type", "cone"}, {"cylinder", "fc:1.0"}}, "INVALID_ARGUMENT",
       "sketch.unknown_construction_axis_type", "Unknown construction axis type \"cone\"."},
      {"construct.axis", json::object(), "INVALID_ARGUMENT", "sketch.unknown_construction_axis_type",
       "Unknown construction axis type \"\"."},
      {"construct.point", {{"type", "corner"}, {"entity", "eg:1.0"}}, "INVALID_ARGUMENT",
       "sketch.unknown_construction_point_type", "Unknown construction point type \"corner\"."},
      {"construct.coordinate_system", {{"type", "polar"}, {"origin", origin}}, "INVALID_ARGUMENT",
       "sketch.unknown_coordinate_system_type", "Unknown coordinate system type \"polar\"."},
      {"construct.coordinate_system", {{"type", "coordinates"}}, "INVALID_ARGUMENT",
       "sketch.coordinate_system_type_coordinates",
       "A coordinate system of type coordinates needs an origin, and none was given."},
      {"construct.coordinate_system", {{"type", "coordinates"}, {"origin", {{"x", 1}, {"y", 2}}}}, "INVALID_ARGUMENT",
       "sketch.plane_vector_not_xyz", "`origin` must be an object with numeric x, y and z."},
      {"construct.coordinate_system",
       {{"type", "coordinates"}, {"origin", {{"x", 1}, {"y", std::nan("")}, {"z", 0}}}}, "INVALID_ARGUMENT",
       "sketch.finite_number_triple", "`origin` is not a finite number triple."},
      {"construct.coordinate_system", {{"type", "coordinates"}, {"origin", origin}, {"yAxis", origin}},
       "INVALID_ARGUMENT", "sketch.coordinates_axes_together",
       "A coordinate system needs xAxis and yAxis together, and only yAxis was given."},
      {"construct.coordinate_system",
       {{"type", "coordinates"}, {"origin", origin}, {"xAxis", {{"x", 1}}}, {"yAxis", origin}}, "INVALID_ARGUMENT",
       "sketch.plane_vector_not_xyz", "`xAxis` must be an object with numeric x, y and z."},
      // Perpendicular to xAxis, but too short to give a direction.
      {"construct.coordinate_system",
       {{"type", "coordinates"}, {"origin", origin}, {"xAxis", {{"x", 1}, {"y", 0}, {"z", 0}}},
        {"yAxis", {{"x", 0}, {"y", 5e-8}, {"z", 0}}}},
       "INVALID_ARGUMENT", "sketch.yaxis_sent_parallel_xaxis",
       "The yAxis sent is parallel to xAxis, so it cannot fix the +Y direction."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command + " " + c.args.dump());
    Context direct = context(c.args);
    // Calling the handler through the registry entry skips the schema check that run would apply
    // to the same arguments.
    const Outcome outcome = registry.find(c.command)->handler(direct);
    ASSERT_FALSE(outcome.ok);
    EXPECT_EQ(wire_code(outcome.error.code), c.code);
    EXPECT_EQ(outcome.error.messageMark->id, c.message_id);
    EXPECT_EQ(outcome.error.message, c.message);
  }
  // Must stay ahead of the successful creation at the end of this test, which does add a
  // coordinate system.
  EXPECT_TRUE(document().coordinate_systems().empty());
  // The query's own answer to an id of another kind is that it finds nothing; the registry's
  // wrapper is what tells the client which kind the id was.
  Context other_kind = context({{"axisId", "cs:1"}});
  const Outcome unwrapped = query_axis().handler(other_kind);
  expect_construction_refusal(unwrapped, "UNKNOWN_ENTITY", "entity.unknown_construction_axis",
                              "No construction axis cs:1 exists in this document.", {"cs:1"});
  // This one goes through run, so the schema admits an xAxis without a yAxis and it is the handler
  // that insists on the pair.
  EXPECT_EQ(run("construct.coordinate_system", {{"type", "coordinates"}, {"origin", origin}, {"xAxis", origin}}).error.hint,
            "Send both xAxis and yAxis - one axis leaves the turn about itself unchosen, and a guessed second axis would "
            "be a frame you did not ask for. Leave both out for the world's own axes.");
  // Same arguments as a row of the table, which compares code, id and message but not the hint.
  Context bare = context({{"type", "coordinates"}});
  EXPECT_EQ(registry.find("construct.coordinate_system")->handler(bare).error.hint,
            "Pass origin - millimetres in the document's own axes, e.g. {\"x\": 10, \"y\": 0, \"z\": 5}.");
  // An xAxis of exactly the shortest length still gives a direction.
  const json frame = made("construct.coordinate_system", {{"type", "coordinates"},
                                                          {"origin", origin},
                                                          {"xAxis", {{"x", 0}, {"y", 1e-7}, {"z", 0}}},
                                                          {"yAxis", {{"x", 1}, {"y", 0}, {"z", 0}}}})["frame"];
  // The tiny xAxis comes back at unit length as (0, 1, 0). The normal is xAxis cross yAxis, and
  // (0, 1, 0) cross (1, 0, 0) is (0, 0, -1), so swapping the operands would flip its sign.
  expect_point(frame["xAxis"], 0, 1, 0, 1e-12);
  expect_point(frame["normal"], 0, 0, -1, 1e-12);
}

// The axis and the point hold their own geometry, so deleting the body they were taken from
// succeeds and changes only what they report about the reference.
TEST_F(ConstructionGeometry, AStoredReferenceReportsItsBodyGoneAndKeepsItsGeometry) {
  made("body.cylinder", {{"radius", 3}, {"height", 10}});
  const std::string side = face_where("bd:1", [](const kernel::Face& f) { return f.surface == "cylinder"; });
  const std::string rim = edge_where("bd:1", [](const kernel::EdgeMeasure& e) { return e.curve == "circle"; });
  const json axis = made("construct.axis", {{"type", "cylinder"}, {"cylinder", side}});
  const json point = made("construct.point", {{"type", "center"}, {"entity", rim}});
  EXPECT_TRUE(axis["cylinderIssue"].is_null());
  EXPECT_TRUE(point["entityIssue"].is_null());

  ASSERT_TRUE(document().delete_entities({"bd:1"}, {.command = "doc.delete"}));
  // While the body exists the issue field is null; once it is gone, the field is an object holding
  // just this code.
  const json gone = {{"code", "TOPOLOGY_REFERENCE_GONE"}};
  json axis_now = made("query.axis", {{"axisId", "ax:1"}});
  json point_now = made("query.point", {{"pointId", "pt:1"}});
  EXPECT_EQ(axis_now["cylinderIssue"], gone);
  EXPECT_EQ(point_now["entityIssue"], gone);
  // Copies, because the fields that are meant to differ get erased below to let the rest be
  // compared as a whole.
  json axis_then = axis;
  json point_then = point;
  for (json* reply : {&axis_now, &axis_then}) reply->erase("cylinderIssue");
  for (json* reply : {&point_now, &point_then}) reply->erase("entityIssue");
  // Visibility and units appear in the query replies but not in the creation replies, so they are
  // checked here and then removed; otherwise the whole-value comparison below would fail.
  for (json* reply : {&axis_now, &point_now}) {
    EXPECT_EQ((*reply)["visible"], true);
    EXPECT_EQ((*reply)["units"], "mm");
    reply->erase("visible");
    reply->erase("units");
  }
  EXPECT_EQ(axis_now, axis_then);
  EXPECT_EQ(point_now, point_then);
}

}  // namespace
}  // namespace kelvo::bus
