// Runs of sketch curves and body edges resolved on real sketches and real box bodies: the travel
// order and direction from where the ends meet, whatever order they were named in, and each way a
// run is refused, worded for the role it plays.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "geometry_family.hpp"
#include "modelling/curve_chains.hpp"

namespace kelvo::bus {
namespace {

using test::sketch_line;

// Creates sketches and boxes through commands, resolves lists of ids into a chain, and checks
// either the travel order and directions or the refusal's code, wording and entities. An empty
// optional means the chain was accepted, so ASSERT_FALSE on a call reads as success. Ids are
// written out literally, so sketches and bodies must be made in the order that gives them those
// numbers. The last test skips the document and orders members built by hand.
const ChainRole kSweepPath{"Path", "path", "sweep"};

// Shared steps for the tests that need a document: one draws a sketch, the other resolves ids
// against that same document.
struct CurveChains : test::GeometryFamily {
  // A sketch of the given curves; its number is returned.
  int sketch_of(json curves) {
    const json made_sketch = made("sketch.new", {{"plane", "XY"}});
    const std::string id = made_sketch.value("sketchId", made_sketch.value("id", std::string()));
    made("sketch.draw", {{"sketchId", id}, {"curves", std::move(curves)}});
    // Drops the three-character prefix, so "sk:2" gives 2. If neither key held an id, the string
    // is empty and substr throws, which fails the test.
    return std::stoi(id.substr(3));
  }

  std::optional<Outcome> resolve(const json& ids, feature::CurveChain& chain, const ChainRole& role = kSweepPath) {
    return resolve_curve_chain(document(), ids, role, chain);
  }
};

// Lists directions in travel order, not naming order: with order {0, 2, 1}, the second value
// belongs to members[2].
std::vector<bool> directions(const feature::CurveChain& chain) {
  std::vector<bool> forward;
  for (const std::size_t i : chain.order) forward.push_back(chain.members[i].forward);
  return forward;
}

TEST_F(CurveChains, MembersAreTravelledWhereTheirEndsMeetWhateverTheNamingOrder) {
  // The sketch numbers are asserted because the cases below spell them out in their curve ids.
  ASSERT_EQ(sketch_of({sketch_line(0, 0, 10, 0), sketch_line(10, 0, 10, 5)}), 1);
  ASSERT_EQ(sketch_of({sketch_line(0, 0, 10, 0), sketch_line(20, 0, 10, 0)}), 2);
  ASSERT_EQ(sketch_of({sketch_line(0, 0, 4, 0), sketch_line(4, 0, 4, 4), sketch_line(4, 4, 0, 4),
                       sketch_line(0, 4, 0, 0)}),
            3);
  struct Case {
    std::vector<std::string> ids;
    std::vector<std::size_t> order;
    std::vector<bool> forward;
  };
  // The order holds positions in the list of ids, not curve numbers: {0, 2, 1, 3} over cu:3.2,
  // cu:3.0, cu:3.3, cu:3.1 travels 3.2, 3.3, 3.0, 3.1. For cu:1.1 then cu:1.0, travel starts at
  // (10, 5), passes (10, 0) and ends at (0, 0), so both run against their drawn direction.
  const std::vector<Case> cases = {
      {{"cu:1.0", "cu:1.1"}, {0, 1}, {true, true}},
      // The first free end met is the end of cu:1.1: the same run, the other way round.
      {{"cu:1.1", "cu:1.0"}, {0, 1}, {false, false}},
      // Drawn head to head: the second is travelled backwards.
      {{"cu:2.0", "cu:2.1"}, {0, 1}, {true, false}},
      // A closed square starts where the first member named starts and runs its way.
      {{"cu:3.2", "cu:3.0", "cu:3.3", "cu:3.1"}, {0, 2, 1, 3}, {true, true, true, true}},
      {{"cu:3.1", "cu:3.3", "cu:3.2", "cu:3.0"}, {0, 2, 1, 3}, {true, true, true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(json(c.ids).dump());
    feature::CurveChain chain;
    ASSERT_FALSE(resolve(c.ids, chain));
    EXPECT_EQ(chain.order, c.order);
    EXPECT_EQ(directions(chain), c.forward);
    EXPECT_FALSE(chain.along_model);
    ASSERT_NE(chain.sketch, nullptr);
    EXPECT_EQ(chain_member_ids(chain), c.ids);  // naming order kept
    // Neighbours in travel order must share a node. A member travelled backwards is left at its
    // start node and entered at its end node, hence the swapped choice on the two sides.
    for (std::size_t k = 1; k < chain.order.size(); ++k) {
      const feature::ChainMember& before = chain.members[chain.order[k - 1]];
      const feature::ChainMember& after = chain.members[chain.order[k]];
      EXPECT_EQ(before.forward ? before.end_node : before.start_node,
                after.forward ? after.start_node : after.end_node);
    }
  }
}

TEST_F(CurveChains, ASingleRingIsItsOwnRunAndTravelsAsDrawn) {
  sketch_of({{{"type", "circle"}, {"center", {{"x", 0}, {"y", 0}}}, {"radius", 3}}, sketch_line(10, 0, 20, 0)});
  feature::CurveChain chain;
  ASSERT_FALSE(resolve(json{"cu:1.0"}, chain));
  // A circle has no free end to match with another curve, so its order is just itself.
  EXPECT_EQ(chain.order, std::vector<std::size_t>{0});
  EXPECT_TRUE(chain.members[0].closed);
  EXPECT_TRUE(chain.members[0].forward);
  EXPECT_EQ(chain.members[0].start_node, 0u);  // no ordering ran

  std::vector<CurveGeometry> geometries;
  feature::CurveChain line;
  ASSERT_FALSE(resolve(json{"cu:1.1"}, line));
  // The geometries come back through the last argument, one entry for the single member here.
  ASSERT_FALSE(check_chain_travellable(line, kSweepPath, geometries));
  ASSERT_EQ(geometries.size(), 1u);
  EXPECT_EQ(geometries[0].kind, CurveGeometryKind::line);
}

TEST_F(CurveChains, EndsMeetWithinOneTenMillionthOfAMillimetre) {
  // The gaps from (10, 0) fall on either side of the 1e-7 limit: 0.5e-7 still meets, while 2e-7
  // leaves two separate pieces.
  sketch_of({sketch_line(0, 0, 10, 0), sketch_line(10 + 0.5e-7, 0, 10, 5), sketch_line(10 + 2e-7, 0, 10, -5)});
  feature::CurveChain chain;
  EXPECT_FALSE(resolve(json{"cu:1.0", "cu:1.1"}, chain));
  feature::CurveChain apart;
  const std::optional<Outcome> refusal = resolve(json{"cu:1.0", "cu:1.2"}, apart);
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->error.messageMark->id, "sketch.chain_separate_pieces");
  EXPECT_EQ(refusal->error.entities, (std::vector<std::string>{"cu:1.0", "cu:1.2"}));
}

TEST_F(CurveChains, EachFaultIsRefusedInTheWordsOfTheRole) {
  // Two bodies are needed so that eg:1.3 and eg:2.3 both exist when one path names them together.
  made("body.box", {{"width", 10}, {"depth", 20}, {"height", 30}});
  made("body.box", {{"width", 5}, {"depth", 5}, {"height", 5}});
  // sk:1: a star of three lines, a circle, a point, a line whose ends meet, and a loose line.
  sketch_of({sketch_line(0, 0, 5, 0), sketch_line(0, 0, 0, 5), sketch_line(0, 0, -5, 0),
             {{"type", "circle"}, {"center", {{"x", 20}, {"y", 20}}}, {"radius", 2}},
             {{"type", "point"}, {"start", {{"x", 30}, {"y", 30}}}},
             {{"type", "arc"}, {"center", {{"x", 40}, {"y", 0}}}, {"radius", 1}, {"startAngle", 0}, {"endAngle", 359.99999999}},
             sketch_line(50, 0, 60, 0)});
  // Gives cu:2.0 a real sketch to come from. No third sketch is made, so cu:3.0 exercises the
  // longer message that also says sk:3 is absent.
  sketch_of({sketch_line(0, 0, 1, 0)});  // sk:2

  // The three strings fill different places in a message: "Spine" opens a sentence, "spine" is the
  // noun inside one, and the third names the owner, as in "A sweep's path".
  const ChainRole bend{"Bend line", "bend line", "bend"};
  const ChainRole rib{"Spine", "spine", "rib"};
  // An empty message means the wording is not compared; code, message id and entities still are.
  struct Case {
    json ids;
    ChainRole role;
    std::string code, message_id, message;
    std::vector<std::string> entities;
  };
  // The arc cu:1.5 stops at 359.99999999 degrees on radius 1, so its ends lie about 1.7e-10 apart,
  // within the meeting limit, and it counts as having no direction. Position matters for an absent
  // sketch: cu:9.0 in the lead is UNKNOWN_ENTITY, while cu:3.0 after cu:1.6 is refused for
  // spanning sketches.
  const std::vector<Case> cases = {
      {{"cu:1.0", "cu:1.1", "cu:1.2"}, kSweepPath, "INVALID_ARGUMENT", "sketch.chain_branches",
       "A sweep's path has to be one unbranched run, and 3 of the curves named meet at one point: cu:1.0, cu:1.1, "
       "cu:1.2.",
       {"cu:1.0", "cu:1.1", "cu:1.2"}},
      {{"cu:1.3", "cu:1.6"}, kSweepPath, "INVALID_ARGUMENT", "sketch.chain_ring_with_others",
       "Path curve cu:1.3 closes on itself, so it cannot be joined to the other 1 curve named.", {"cu:1.3"}},
      {{"cu:1.6", "cu:1.4"}, rib, "INVALID_ARGUMENT", "sketch.chain_curve_is_point",
       "Spine curve cu:1.4 is a point, and a spine travels along curves.", {"cu:1.4"}},
      {{"cu:1.5"}, kSweepPath, "INVALID_ARGUMENT", "sketch.chain_curve_no_direction",
       "Path curve cu:1.5 begins and ends at the same point, so there is no direction to travel along it.", {"cu:1.5"}},
      {{"cu:1.6", "cu:1.6"}, bend, "INVALID_ARGUMENT", "sketch.chain_curve_named_twice",
       "Curve cu:1.6 is named twice.", {"cu:1.6"}},
      {{"eg:1.3", "cu:1.0"}, kSweepPath, "INVALID_ARGUMENT", "sketch.chain_edge_then_not_edge",
       "This path began with the body edge eg:1.3, and \"cu:1.0\" is not a body edge, so it mixes two kinds of curve.",
       {"eg:1.3", "cu:1.0"}},
      {{"cu:1.0", "eg:1.3"}, kSweepPath, "INVALID_ARGUMENT", "sketch.chain_curve_then_edge",
       "This path began with the sketch curve cu:1.0, and \"eg:1.3\" is a body edge, so it mixes two kinds of curve.",
       {"cu:1.0", "eg:1.3"}},
      {{"pr:1.0"}, kSweepPath, "INVALID_ARGUMENT", "sketch.chain_names_profile",
       "\"pr:1.0\" is a profile, and a path is made of curves.", {"pr:1.0"}},
      {{"bd:1"}, kSweepPath, "INVALID_ARGUMENT", "sketch.chain_lead_not_curve_or_edge",
       "\"bd:1\" is not a sketch curve or a body edge ID.", {"bd:1"}},
      {{"cu:1.6", "cu:2.0"}, kSweepPath, "INVALID_ARGUMENT", "sketch.chain_spans_sketches",
       "Path curve cu:2.0 is from sk:2 and cu:1.6 is from sk:1, so this path spans two sketches.", {"cu:1.6", "cu:2.0"}},
      {{"cu:1.6", "cu:3.0"}, kSweepPath, "INVALID_ARGUMENT", "sketch.chain_spans_sketches",
       "Path curve cu:3.0 is from sk:3 and cu:1.6 is from sk:1, so this path spans two sketches. There is no sk:3 in "
       "this document at all.",
       {"cu:1.6", "cu:3.0"}},
      {{"cu:9.0"}, kSweepPath, "UNKNOWN_ENTITY", "entity.unknown_sketch", "No sketch sk:9 exists in this document.",
       {"sk:9"}},
      {{"cu:1.6", "cu:1.99"}, kSweepPath, "INVALID_ARGUMENT", "sketch.sketch_curve", "", {"cu:1.99"}},
      {{"eg:1.3", "eg:1.3"}, kSweepPath, "INVALID_ARGUMENT", "sketch.chain_edge_named_twice",
       "Path edge eg:1.3 is named twice.", {"eg:1.3"}},
      {{"eg:1.3", "eg:2.3"}, kSweepPath, "INVALID_ARGUMENT", "sketch.chain_spans_bodies",
       "Path edge eg:2.3 belongs to bd:2 and eg:1.3 belongs to bd:1, so this path spans two bodies.",
       {"eg:1.3", "eg:2.3"}},
      {{"eg:1.3", "eg:1.99"}, kSweepPath, "UNKNOWN_ENTITY", "body_edge.missing", "Body bd:1 has no edge eg:1.99.",
       {"eg:1.99", "bd:1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ids.dump());
    // A fresh chain for each case, so nothing written during an earlier refusal carries over.
    feature::CurveChain chain;
    const std::optional<Outcome> refusal = resolve(c.ids, chain, c.role);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(wire_code(refusal->error.code), c.code);
    EXPECT_EQ(refusal->error.messageMark->id, c.message_id);
    if (!c.message.empty()) {
      EXPECT_EQ(refusal->error.message, c.message);
    }
    EXPECT_EQ(refusal->error.entities, c.entities);
  }

  // A role without a branch of its own falls to the `other` branch, underscored.
  feature::CurveChain chain;
  const std::optional<Outcome> point = resolve(json{"cu:1.4"}, chain, bend);
  ASSERT_TRUE(point);
  EXPECT_EQ(point->error.message, "Curve cu:1.4 is a point, and a bend_line travels along curves.");
  // The space in "bend line" becomes an underscore in the argument, and the `other` branch prints
  // that form as it stands.
  EXPECT_EQ(point->error.messageArgs["noun"], "bend_line");
  EXPECT_EQ(point->error.messageArgs["owner"], "bend");
  EXPECT_EQ(point->error.hintMark->id, "sketch.chain_curve_is_point.hint");
}

TEST_F(CurveChains, BodyEdgesChainInDocumentAxesThroughTheirPolylines) {
  made("body.box", {{"width", 10}, {"depth", 20}, {"height", 30}});
  // The twelve edges of a box meet three at each corner; find two that share one.
  const auto ends_of = [&](int edge) {
    feature::CurveChain one;
    // EXPECT is used because ASSERT returns without a value and this lambda returns a member. If
    // the edge were refused with no members, at(0) would throw.
    EXPECT_FALSE(resolve(json{"eg:1." + std::to_string(edge)}, one));
    return one.members.at(0);
  };
  const auto meet = [](const Vec3& a, const Vec3& b) {
    return std::abs(a.x - b.x) + std::abs(a.y - b.y) + std::abs(a.z - b.z) < 1e-9;
  };
  const feature::ChainMember first = ends_of(0);
  // The neighbour is searched for so that the test does not depend on how a box numbers its edges.
  // -1 means not found yet and also keeps the loop running.
  int neighbour = -1;
  for (int e = 1; e < 12 && neighbour < 0; ++e) {
    const feature::ChainMember other = ends_of(e);
    // All four pairings are tried, since two edges that share a corner may each start or end
    // there.
    if (meet(first.start, other.start) || meet(first.start, other.end) || meet(first.end, other.start) ||
        meet(first.end, other.end)) {
      neighbour = e;
    }
  }
  ASSERT_GE(neighbour, 0);
  const std::string second = "eg:1." + std::to_string(neighbour);
  feature::CurveChain chain;
  ASSERT_FALSE(resolve(json{"eg:1.0", second}, chain));
  // Edges set along_model and the body, where sketch curves leave the flag false and set the
  // sketch.
  EXPECT_TRUE(chain.along_model);
  ASSERT_NE(chain.body, nullptr);
  EXPECT_EQ(chain.body->id, "bd:1");
  EXPECT_EQ(chain.order.size(), 2u);
  EXPECT_EQ(feature::chain_curve_refs(chain).size(), 2u);
  const double length = std::hypot(std::hypot(first.end.x - first.start.x, first.end.y - first.start.y),
                                   first.end.z - first.start.z);
  // Edge 0 may lie along any axis, so any of the box's three sizes is accepted.
  EXPECT_TRUE(std::abs(length - 10) < 1e-9 || std::abs(length - 20) < 1e-9 || std::abs(length - 30) < 1e-9) << length;
}

// A command that builds its members itself (a composite curve of edges in space) has them ordered
// the same way, in three dimensions.
TEST(CurveChainOrdering, MembersACallerBuiltAreOrderedInSpace) {
  const ChainRole composite{"Curve", "chain", "composite curve"};
  // Sets just the name and the two ends; the other fields keep their defaults. The name is what
  // refusals quote and list as entities.
  const auto member = [](std::string text, Vec3 start, Vec3 end) {
    feature::ChainMember m;
    m.text = std::move(text);
    m.start = start;
    m.end = end;
    return m;
  };
  feature::CurveChain chain;
  // Named out of order on purpose: a ends at the origin, c runs from there to (1, 0, 0), and b
  // goes on from that point, giving {0, 2, 1}.
  chain.members = {member("a", {0, 0, 5}, {0, 0, 0}), member("b", {1, 0, 0}, {1, 1, 1}),
                   member("c", {0, 0, 0}, {1, 0, 0})};
  ASSERT_FALSE(order_curve_chain(chain, composite, chain.order));
  EXPECT_EQ(chain.order, (std::vector<std::size_t>{0, 2, 1}));
  EXPECT_EQ(directions(chain), (std::vector<bool>{true, true, true}));
  // Ordering writes node numbers back into the members, the first one met being 1; the lone circle
  // above keeps 0.
  EXPECT_EQ(chain.members[0].start_node, 1u);

  struct Case {
    std::vector<feature::ChainMember> members;
    std::string message;
    std::vector<std::string> entities;
  };
  // In the second case a and b start at the origin and c ends there, so three ends meet. In the
  // third the lines differ only in z, so matching ends by x and y alone would wrongly join them.
  const std::vector<Case> cases = {
      {{member("a", {0, 0, 0}, {1, 0, 0}), member("b", {1, 0, 0}, {1, 0, 0})},
       "Curve b begins and ends at the same point, so there is no direction to travel along it.", {"b"}},
      {{member("a", {0, 0, 0}, {1, 0, 0}), member("b", {0, 0, 0}, {0, 1, 0}), member("c", {0, 0, 1}, {0, 0, 0})},
       "A composite curve's chain has to be one unbranched run, and 3 of the curves named meet at one point: a, b, c.",
       {"a", "b", "c"}},
      {{member("a", {0, 0, 0}, {1, 0, 0}), member("b", {0, 0, 1}, {1, 0, 1})},
       "A composite curve's chain has to be one unbranched run, and the curves named fall into separate pieces that "
       "do not meet.",
       {"a", "b"}},
  };
  for (const Case& c : cases) {
    feature::CurveChain refused;
    refused.members = c.members;
    const std::optional<Outcome> refusal = order_curve_chain(refused, composite, refused.order);
    ASSERT_TRUE(refusal) << c.message;
    EXPECT_EQ(refusal->error.message, c.message);
    EXPECT_EQ(refusal->error.entities, c.entities);
    // The owner is underscored as well: "composite curve" becomes "composite_curve" in the
    // arguments, while the message keeps the space.
    EXPECT_EQ(refusal->error.messageArgs["owner"], "composite_curve");
  }
}

}  // namespace
}  // namespace kelvo::bus
