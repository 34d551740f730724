// feature.bridge_cage: joins two ends of one freeform body's cage with a tube of new faces, making a
// handle or a tunnel. The ends' faces are deleted as feature.delete_cage deletes them.
#include <algorithm>

#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/refusals.hpp"
#include "modelling/primitive_bodies.hpp"
#include "subdiv_commands.hpp"
#include "document/body.hpp"
#include "mesh/cage_bridge.hpp"

namespace kelvo::bus {
namespace feature_bridge_cage_detail {

// refuse_no_cage puts these words in its refusal, which bridge() asks for once the ends are known
// to be on one body.
const NoCageWords no_cage{"feature.bridge_cage", "bridges two ends of a freeform body's cage"};

// Both kinds are accepted for either end, so the reading step lets through an end that names a
// face and an edge together. bridge() has to catch that mix itself, end by end.
const CageListWords end_words{
    .kinds = {doc::EntityKind::cage_face, doc::EntityKind::cage_edge},
    .wrong_id = {"subdiv.cage_face_cage_edge", "\"{text}\" is not a cage face or cage edge ID."},
    .wrong_id_hint = {"subdiv.cage_face_cage_edge.hint",
                      "An end of a bridge is cage faces (\"cf:<body>.<n>\") or the open cage edges round a hole "
                      "(\"ce:<body>.<n>\"). query.cage lists them; a click on a freeform body's surface selects a face, "
                      "on its frame an edge."},
    .two_bodies = parts_of_two_bodies,
    .two_bodies_hint = {"subdiv.parts_two_different_bodies.hint_subdiv",
                        "feature.bridge_cage joins two ends of ONE body's cage - joining two bodies is not a bridge."},
};
// The {end} argument is the field's own name: "from" selects the wording for the first end, and
// other values fall to the second.
constexpr PlainRefusal end_mixes_kinds{
    ErrorCode::invalid_argument,
    {"The {end, select, from {first end (from)} other {second end (to)}} mixes cage faces and cage edges."},
    {"Send an end as the faces to open there, or as the edges round a hole already there - one kind or the other."}};
// Applies to ends given as faces. The message names one shared face, the first that bridge()
// finds.
constexpr PlainRefusal face_in_both_ends{ErrorCode::invalid_argument,
                                         {"{face} is in both ends of the bridge."},
                                         {"Each end is its own patch of faces - send each face in one of them."}};
// {reason} comes from mesh::bridge_cage_ends, which judges the shape of the ends; the argument
// checks in bridge() have refusals of their own.
constexpr Refusal bridge_refused{
    ErrorCode::invalid_argument, "feature.bridge_cage.refused", "Body {id}'s cage cannot be bridged there: {reason}.",
    "Nothing was changed. Each end is one patch of faces, or the open edges all the way round one hole, and both "
    "ends' edges need the same number of points - Insert Loop or Subdivide adds points where one end has fewer."};

// Both ends share this text, so their rules cannot drift apart; word is "first" or "second" and
// lands in the opening words.
std::string bridge_end_description(const char* word) {
  return std::string("The ") + word +
         " end of the bridge, all of ONE subdiv body: either cage faces (cf:<body>.<n>) that make one patch - they "
         "are deleted and the tube starts from the edge round them - or the open cage edges (ce:<body>.<n>) of a "
         "hole the cage already has, all the way round it. Not both kinds in one end.";
}

// The handler and the command's schema both go through argument_fields for this struct, so
// changing a name, limit or default here changes what callers are told and what is read.
struct BridgeCageArguments {
  CageIdsField from = cage_id_list_field("from", bridge_end_description("first"));
  CageIdsField to = cage_id_list_field("to", bridge_end_description("second"));
  // The minimum of 1 matters to the handler, which casts the value to unsigned before it reaches
  // the mesh code.
  IntegerField faces{"faces",
                     "How many faces long the tube is, end to end (3 by default - enough for it to arch out of the "
                     "wall it leaves; 1 joins the two edges straight).",
                     {.minimum = 1, .maximum = 64, .fallback = 3}};
  SchemaField group = group_field();
};

// Turns the named ids into two mesh::BridgeEnd values, lets the mesh code build the tube on a
// working copy, and records the result as the last step. Each refusal before that step returns
// with the document as it was.
Outcome bridge(Context& context) {
  const BridgeCageArguments& fields = argument_fields<BridgeCageArguments>();
  // The order of the two fields fixes element.list: 0 is from and 1 is to. The loop over side and
  // the "from"/"to" choice in its refusal both depend on that order.
  CageElements read = read_cage_elements(
      context, {&argument_fields<BridgeCageArguments>().from, &argument_fields<BridgeCageArguments>().to}, end_words);
  // Tested before read.body is dereferenced, since a refused read need not have a body.
  if (read.refusal) return std::move(*read.refusal);
  const doc::Body& body = *read.body;
  if (std::optional<Outcome> refusal = refuse_no_cage(body, no_cage)) return std::move(*refusal);
  const doc::Cage* stored = body.cage_part();
  // The edit works on this copy. The stored cage is kept beside it for looking up face numbers and
  // for the edge count.
  const mesh::WorkingCage cage = mesh::cage_from_body(*stored);
  const std::vector<mesh::NamedCageEdge> named = mesh::named_cage_edges(cage);

  // Index 0 is from and 1 is to, as in element.list.
  mesh::BridgeEnd ends[2];
  // Kept outside the loop because the overlap test needs the numbers of both ends once the loop is
  // done; edge numbers are used up within their own side.
  std::vector<std::uint64_t> face_numbers[2];
  // One pass per end, so from is checked in full before to. When both ends are wrong, the refusal
  // is about from.
  for (std::size_t side = 0; side < 2; ++side) {
    std::vector<std::uint64_t> edges;
    for (const CageElement& element : read.elements) {
      if (element.list != side) continue;
      (element.kind == doc::EntityKind::cage_face ? face_numbers[side] : edges).push_back(element.number);
    }
    // The rule holds within one end. Faces in from and rim edges in to are a valid pair and pass.
    if (!face_numbers[side].empty() && !edges.empty()) {
      return Outcome::failure(end_mixes_kinds, {{"end", side == 0 ? "from" : "to"}}, {body.id});
    }
    // An id sent twice must count once: faces 4, 2, 4 become 2, 4. The sorted order is also what
    // the binary search after the loop requires.
    for (std::vector<std::uint64_t>* list : {&face_numbers[side], &edges}) {
      std::sort(list->begin(), list->end());
      list->erase(std::unique(list->begin(), list->end()), list->end());
    }
    // Ids carry face numbers, while the mesh code takes positions, so each number is translated.
    // The check comes first because face_position's result is cast to unsigned without a test of
    // its own.
    for (std::uint64_t number : face_numbers[side]) {
      if (std::optional<Outcome> refusal = check_cage_face_number(body, *stored, number)) return std::move(*refusal);
      ends[side].faces.push_back(static_cast<std::uint64_t>(stored->face_position(number)));
    }
    // Has to pass before the next step, which uses the numbers as indexes into edge_names with no
    // bounds check.
    if (std::optional<Outcome> refusal =
            check_cage_edge_numbers(body, named, static_cast<std::uint32_t>(stored->edges.size()), edges)) {
      return std::move(*refusal);
    }
    // Unlike a face, an edge is handed on by its entry in edge_names, and its number is the index
    // of that entry.
    for (std::uint64_t number : edges) ends[side].edges.push_back(cage.edge_names[number]);
  }
  // Compares face numbers, not positions, so the refusal can name the id the caller sent. With
  // from 2, 4 and to 4, 7 the search fails for 2, finds 4 and refuses with face 4. An end given as
  // edges has an empty list here and passes.
  for (std::uint64_t number : face_numbers[0]) {
    if (std::binary_search(face_numbers[1].begin(), face_numbers[1].end(), number)) {
      return Outcome::failure(face_in_both_ends, {{"face", cage_face_id(body.number, number)}}, {body.id});
    }
  }
  // Held in a variable because it is used twice: as the length passed to the mesh code and as
  // "rings" in the reply.
  const auto along = static_cast<std::uint64_t>(fields.faces.read(context.args));
  const mesh::BridgeResult bridged = mesh::bridge_cage_ends(cage, ends[0], ends[1], along);
  // An empty reason is the mark of success, so bridged.cage must not be used until this test has
  // passed.
  if (!bridged.reason.empty()) {
    return Outcome::failure(bridge_refused, {{"id", body.id}, {"reason", bridged.reason.to_message()}}, {body.id});
  }
  json deleted = json::array();
  // deleted holds face numbers already, so the ids are made without a lookup.
  for (std::uint64_t number : bridged.deleted) deleted.push_back(cage_face_id(body.number, number));
  json tube = json::array();
  // tube_faces holds positions, and they belong to the new cage. Looking them up in the old cage
  // would fail to find the new faces, so the number is read from bridged.cage.
  for (std::uint64_t position : bridged.tube_faces) {
    tube.push_back(cage_face_id(body.number, doc::Cage::face_number(bridged.cage, position)));
  }
  // The one step that touches the document; the first pair of strings is its message if recording
  // is refused. "closed" is worked out on the new cage, because bridging can change whether an
  // open rim is left.
  return record_cage_edit(context, body, bridged.cage, "Bridge " + body.name,
                          {"subdiv.document_refused_record_bridge", "The document refused to record that bridge."},
                          {{"deleted", std::move(deleted)},
                           {"faces", std::move(tube)},
                           {"around", bridged.around},
                           {"rings", along},
                           {"closed", mesh::cage_is_closed(bridged.cage)}});
}

}  // namespace feature_bridge_cage_detail

// Couples the handler to the schema and marks the command as recorded and as needing a document.
CommandDef feature_bridge_cage() {
  using namespace feature_bridge_cage_detail;
  // The same field objects that bridge() reads, so the published schema matches the arguments it
  // looks for.
  const BridgeCageArguments& fields = argument_fields<BridgeCageArguments>();
  return {
      .name = "feature.bridge_cage",
      .summary =
          "Bridge two ends of a SUBDIV (freeform) body's control cage with a tube of new cage faces, so the body gains "
          "a HANDLE (two ends on one side of it) or a TUNNEL (two ends on opposite sides). Each end is either cage "
          "faces that make one patch (they are deleted and the tube starts from the edge around them) or the open "
          "cage edges all the way around a hole the cage already has (feature.delete_cage makes one). The two ends' "
          "edges must have the same number of points, each point of one being joined to the nearest-matching point "
          "of the other. The tube is faces long and between its ends arches out along the way each end's faces "
          "faced, or runs straight through the body when the other end is behind it. The tube's faces are new ids "
          "(cf:) listed under faces, and the deleted faces' ids are RETIRED. One step, one undo, a timeline feature. "
          "Refused, by name: an id that is not a cage face or edge, ends on two bodies, a body that is not a subdiv "
          "body, an end that mixes faces and edges, faces whose edge is not one loop or reaches the cage's open rim, "
          "edges that are not one loop around a hole, two ends that touch, and ends whose edges have different "
          "numbers of points.",
      .schema = object_schema({fields.from, fields.to, fields.faces, fields.group}),
      .handler = bridge,
      .command_class = CommandClass::recorded,
      .needs_document = true,
      .representations = Representations::subdiv,
  };
}

}  // namespace kelvo::bus
