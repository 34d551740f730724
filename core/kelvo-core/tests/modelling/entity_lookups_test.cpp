// Ids from arguments turned into document entities on real bodies, with the refusal of each way
// an id can fail, and the words for a face's surface kind.
#include <gtest/gtest.h>

#include "geometry_family.hpp"
#include "modelling/entity_lookups.hpp"
#include "modelling/planar_support.hpp"

namespace kelvo::bus {
namespace {

// Runs the lookups against a document holding a box of 10 x 20 x 30 (bd:1) and a cylinder (bd:2),
// and checks both what an id resolves to and how a bad one is refused. The lookups return a bool
// and write through out parameters; on failure the Outcome carries the message, its id, the hint
// and the entities concerned. Out parameters are often given a marker value first, so that a stray
// or missing write shows. This hint is handed to the support resolvers, and its id must come back
// when a curved face is refused.
constexpr MessageTemplate test_curved_hint{"support_curved_face.test", "Pick a flat one."};

// The order of the two commands fixes the ids: the box comes first and is bd:1, the cylinder
// second and is bd:2. The ids in the tests rest on that order. A third body made here would also
// break the case that expects bd:3 to be unknown.
struct EntityLookups : test::GeometryFamily {
  EntityLookups() {
    made("body.box", {{"width", 10}, {"depth", 20}, {"height", 30}});
    made("body.cylinder", {{"radius", 2}, {"height", 5}});
  }
};

// Compares within 1e-9 because the values come out of floating-point geometry.
void expect_vec(const Vec3& v, double x, double y, double z) {
  EXPECT_NEAR(v.x, x, 1e-9);
  EXPECT_NEAR(v.y, y, 1e-9);
  EXPECT_NEAR(v.z, z, 1e-9);
}

// The number after the dot is an index counted from zero, so fc:1.5 is the last of the box's six
// faces and fc:1.6 is the first that does not exist.
TEST_F(EntityLookups, FacesAndEdgesResolveOnTheirBodyOrSayWhy) {
  const doc::Body* body = nullptr;
  // Starts at a value neither lookup gives, so a lookup that forgot to write the index would fail
  // the check.
  std::uint64_t index = 99;
  Outcome refusal;
  ASSERT_TRUE(lookup_body_of_entity(document(), "fc:1.5", body, index, refusal));
  EXPECT_EQ(body->id, "bd:1");
  EXPECT_EQ(index, 5u);
  ASSERT_TRUE(lookup_body_edge(document(), "eg:1.11", body, index, refusal));
  EXPECT_EQ(index, 11u);

  struct Case {
    bool edge;
    std::string text, code, message_id, message;
    std::vector<std::string> entities;
  };
  // An id of the wrong kind is an INVALID_ARGUMENT and names itself alone. An id of the right kind
  // that finds nothing is an UNKNOWN_ENTITY and names itself first, then its body, whether the
  // body is missing (bd:3) or merely lacks that edge or face.
  const std::vector<Case> cases = {
      {true, "eg:3.3", "UNKNOWN_ENTITY", "entity.unknown_body", "No body bd:3 exists in this document.", {"eg:3.3", "bd:3"}},
      {true, "eg:1.99", "UNKNOWN_ENTITY", "body_edge.missing", "Body bd:1 has no edge eg:1.99.", {"eg:1.99", "bd:1"}},
      {true, "fc:1.2", "INVALID_ARGUMENT", "id_text.not_edge", "\"fc:1.2\" is not an edge ID.", {"fc:1.2"}},
      {false, "bd:1", "INVALID_ARGUMENT", "id_text.not_face", "\"bd:1\" is not a face ID.", {"bd:1"}},
      {false, "fc:1.6", "UNKNOWN_ENTITY", "body_face.missing", "Body bd:1 has no face fc:1.6.", {"fc:1.6", "bd:1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Cleared first because the successful lookups above left it on bd:1. The check after the call
    // then shows that a refusal hands out no body, even where bd:1 exists and just lacks the face.
    body = nullptr;
    const bool found = c.edge ? lookup_body_edge(document(), c.text, body, index, refusal)
                              : lookup_body_of_entity(document(), c.text, body, index, refusal);
    ASSERT_FALSE(found);
    EXPECT_EQ(body, nullptr);
    EXPECT_EQ(wire_code(refusal.error.code), c.code);
    EXPECT_EQ(refusal.error.messageMark->id, c.message_id);
    EXPECT_EQ(refusal.error.message, c.message);
    EXPECT_EQ(refusal.error.entities, c.entities);
  }
  // Asked once more outside the table because this hint counts the faces of the body that was
  // found.
  ASSERT_FALSE(lookup_body_of_entity(document(), "fc:1.6", body, index, refusal));
  EXPECT_EQ(refusal.error.hint, "It has 6 faces \u2014 call query.tree at depth 3 for their IDs.");
}

// The test does not rely on which index the kernel gives to which face: it walks the six faces and
// recognises three of them by their normals. The others are checked for kind and id only.
TEST_F(EntityLookups, AFlatFaceSitsInThePlaneFrameOfItsNormal) {
  int checked = 0;
  for (std::uint64_t i = 0; i < 6; ++i) {
    const std::string id = "fc:1." + std::to_string(i);
    sketch::Support support;
    Outcome refusal;
    ASSERT_TRUE(resolve_face_support(document(), id, test_curved_hint, support, refusal)) << id;
    EXPECT_EQ(support.kind, 1);
    EXPECT_EQ(support.face, id);
    const PlaneFrame& f = support.frame;
    SCOPED_TRACE(id);
    if (std::abs(f.normal.z - 1) < 1e-9) {
      // The origin is the point of the face's plane nearest the document origin, not the middle of
      // the face: (0, 0, 30) for the top, and (10, 0, 0) for the side at x 10.
      expect_vec(f.origin, 0, 0, 30);
      expect_vec(f.x_axis, 1, 0, 0);
      expect_vec(f.y_axis, 0, 1, 0);
      ++checked;
    } else if (std::abs(f.normal.z + 1) < 1e-9) {
      // Y keeps its direction on the underside, so X has to flip to keep the frame right-handed:
      // (-1, 0, 0) cross (0, 1, 0) is (0, 0, -1), the face's normal.
      expect_vec(f.x_axis, -1, 0, 0);
      expect_vec(f.y_axis, 0, 1, 0);
      ++checked;
    } else if (std::abs(f.normal.x - 1) < 1e-9) {
      expect_vec(f.origin, 10, 0, 0);
      expect_vec(f.y_axis, 0, 0, 1);
      expect_vec(f.x_axis, 0, 1, 0);
      ++checked;
    }
  }
  // Proves that the three branches were reached. Without the count, a face with an unexpected
  // normal would slip through the loop unchecked.
  EXPECT_EQ(checked, 3);
}

TEST_F(EntityLookups, ACurvedFaceIsRefusedWithTheCallersHint) {
  int curved = 0;
  for (std::uint64_t i = 0; i < 3; ++i) {
    const std::string id = "fc:2." + std::to_string(i);
    sketch::Support support;
    // A marker: a refusal must leave the caller's support as it was.
    support.face = "untouched";
    Outcome refusal;
    // The two flat caps resolve and are skipped, which leaves the round side. Its index is not
    // assumed; the count after the loop makes sure that exactly one of the three faces was
    // refused.
    if (resolve_face_support(document(), id, test_curved_hint, support, refusal)) continue;
    ++curved;
    EXPECT_EQ(support.face, "untouched");
    EXPECT_EQ(refusal.error.message, "Face " + id + " is a cylinder.");
    // The surface's words travel as a nested message with an id of their own, beside the finished
    // English sentence.
    EXPECT_EQ(refusal.error.messageArgs["surface"]["messageId"], "surface_kind.cylinder");
    EXPECT_EQ(refusal.error.hintMark->id, "support_curved_face.test");
    EXPECT_EQ(refusal.error.entities, std::vector<std::string>{id});
  }
  EXPECT_EQ(curved, 1);
}

TEST_F(EntityLookups, ExtrudeTargetsArePlanesOrFlatFaces) {
  // Set away from zero so that the expected origin (0, 0, 0) can only come from a write by the
  // call.
  Vec3 origin{7, 7, 7};
  Vec3 normal;
  Outcome refusal;
  ASSERT_TRUE(read_to_object_target(document(), "dp:2", origin, normal, refusal));
  expect_vec(origin, 0, 0, 0);
  expect_vec(normal, 0, -1, 0);
  // Text that is no id at all and a plane id that finds nothing get separate messages. dp:4 shares
  // its message with the body id: here it is something an extrude cannot stop at, not an unknown
  // base plane.
  for (const auto& [text, message_id] : std::vector<std::pair<std::string, std::string>>{
           {"dp:4", "sketch.something_extrude_stop_level"},
           {"bd:1", "sketch.something_extrude_stop_level"},
           {"plane", "provenance.entity_id"},
           {"pl:9", "entity.unknown_construction_plane"}}) {
    EXPECT_FALSE(read_to_object_target(document(), text, origin, normal, refusal)) << text;
    EXPECT_EQ(refusal.error.messageMark->id, message_id) << text;
  }
  int flat = 0;
  for (std::uint64_t i = 0; i < 3; ++i) {
    if (!read_to_object_target(document(), "fc:2." + std::to_string(i), origin, normal, refusal)) {
      // This call takes no hint from its caller, so the curved side is refused with the hint for
      // extent ends.
      EXPECT_EQ(refusal.error.hintMark->id, "support_curved_face.extent_end");
      continue;
    }
    ++flat;
    // The two caps face opposite ways, so only the size of the normal's z is compared.
    EXPECT_NEAR(std::abs(normal.z), 1.0, 1e-9);
  }
  EXPECT_EQ(flat, 2);
}

TEST(SurfaceKindWords, EveryWordHasItsSentence) {
  struct Case {
    std::string surface, finer, text, message_id;
  };
  // The finer word decides when there is one: a surface that is coarsely "other" still reads as "a
  // cone". With an empty finer word the coarse one is used, so "cylinder" stays "a cylinder" and
  // "other" becomes "neither flat nor cylindrical".
  const std::vector<Case> cases = {
      {"plane", "plane", "a plane", "surface_kind.plane"},
      {"cylinder", "cylinder", "a cylinder", "surface_kind.cylinder"},
      {"other", "cone", "a cone", "surface_kind.cone"},
      {"other", "sphere", "a sphere", "surface_kind.sphere"},
      {"other", "torus", "a torus", "surface_kind.torus"},
      {"other", "spline surface", "a spline surface", "surface_kind.spline_surface"},
      {"other", "surface of revolution", "a surface of revolution", "surface_kind.surface_of_revolution"},
      {"other", "surface of extrusion", "a surface of extrusion", "surface_kind.surface_of_extrusion"},
      {"other", "offset surface", "an offset surface", "surface_kind.offset_surface"},
      {"other", "other", "neither flat nor cylindrical", "surface_kind.other"},
      {"cylinder", "", "a cylinder", "surface_kind.cylinder"},
      {"other", "", "neither flat nor cylindrical", "surface_kind.other"},
  };
  for (const Case& c : cases) {
    kernel::Face face;
    face.surface = c.surface;
    face.surface_kind = c.finer;
    EXPECT_EQ(surface_kind_text(face), c.text);
    EXPECT_EQ(surface_kind_message(face),
              json({{"message", c.text}, {"messageId", c.message_id}}))
        << c.finer;
  }
  // An unlisted word gives no sentence at all instead of falling back to the wording for "other".
  EXPECT_FALSE(surface_kind_sentence("blob"));
}

TEST(UnknownEntityRefusals, EachKindNamesItsIdAndItsQuery) {
  struct Case {
    Outcome outcome;
    std::string message_id, message, hint_id;
  };
  // These refusals are built from the id text alone, so no document or fixture is needed.
  const std::vector<Case> cases = {
      {unknown_construction_axis_refusal("ax:4"), "entity.unknown_construction_axis",
       "No construction axis ax:4 exists in this document.", "entity.unknown_construction_axis.hint"},
      {unknown_coordinate_system_refusal("cs:4"), "entity.unknown_coordinate_system",
       "No coordinate system cs:4 exists in this document.", "entity.unknown_coordinate_system.hint_2"},
      {unknown_base_plane_refusal("dp:4"), "sketch.base_plane", "There is no base plane dp:4.",
       "sketch.base_plane.hint"},
      {unknown_construction_plane_refusal("pl:4"), "entity.unknown_construction_plane",
       "No construction plane pl:4 exists in this document.", "entity.unknown_construction_plane.hint"},
      {unknown_construction_point_refusal("pt:4"), "entity.unknown_construction_point",
       "No construction point pt:4 exists in this document.", "entity.unknown_construction_point.hint"},
      {lookup_sketch("sk:4"), "entity.unknown_sketch", "No sketch sk:4 exists in this document.",
       "entity.unknown_sketch.hint"},
  };
  for (const Case& c : cases) {
    const Error& error = c.outcome.error;
    EXPECT_EQ(wire_code(error.code), "UNKNOWN_ENTITY");
    EXPECT_EQ(error.messageMark->id, c.message_id);
    EXPECT_EQ(error.message, c.message);
    EXPECT_EQ(error.hintMark->id, c.hint_id);
    EXPECT_EQ(error.entities.size(), 1u);
    EXPECT_EQ(error.messageArgs["id"], error.entities[0]);
  }
}

TEST_F(EntityLookups, SupportsAreExactlyOneOfThree) {
  struct Case {
    json args;
    std::string subject, message_id, message;
  };
  // A member counts as given when its key is present, whatever it holds: three nulls are refused
  // as more than one, not as none. Plane names must match exactly, so "xy" and "XYZ" both fail.
  // The subject opens the sentences about how many supports were given.
  const std::vector<Case> cases = {
      {json::object(), "A sketch", "sketch.support_none_given", "A sketch needs something to sit on, and none was given."},
      {{{"plane", "XY"}, {"face", "fc:1.5"}}, "A sketch", "sketch.support_more_than_one",
       "A sketch sits on exactly one thing, and more than one was given."},
      {{{"plane", nullptr}, {"face", nullptr}, {"constructionPlane", nullptr}}, "A relief",
       "sketch.support_more_than_one", "A relief sits on exactly one thing, and more than one was given."},
      {json::object(), "A cutting board", "sketch.support_none_given",
       "A cutting board needs something to sit on, and none was given."},
      {{{"plane", "xy"}}, "A sketch", "sketch.base_plane_2", "\"xy\" is not a base plane."},
      {{{"plane", "XYZ"}}, "A sketch", "sketch.base_plane_2", "\"XYZ\" is not a base plane."},
      {{{"constructionPlane", "fc:1.2"}}, "A sketch", "sketch.construction_plane_id",
       "\"fc:1.2\" is not a construction plane ID."},
      {{{"constructionPlane", "pl:7"}}, "A sketch", "entity.unknown_construction_plane",
       "No construction plane pl:7 exists in this document."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.dump());
    sketch::Support support;
    support.face = "untouched";
    Outcome refusal;
    ASSERT_FALSE(resolve_support(document(), c.args, c.subject, test_curved_hint, support, refusal));
    EXPECT_EQ(support.face, "untouched");
    EXPECT_EQ(refusal.error.messageMark->id, c.message_id);
    EXPECT_EQ(refusal.error.message, c.message);
  }

  sketch::Support support;
  Outcome refusal;
  ASSERT_TRUE(resolve_support(document(), {{"plane", "XZ"}}, "A sketch", test_curved_hint, support, refusal));
  json written = json::object();
  support_to_json(written, support);
  add_support_issue(written, document(), support);
  EXPECT_EQ(written["plane"], "XZ");
  // With Y along the document's Z and the normal along minus Y, a right-handed frame has its X
  // along the document's X.
  EXPECT_EQ(written["frame"]["yAxis"], json({{"x", 0.0}, {"y", 0.0}, {"z", 1.0}}));
  EXPECT_EQ(written["frame"]["normal"], json({{"x", 0.0}, {"y", -1.0}, {"z", 0.0}}));
  EXPECT_FALSE(written.contains("supportIssue"));

  ASSERT_TRUE(resolve_support(document(), {{"face", "fc:1.5"}}, "A sketch", test_curved_hint, support, refusal));
  // Starts from an empty object so that the plane written above cannot linger beside the face.
  written = json::object();
  support_to_json(written, support);
  add_support_issue(written, document(), support);
  EXPECT_EQ(written["face"], "fc:1.5");
  // A face support carries the key with null when it has no issue, while a base plane has no key.
  // This check must come before the next one, because reading a missing key of a non-const json
  // inserts null and would make that comparison pass.
  ASSERT_TRUE(written.contains("supportIssue"));
  EXPECT_EQ(written["supportIssue"], nullptr);
}

}  // namespace
}  // namespace kelvo::bus
