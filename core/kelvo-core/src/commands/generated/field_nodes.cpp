// The node list a client writes: each node read key by key in its kind's order, refused at the
// first key or number that does not fit, then checked as a whole and normalised by the field's own
// checks; and the schema of one node.
#include "field_nodes.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "kelvo/messages.hpp"

namespace kelvo::bus {
namespace field_nodes_detail {

using namespace field;

// An input that names no node at all (negative, fractional past the range, not a number): the
// check that inputs come earlier refuses it with the rest.
constexpr std::uint32_t kNoNode = std::numeric_limits<std::uint32_t>::max();

// A value that is not a number reads as 0 and is not refused, so a wrongly typed parameter still
// fills its place in the node and the check of the whole list meets it as a zero.
double number_of(const json& value) { return value.is_number() ? value.get<double>() : 0.0; }
// An axis left out reads as 0 as well: a point sent as {"x": 4} becomes 4, 0, 0, and a point that
// is no object at all becomes the origin.
double member_number(const json& object, const char* name) {
  if (!object.is_object()) return 0.0;
  const auto found = object.find(name);
  return found == object.end() ? 0.0 : number_of(*found);
}

// A fraction is cut toward zero, so 2.9 names node 2. Whether the node named comes earlier is not
// decided here, since this function does not know the position of the node being read.
std::uint32_t input_of(const json& value) {
  if (!value.is_number()) return kNoNode;
  const double position = std::trunc(value.get<double>());
  // Written as a negated range so that NaN, which fails both comparisons, also lands here. The
  // test must precede the cast, because converting a double outside the integer's range is
  // undefined behaviour.
  if (!(position >= 0.0 && position < static_cast<double>(kNoNode))) return kNoNode;
  return static_cast<std::uint32_t>(position);
}

constexpr MessageTemplate kParseHint{
    "field_nodes.hint",
    "Each node takes only its own type's keys - body.field's description lists them - and an operation names "
    "EARLIER nodes by position in of, counted from 0. The LAST node is the body."};

// Builds the one shape every refusal of the parser takes: the rendered sentence for reading, with
// its id, template and arguments beside it so it can be rendered again. The hint is the same for
// all of them. It leaves ok alone; only the end of parse_field_nodes sets that to true.
FieldNodesParse refused(std::string_view id, std::string_view text, json args = json::object()) {
  FieldNodesParse parse;
  parse.message_id = std::string(id);
  parse.message_template = std::string(text);
  parse.hint_id = std::string(kParseHint.id);
  parse.hint_template = std::string(kParseHint.text);
  parse.message = render_message(text, args);
  parse.hint = render_message(kParseHint.text, args);
  // Moved last, since both renders above still read args.
  parse.message_args = std::move(args);
  return parse;
}

// The arguments that name a node's kind in a parse refusal.
json kind_args(std::size_t node, std::string_view type) {
  // The article travels as an argument because the templates choose between "a" and "an" with a
  // select on it.
  return {{"node", node}, {"type", type}, {"article", article_of(type)}};
}

// One element read into a node; the refusal when a key does not fit.
std::optional<FieldNodesParse> read_node(const json& element, std::size_t position, Node& node) {
  // The checks run from the outside in: object, type, stray keys, half-given grading, and only
  // then the values. Nothing is written to node until the first four have passed; a key missing
  // after that leaves it half filled, and the caller drops it with the refusal.
  if (!element.is_object()) return refused("field_nodes.not_object", "Node {node} is not an object with a type.", {{"node", position}});
  const auto type_member = element.find("type");
  // Asking for a string from a member of another type would throw, so a missing type and a type
  // that is not text both become empty text and go through the same lookup as a misspelt one.
  const std::string type =
      type_member != element.end() && type_member->is_string() ? type_member->get<std::string>() : std::string();
  const std::optional<FieldNodeKind> kind = kind_named(type);
  if (!kind) {
    return refused("field_nodes.unknown_type", "Node {node} has no type Kelvo knows (\"{type}\").",
                   {{"node", position}, {"type", type}});
  }
  // The kind's own value is the index, so the table must list its entries in the order of the
  // enum.
  const KindEntry& entry = kind_table()[static_cast<std::size_t>(*kind)];
  for (const auto& [key, value] : element.items()) {
    if (key == "type") continue;
    if (std::any_of(entry.keys.begin(), entry.keys.end(), [&](const NodeKey& k) { return k.name == key; })) continue;
    // Lists the kind's keys for the sentence: with center, size and rounding, rest is "center,
    // size" and last is "rounding", giving "center, size and rounding". One or two keys have their
    // own plural branches that do not use rest. A kind needs at least one key, or front and back
    // below would have nothing to return.
    std::vector<std::string> names;
    for (const NodeKey& k : entry.keys) names.emplace_back(k.name);
    std::string rest;
    for (std::size_t i = 0; i + 1 < names.size(); ++i) rest += (i ? ", " : "") + names[i];
    json args = kind_args(position, type);
    args.update({{"count", names.size()}, {"first", names.front()}, {"rest", rest}, {"last", names.back()}, {"key", key}});
    return refused("field_nodes.wrong_key",
                   "Node {node} is {article, select, an {an} other {a}} {type}, which takes {count, plural, one "
                   "{{last}} =2 {{first} and {last}} other {{rest} and {last}}} - not {key}.",
                   std::move(args));
  }
  // Having a cap marks the kind as an infill here; the cap's value is not used. Exactly one of
  // start and end is refused before the key loop, which looks at one key at a time and would treat
  // the absent one by its own fallback. Both or neither pass.
  if (infill_cap(*kind).has_value() && element.contains("start") != element.contains("end")) {
    json args = kind_args(position, type);
    args.update({{"missing", element.contains("start") ? "end" : "start"},
                 {"gyroid", *kind == FieldNodeKind::gyroid ? "yes" : "no"}});
    return refused("field_nodes.grading_half",
                   "Node {node} is {article, select, an {an} other {a}} {type} and needs {missing, select, end {end "
                   "beside start} other {start beside end}} - {gyroid, select, yes {its wall is graded} other {its "
                   "struts are graded}} from one to the other.",
                   std::move(args));
  }
  node.kind = *kind;
  // Walks the table's keys and not the client's, because parameters is a flat list whose numbers
  // are known only by position. A sphere with center 1, 2, 3 and radius 5 becomes 1, 2, 3, 5
  // whichever key was written first.
  for (const NodeKey& key : entry.keys) {
    const auto member = element.find(key.name);
    if (member == element.end()) {
      switch (key.fallback) {
        case KeyDefault::none: {
          json args = kind_args(position, type);
          args["key"] = key.name;
          return refused("field_nodes.missing_key",
                         "Node {node} is {article, select, an {an} other {a}} {type} and needs {key}.", std::move(args));
        }
        case KeyDefault::zero: node.parameters.push_back(0.0); break;
        // Three numbers, as a point that was given would add, so the parameters after it keep
        // their positions.
        case KeyDefault::origin: node.parameters.insert(node.parameters.end(), {0.0, 0.0, 0.0}); break;
        // Repeats the last number pushed, so in the table such a key must come straight after the
        // one it copies and can never be first. A capsule with radius 4 and no endRadius gets 4,
        // 4.
        case KeyDefault::same_as_before: node.parameters.push_back(node.parameters.back()); break;
      }
      // The breaks above leave only the switch; without this the code below would read through
      // member, which points at nothing.
      continue;
    }
    switch (key.form) {
      case KeyForm::point:
        for (const char* axis : {"x", "y", "z"}) node.parameters.push_back(member_number(*member, axis));
        break;
      case KeyForm::number: node.parameters.push_back(number_of(*member)); break;
      // Each point adds four numbers, so three points add twelve. Anything but a list adds none,
      // which leaves judging the count to the check of the whole list.
      case KeyForm::points:
        if (member->is_array()) {
          for (const json& point : *member) {
            for (const char* axis : {"x", "y", "z", "radius"}) node.parameters.push_back(member_number(point, axis));
          }
        }
        break;
      // Inputs go to their own list, in the order written, because order matters: subtract takes
      // the others from the first. An entry that names no node keeps its place as kNoNode.
      case KeyForm::inputs:
        if (member->is_array()) {
          for (const json& input : *member) node.inputs.push_back(input_of(input));
        }
        break;
    }
  }
  return std::nullopt;
}

}  // namespace field_nodes_detail

// Stops at the first refusal, so a client hears of one problem at a time and never receives part
// of a list.
FieldNodesParse parse_field_nodes(const json& list) {
  using namespace field_nodes_detail;
  if (!list.is_array()) return refused("field_nodes.not_list", "nodes must be a list.");
  std::vector<Node> nodes;
  // Limits only the memory set aside up front, so a huge list cannot claim it all before its first
  // node has been read. The loop still reads every element.
  nodes.reserve(std::min(list.size(), kMaxNodes + 1));
  for (std::size_t position = 0; position < list.size(); ++position) {
    Node node;
    if (std::optional<FieldNodesParse> refusal = read_node(list[position], position, node)) return std::move(*refusal);
    nodes.push_back(std::move(node));
  }
  // Runs once all nodes are read, since it judges them together. The problem's own message is
  // nested as a payload with its id and arguments, so it can be rendered along with the sentence
  // round it.
  if (std::optional<FieldProblem> problem = settle_field_nodes(nodes)) {
    return refused("field_nodes.problem", "Node {node}: {problem}.",
                   {{"node", problem->node},
                    {"problem", message_payload(problem->message, problem->message_id,
                                                message_arguments_json(problem->message_args))}});
  }
  FieldNodesParse parse;
  parse.ok = true;
  parse.nodes = std::move(nodes);
  return parse;
}

namespace field_nodes_detail {

json coordinate_schema(const char* axis) {
  return {{"type", "number"},
          {"minimum", -10000000},
          {"maximum", 10000000},
          {"description", std::string("Millimetres along the document's ") + axis + " axis."}};
}

// Asks for all three axes and no others, which is stricter than member_number, where a missing
// axis counts as 0.
json point_schema(std::string description) {
  return {{"type", "object"},
          {"description", std::move(description)},
          {"properties", {{"x", coordinate_schema("X")}, {"y", coordinate_schema("Y")}, {"z", coordinate_schema("Z")}}},
          {"required", {"x", "y", "z"}},
          {"additionalProperties", false}};
}

// A schema minimum is inclusive, so a tiny positive one is what keeps zero out of lengths that
// must be more than nothing.
json node_length_schema(std::string description) {
  return {{"type", "number"}, {"minimum", 0.000001}, {"maximum", 10000000}, {"description", std::move(description)}};
}

// For numbers where zero or less has a meaning: rounding and blend start at 0, while distance goes
// negative to shrink.
json bounded_number(double least, std::string description) {
  return {{"type", "number"}, {"minimum", least}, {"maximum", 10000000}, {"description", std::move(description)}};
}

// This text is kept by hand, unlike the enum of types beside it, so a change to a kind's keys in
// the table has to be repeated here.
std::string type_description() {
  return "What this node is. Shapes: sphere (center, radius); box (center, size, rounding); capsule (start, end, "
         "radius, endRadius); cylinder (start, end, radius); torus (center, axis, majorRadius, minorRadius); halfSpace "
         "(point, normal: everything on the side the normal faces away from); gyroid (cellSize, thickness, "
         "endThickness, start, end) and the strut infills cubicLattice, bccLattice and octetLattice (cellSize, radius, "
         "endRadius, start, end), which fill all of space until intersected with a shape; skeleton (points: a smooth "
         "skin through 2 to 64 points, each with its own radius). Operations on EARLIER nodes named by position in "
         "of: union, intersect and subtract (of, blend: the radius of the fillet where the inputs meet), offset (of, "
         "distance) and shell (of, thickness: the wall left inside the input's surface).";
}

}  // namespace field_nodes_detail

// One flat schema serves every kind: it holds the keys of all of them and requires only type.
// Which keys belong to which kind is left to read_node. The enum follows the kind table by itself,
// but a new key must be added to properties by hand, because additionalProperties is false.
json field_node_schema() {
  using namespace field_nodes_detail;
  json types = json::array();
  for (const KindEntry& entry : kind_table()) types.push_back(entry.type);
  const json skeleton_point = {
      {"type", "object"},
      {"properties",
       {{"x", coordinate_schema("X")},
        {"y", coordinate_schema("Y")},
        {"z", coordinate_schema("Z")},
        {"radius", node_length_schema("How thick the skin is at this point: its radius, mm.")}}},
      {"required", {"x", "y", "z", "radius"}},
      {"additionalProperties", false}};
  // Limits that depend on another key stand only in the descriptions, as a schema bound here is a
  // fixed number. With a cellSize of 8 the strut radius may reach 3 for a cubicLattice, 2 for a
  // bccLattice and 1.2 for an octetLattice. Likewise minItems of 1 suits offset and shell, and the
  // two that union needs are told in words.
  const json properties = {
      {"type", {{"type", "string"}, {"enum", types}, {"description", type_description()}}},
      {"of",
       {{"type", "array"},
        {"minItems", 1},
        {"items", {{"type", "integer"}, {"minimum", 0}, {"maximum", 255}}},
        {"description",
         "The positions, counted from 0, of the EARLIER nodes an operation combines: union, intersect and subtract "
         "two or more (subtract takes the others from the first), offset and shell exactly one."}}},
      {"points",
       {{"type", "array"},
        {"minItems", 2},
        {"maxItems", 64},
        {"items", skeleton_point},
        {"description",
         "A skeleton's points in order, 2 to 64 points, each in a different place from the one before it: the skin "
         "follows a smooth curve through them."}}},
      {"center", point_schema("A centre, millimetres, Z-up.")},
      {"size", point_schema("A box's FULL size along X, Y and Z, millimetres; each must be more than 0.")},
      {"start", point_schema("A capsule's or cylinder's first end, or where an infill's grading starts; millimetres, "
                             "Z-up. An infill takes start and end together, or neither.")},
      {"end", point_schema("A capsule's or cylinder's second end, or where an infill's grading ends; millimetres, "
                           "Z-up.")},
      {"axis", point_schema("The direction a torus turns about; any length but zero.")},
      {"point", point_schema("A point on a halfSpace's plane, millimetres, Z-up.")},
      {"normal", point_schema("The direction a halfSpace's plane faces, OUT of the material; any length but zero.")},
      {"radius",
       node_length_schema("A radius, mm: of a sphere, a cylinder, a capsule at its start, or the struts of a lattice "
                     "infill - at most three eighths of its cellSize for a cubicLattice, a quarter for a bccLattice "
                     "and three twentieths for an octetLattice.")},
      {"endRadius",
       node_length_schema("A capsule's radius at its end, or a lattice's strut radius at its end of the grading, mm, under "
                     "the same caps as radius. Defaults to radius.")},
      {"majorRadius", node_length_schema("A torus' radius from its centre to the middle of its tube, mm.")},
      {"minorRadius", node_length_schema("A torus' tube radius, mm.")},
      {"thickness",
       node_length_schema("A gyroid's wall thickness, mm, at most a quarter of its cellSize; or the wall a shell leaves "
                     "inside its input's surface.")},
      {"endThickness",
       node_length_schema("A gyroid's wall thickness at the end of its grading, mm, at most a quarter of its cellSize. "
                     "Defaults to thickness.")},
      {"cellSize", node_length_schema("How often an infill repeats along X, Y and Z, mm.")},
      {"rounding", bounded_number(0, "A box's edge and corner radius, mm, at most half its least side. Defaults to 0, "
                                     "a sharp box.")},
      {"blend", bounded_number(0, "The radius, mm, of the smooth fillet grown where an operation's inputs meet. "
                                  "Defaults to 0, a sharp seam.")},
      {"distance", bounded_number(-10000000, "How far, in mm, an offset moves the surface of its input: positive "
                                             "grows it, negative shrinks it.")},
  };
  return {{"type", "object"}, {"properties", properties}, {"required", {"type"}}, {"additionalProperties", false}};
}

}  // namespace kelvo::bus
