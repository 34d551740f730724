// A field's node list as a client writes it: the parse refuses the first key or number that does not
// fit, in order, naming the node; a list that passes is normalised and stored with its defaults.
#include <gtest/gtest.h>

#include "field_nodes.hpp"

namespace kelvo::bus {
namespace {

using namespace field;

// Writes a triple as an object, which serves for positions, directions and a box's side lengths
// alike.
json point(double x, double y, double z) { return {{"x", x}, {"y", y}, {"z", z}}; }
json sphere(double r = 5) { return {{"type", "sphere"}, {"center", point(0, 0, 0)}, {"radius", r}}; }
// Builds an operation node. `inputs` are indexes of nodes in the same list, counted from 0; a
// braced {0} arrives as the array [0], not as the number 0, so a single input is still a list.
json of(const char* type, json inputs) { return {{"type", type}, {"of", std::move(inputs)}}; }
// Overwrites a key the node already has and adds one it lacks, so the same helper can misspell a
// sphere's type or give it a key it does not take. The node is taken by value, so a shared one
// such as `gyroid` stays as it was.
json with(json node, const json& members) {
  node.update(members);
  return node;
}
// `wall` is the key itself, because a gyroid is written with `thickness` and an octetLattice with
// `radius`.
json infill(const char* type, double cell, const char* wall, double value) {
  return {{"type", type}, {"cellSize", cell}, {wall, value}};
}

// One list and what its refusal must say. Without `problem`, `args` is the whole of the refusal's
// arguments; with it, the refusal wraps a finding of the check, and `args` serves just to give the
// node.
struct Refused {
  const char* what;
  json nodes;
  const char* id;
  json args;  // null: not compared
  const char* problem = nullptr;  // the check a "field_nodes.problem" carries
  // Null: not compared. An empty object is compared, and demands that the check sent no arguments.
  json problem_args = nullptr;
};

TEST(FieldNodeList, EachRefusalNamesTheNodeAndTheFirstThingWrongWithIt) {
  // A wall of 1 in a cell of 10 is under the quarter of the cell that a gyroid may reach, so the
  // grading keys added to it below are what its refusals are about.
  const json gyroid = infill("gyroid", 10, "thickness", 1);
  // The limits in numbers: the box's least side is 6, so half of it is 3 and a rounding of 3.5 is
  // over; an octet strut in a cell of 10 may have a radius of 1.5, and 1.6 is over. These measures
  // reach the message as text, so they are compared as strings, while node and input indexes stay
  // numbers.
  const std::vector<Refused> cases = {
      {"not a list", json::object(), "field_nodes.not_list", json::object()},
      {"not an object", json::array({sphere(), 7}), "field_nodes.not_object", {{"node", 1}}},
      {"a type with a capital", json::array({sphere(), with(sphere(), {{"type", "Sphere"}})}), "field_nodes.unknown_type",
       {{"node", 1}, {"type", "Sphere"}}},
      {"no type", json::array({json::object()}), "field_nodes.unknown_type", {{"node", 0}, {"type", ""}}},
      {"a box that names an input",
       json::array({with({{"type", "box"}, {"center", point(0, 0, 0)}, {"size", point(1, 1, 1)}}, {{"of", {0}}})}),
       "field_nodes.wrong_key",
       {{"node", 0}, {"type", "box"}, {"article", "a"}, {"count", 3}, {"first", "center"}, {"rest", "center, size"},
        {"last", "rounding"}, {"key", "of"}}},
      {"a gyroid graded from a start alone", json::array({with(gyroid, {{"start", point(0, 0, 0)}})}), "field_nodes.grading_half",
       {{"node", 0}, {"type", "gyroid"}, {"article", "a"}, {"missing", "end"}, {"gyroid", "yes"}}},
      {"an octetLattice graded to an end alone",
       json::array({with(infill("octetLattice", 10, "radius", 1), {{"end", point(1, 0, 0)}})}),
       "field_nodes.grading_half",
       {{"node", 0}, {"type", "octetLattice"}, {"article", "an"}, {"missing", "start"}, {"gyroid", "no"}}},
      {"a sphere without a radius", json::array({json{{"type", "sphere"}, {"center", point(0, 0, 0)}}}), "field_nodes.missing_key",
       {{"node", 0}, {"type", "sphere"}, {"article", "a"}, {"key", "radius"}}},
      {"two shapes and no operation", json::array({sphere(), sphere()}), "field_nodes.problem", nullptr, "field_check.unused"},
      {"a union of one", json::array({sphere(), of("union", {0})}), "field_nodes.problem", {{"node", 1}, {"problem", nullptr}},
       "field_check.two_inputs", {{"type", "union"}, {"article", "a"}}},
      {"an offset of two", json::array({sphere(), sphere(), with(of("offset", {0, 1}), {{"distance", 1}})}), "field_nodes.problem",
       nullptr, "field_check.one_input", {{"type", "offset"}, {"article", "an"}}},
      {"an operation that names itself", json::array({sphere(), of("intersect", {0, 1})}), "field_nodes.problem", nullptr,
       "field_check.later_input", {{"input", 1}}},
      {"a rounding past half the least side",
       json::array({json{{"type", "box"}, {"center", point(0, 0, 0)}, {"size", point(6, 8, 10)}, {"rounding", 3.5}}}),
       "field_nodes.problem", nullptr, "field_check.rounding_too_big", {{"rounding", "3.5"}, {"half", "3"}}},
      {"an octet strut too thick", json::array({infill("octetLattice", 10, "radius", 1.6)}), "field_nodes.problem", nullptr,
       "field_check.infill_too_thick",
       {{"key", "radius"}, {"value", "1.6"}, {"cap", "twentieths"}, {"most", "1.5"}, {"gyroid", "no"},
        {"type", "octetLattice"}, {"article", "an"}}},
      {"a cylinder with its ends in one place",
       json::array({json{{"type", "cylinder"}, {"start", point(1, 1, 1)}, {"end", point(1, 1, 1)}, {"radius", 1}}}),
       "field_nodes.problem",
       nullptr, "field_check.cylinder_ends", json::object()},
      {"a graded gyroid whose ends coincide",
       json::array({with(gyroid, {{"endThickness", 2}, {"start", point(1, 2, 3)}, {"end", point(1, 2, 3)}})}),
       "field_nodes.problem",
       nullptr, "field_check.grading_ends", {{"gyroid", "yes"}, {"type", "gyroid"}, {"article", "a"}}},
      {"a torus about nothing",
       json::array({json{{"type", "torus"}, {"center", point(0, 0, 0)}, {"axis", point(0, 0, 0)}, {"majorRadius", 5},
                         {"minorRadius", 1}}}),
       "field_nodes.problem", nullptr, "field_check.zero_vector", {{"key", "axis"}, {"type", "torus"}, {"article", "a"}}},
      {"a skeleton doubling back on a point",
       json::array({json{{"type", "skeleton"},
                         {"points", json::array({with(point(0, 0, 0), {{"radius", 1}}), with(point(0, 0, 0), {{"radius", 2}})})}}}),
       "field_nodes.problem", nullptr, "field_check.skeleton_coincident", {{"before", 0}, {"point", 1}}},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.what);
    const FieldNodesParse parse = parse_field_nodes(c.nodes);
    // Leaves the whole test at the first list that is accepted, since such a parse has no refusal
    // to read; the trace above tells which case it was.
    ASSERT_FALSE(parse.ok);
    EXPECT_EQ(parse.message_id, c.id);
    EXPECT_EQ(parse.hint_id, "field_nodes.hint");
    // A refusal by the parse itself is settled here by its full arguments; what follows reads the
    // nested problem, which these refusals do not have.
    if (!c.problem) {
      if (!c.args.is_null()) EXPECT_EQ(parse.message_args, c.args);
      continue;
    }
    const json& problem = parse.message_args["problem"];
    EXPECT_EQ(problem["messageId"], c.problem) << parse.message;
    // A problem without `messageArgs` reads as an empty object, so the cylinder case holds whether
    // the key is left out or empty.
    if (!c.problem_args.is_null()) EXPECT_EQ(problem.value("messageArgs", json::object()), c.problem_args);
    // Just the node is compared: the null `problem` in the union case's `args` stands for a nested
    // object that the lines above examine.
    if (!c.args.is_null()) EXPECT_EQ(parse.message_args["node"], c.args["node"]);
    // The check's message carries neither the node nor the full stop; the wrapper adds both, as in
    // "Node 0: A field body needs at least one node."
    EXPECT_EQ(parse.message, "Node " + parse.message_args["node"].dump() + ": " + problem["message"].get<std::string>() + ".");
  }
}

// Whole sentences are compared here because the ids and arguments above cannot show a wrong
// article or a badly joined list of keys.
TEST(FieldNodeList, RefusalsReadAsSentences) {
  const auto message = [](const json& nodes) { return parse_field_nodes(nodes).message; };
  EXPECT_EQ(message(json::array({with(sphere(), {{"of", {0}}})})), "Node 0 is a sphere, which takes center and radius - not of.");
  EXPECT_EQ(message(json::array({sphere(), of("intersect", {0})})), "Node 1: An intersect combines at least two earlier nodes.");
  EXPECT_EQ(message(json::array({with(infill("gyroid", 10, "thickness", 1), {{"start", point(0, 0, 0)}})})),
            "Node 0 is a gyroid and needs end beside start - its wall is graded from one to the other.");
  // Node 0 is blamed and not node 1: the last node is the body and needs no one to name it, while
  // any earlier one does.
  EXPECT_EQ(message(json::array({sphere(), sphere()})),
            "Node 0: No later node names it, so it would not be part of the body (the body is the LAST node).");
  // An empty array is still a list, so it gets past the list test and is refused by the check,
  // under node 0 though there is no such node.
  EXPECT_EQ(parse_field_nodes(json::array()).message, "Node 0: A field body needs at least one node.");
}

TEST(FieldNodeList, AListThatPassesIsNormalisedWithItsDefaultsFilledIn) {
  // Every node but the last is named by a later one, so none is unused: the intersect takes 0 to 3
  // and the offset takes 4. The capsule has both ends in one place, which is refused for a
  // cylinder and passes here.
  const json nodes = {
      {{"type", "torus"}, {"center", point(0, 0, 0)}, {"axis", point(0, 0, 5)}, {"majorRadius", 6}, {"minorRadius", 1}},
      {{"type", "halfSpace"}, {"point", point(0, 0, 0)}, {"normal", point(3, 0, 4)}},
      {{"type", "capsule"}, {"start", point(1, 1, 1)}, {"end", point(1, 1, 1)}, {"radius", 2}},
      infill("gyroid", 8, "thickness", 2),  // exactly a quarter of its cell
      of("intersect", {0, 1, 2, 2, 3}),
      with(of("offset", {4}), {{"distance", -0.5}}),
  };
  const FieldNodesParse parse = parse_field_nodes(nodes);
  ASSERT_TRUE(parse.ok) << parse.message;
  const std::vector<doc::FieldNodeRecord> records = to_field_node_records(parse.nodes);
  // The indexes below reach up to 5, so a shorter list has to stop the test here.
  ASSERT_EQ(records.size(), 6u);
  // Center, axis, then the two radii, with the axis (0, 0, 5) brought to length 1.
  EXPECT_EQ(records[0].numbers, (std::vector<double>{0, 0, 0, 0, 0, 1, 6, 1}));
  EXPECT_EQ(records[1].type, "halfSpace");
  // The normal (3, 0, 4) has length 5, so it is stored as (0.6, 0, 0.8); the tolerance allows for
  // the rounding of that division.
  EXPECT_NEAR(records[1].numbers[3], 0.6, 1e-15);
  EXPECT_NEAR(records[1].numbers[5], 0.8, 1e-15);
  // The request gives one radius; the second 2 is filled in from it, so both ends are equally
  // thick.
  EXPECT_EQ(records[2].numbers, (std::vector<double>{1, 1, 1, 1, 1, 1, 2, 2}));
  // Cell 8 and wall 2, then the end wall filled in as 2, then six zeros for the start and end that
  // were not given. Those zeros coincide, yet the check of the stored form below must accept them.
  EXPECT_EQ(records[3].numbers, (std::vector<double>{8, 2, 2, 0, 0, 0, 0, 0, 0}));
  // The request gives the intersect no number, and it is stored with a 0.
  EXPECT_EQ(records[4].numbers, std::vector<double>{0});
  // Node 2 is named twice, and both mentions are kept in the order written.
  EXPECT_EQ(records[4].inputs, (std::vector<std::uint32_t>{0, 1, 2, 2, 3}));
  EXPECT_EQ(records[5].numbers, std::vector<double>{-0.5});
  // Read back from the stored form, the list is the one that was checked.
  const std::vector<Node> read = to_field_nodes(records);
  // The check returns the problem it finds, so an empty optional means that the list passes.
  EXPECT_FALSE(check_field_nodes(read).has_value());
  EXPECT_EQ(read[1].kind, FieldNodeKind::half_space);

  const json skeleton = {{"type", "skeleton"},
                         {"points", {with(point(0, 0, 0), {{"radius", 2}}), with(point(10, 0, 0), {{"radius", 1}})}}};
  // The single node is wrapped in an array, since a bare object is refused as not being a list.
  const FieldNodesParse skin = parse_field_nodes(json::array({skeleton}));
  ASSERT_TRUE(skin.ok) << skin.message;
  // The skin is already there on the node that the parse hands back, with no further call.
  EXPECT_NE(skin.nodes[0].skin, nullptr);
}

}  // namespace
}  // namespace kelvo::bus
