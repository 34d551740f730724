// feature.insert_cage_loop: cuts a row of faces across named cage edges, round their rings of
// four-sided faces. Faces keep their ids; every crossed edge is retired.
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/refusals.hpp"
#include "modelling/primitive_bodies.hpp"
#include "subdiv_commands.hpp"
#include "document/body.hpp"
#include "kelvo/number_text.hpp"
#include "mesh/cage_crease.hpp"
#include "mesh/cage_loop.hpp"

namespace kelvo::bus {
namespace feature_insert_cage_loop_detail {

// Sent by insert_loops before any cutting is tried. {faces} lists the neighbours that were looked
// at, so the caller can see why the edge failed, and the only entity named is the edge, not the
// body.
constexpr Refusal no_quad_beside{
    ErrorCode::invalid_argument, "cage_loop.no_quad_beside",
    "{id} has no four-sided face on either side ({faces}), so there is no loop to cut across it.",
    "A loop runs across four-sided faces - cut across an edge of one. query.cage lists each edge's faces and each "
    "face's corners."};
// {reason} is the text that insert_cage_loops puts in its result. This refusal covers the failures
// found while cutting, whereas no_quad_beside is tested beforehand.
constexpr Refusal loop_refused{
    ErrorCode::invalid_argument, "feature.insert_cage_loop.refused", "Body {id}'s cage cannot take that loop: {reason}.",
    "Nothing was changed. Cut across an edge whose ring crosses each face once; query.cage lists each edge's faces."};

// The hint has two forms, picked by the exact text of {fits}: "no" leaves sharpness 10 as the one
// suggestion, and anything else takes the "other" branch, which quotes {level}. The limit of
// 250000 is literal text, not an argument, so a change to the limit that soft_crease_depth tests
// does not reach this message.
constexpr PlainRefusal crease_too_deep{
    ErrorCode::invalid_argument,
    {"After that cut, body {id}'s soft crease of sharpness {sharpness} would draw its cage {quads} quads deep - past "
     "the 250000 a freeform body is drawn with."},
    {"{fits, select, no {Nothing was changed. Make the soft crease 10 (feature.crease_cage) before cutting more "
     "loops.} other {Nothing was changed. Soften the crease to at most {level} (feature.crease_cage), or make it 10, "
     "then cut the loop.}}"}};

struct InsertCageLoopArguments {
  CageIdsField edges = cage_id_list_field(
      "edges",
      "The cage edges to cut a loop ACROSS, e.g. [\"ce:1.4\"] - all of ONE subdiv body. Each edge's loop runs both "
      "ways "
      "across the four-sided faces of its ring (into a face through one edge and out through the opposite one) until "
      "it comes back to the edge, reaches the cage's open rim, or meets a face that is not four-sided; two edges on "
      "one ring are cut by one loop, edges on crossing rings cut a grid. query.cage lists a body's edges and a click "
      "on a freeform body's cage frame selects the edge under it.");
  // Both bounds are exclusive because at 0 or 1 the crossing would fall on an end of the edge and
  // cut nothing off. With 0.25, an edge 40 mm long is crossed 10 mm from its first point. The
  // field is optional, and insert_loops supplies no fallback of its own when it reads it.
  NumberField at{"at",
                 json{{"type", "number"},
                      {"description",
                       "Where the loop crosses each edge of the ring, as a fraction of the edge from the named edge's "
                       "FIRST point (the first of its two points in query.cage), carried across every face to the "
                       "matching end of each edge it crosses so the loop runs parallel to the ring's ends. 0.5, the "
                       "default, is the middle; nearer 0 or 1 pulls the surface tighter toward that end."},
                      {"exclusiveMinimum", 0},
                      {"exclusiveMaximum", 1},
                      {"default", 0.5}},
                 false};
  SchemaField group = group_field();
};

// Works in the order select, check, cut, measure, record. The steps before record_cage_edit only
// read the document and build new values, so each early return leaves the body as it was.
Outcome insert_loops(Context& context) {
  const InsertCageLoopArguments& fields = argument_fields<InsertCageLoopArguments>();
  CageEdgeSelection selection = read_cage_edge_argument(context, "cuts loops across the edges of a freeform body's cage",
                                                        "An exact body's faces are divided with feature.split_face.");
  // This return has to come before selection.body is dereferenced. The cage below is a reference
  // into selection, so selection must also outlive the rest of the function.
  if (selection.refusal) return std::move(*selection.refusal);
  const doc::Body& body = *selection.body;
  const mesh::WorkingCage& cage = selection.cage;
  // One named edge with no four-sided neighbour refuses the whole request, even if the others
  // could be cut. The first such edge, in selection order, is the one reported.
  for (const mesh::NamedCageEdge& edge : selection.selected) {
    if (mesh::has_four_sided_face(edge.faces, cage)) continue;
    std::vector<json> faces;
    for (std::uint64_t position : edge.faces) {
      // edge.faces holds positions in the cage's face list, while an id carries the face's number,
      // so each position is translated first.
      faces.push_back(id_list_item(cage_face_id(body.number, doc::Cage::face_number(cage, position))));
    }
    const std::string id = cage_edge_id(body.number, edge.number);
    return Outcome::failure(no_quad_beside, {{"id", id}, {"faces", id_list_message(faces)}}, {id});
  }
  const double at = fields.at.read(context.args);
  // The edges go in together, so the cut can see which of them share a ring. Cutting them one by
  // one from the same cage would give separate results that each lack the other loops.
  const mesh::LoopInsertion cut = mesh::insert_cage_loops(cage, selection.edges, at);
  // An empty reason is the sign of success; cut.cage and cut.loops are used only after this test.
  if (!cut.reason.empty()) {
    return Outcome::failure(loop_refused, {{"id", body.id}, {"reason", cut.reason.to_message()}}, {body.id});
  }
  // Measured on the cut cage, since the extra rows are what may push a soft crease past the limit.
  // It must stay ahead of record_cage_edit, or the too-deep cage would already be in the document.
  const mesh::SoftCreaseDepth depth = mesh::soft_crease_depth(cut.cage);
  if (depth.too_deep) {
    return Outcome::failure(crease_too_deep,
                            {{"id", body.id},
                             {"sharpness", format_fixed4(depth.sharpness)},
                             {"quads", format_fixed4(depth.quads)},
                             {"fits", depth.largest_fitting_level < 1 ? "no" : "yes"},
                             {"level", std::to_string(depth.largest_fitting_level)}},
                            {body.id});
  }

  // Turns edge numbers into ids of this body without checking that the edges still exist, which
  // lets it serve for the retired edges under split as well as for new ones.
  const auto edge_ids = [&](const std::vector<std::uint64_t>& list) {
    json ids = json::array();
    for (std::uint64_t number : list) ids.push_back(cage_edge_id(body.number, number));
    return ids;
  };
  json loops = json::array();
  for (const mesh::CageLoop& loop : cut.loops) {
    json faces = json::array();
    for (std::uint64_t position : loop.faces) {
      // The positions belong to cut.cage, which holds the added halves too. Looking them up in the
      // old cage would miss those faces.
      faces.push_back(cage_face_id(body.number, doc::Cage::face_number(cut.cage, position)));
    }
    loops.push_back({{"edges", edge_ids(loop.edges)},
                     {"closed", loop.closed},
                     {"split", edge_ids(loop.split)},
                     {"faces", std::move(faces)},
                     {"points", loop.points.size()}});
  }
  // One loop gives "Insert 1 edge loop in ..." and three give "Insert 3 edge loops in ...". The
  // count is of loops made, not edges named, so two edges on one ring still read as 1.
  const std::size_t count = cut.loops.size();
  const std::string made = count == 1 ? std::string("1 edge loop") : std::to_string(count) + " edge loops";
  // The "edges" entry repeats the selection by its old ids, which the cut has retired; a follow-up
  // command should use the ids under loopEdges instead.
  return record_cage_edit(context, body, cut.cage, "Insert " + made + " in " + body.name,
                          {"subdiv.document_refused_record_edge", "The document refused to record that edge loop."},
                          {{"edges", edge_ids(selection.edges)},
                           {"at", at},
                           {"loops", std::move(loops)},
                           {"loopEdges", edge_ids(cut.loop_edges)}});
}

}  // namespace feature_insert_cage_loop_detail

CommandDef feature_insert_cage_loop() {
  using namespace feature_insert_cage_loop_detail;
  // insert_loops reads its arguments through this same struct, so a field added there must also be
  // listed in .schema below to be offered to callers.
  const InsertCageLoopArguments& fields = argument_fields<InsertCageLoopArguments>();
  return {
      .name = "feature.insert_cage_loop",
      .summary =
          "Insert an EDGE LOOP into a SUBDIV (freeform) body's control cage: a new row of cage faces running ACROSS the "
          "named edge, so the smooth surface can be shaped there - extruded, creased, pulled - without disturbing it "
          "anywhere else, and a loop near an edge holds the surface tighter to it. The loop crosses every four-sided "
          "face of the named edge's ring, cutting each in two; it runs all the way around when the ring closes "
          "(around a box's waist), and a face where the ring ends that is not four-sided (a sphere's pole triangle) "
          "takes the new point as one more corner. Every edge the loop crosses is split and its id is RETIRED, never "
          "reused (listed under split); the new edges are numbered after every edge that already was, the loop's own "
          "listed under loopEdges. Every face keeps its id, the half of each cut face on the side of the named edge's "
          "first point keeping it and the other half being added (under faces); a crease on a split edge stays on "
          "both halves. One step, one undo, a timeline feature. Refused, by name: an id that is not a cage edge, "
          "edges of two bodies, a body that is not a subdiv body, an edge the cage no longer has, an edge with no "
          "four-sided face on either side, a ring that would cross one face twice, and a cut that would leave a soft "
          "crease too deep to draw.",
      .schema = object_schema({fields.edges, fields.at, fields.group}),
      .handler = insert_loops,
      .command_class = CommandClass::recorded,
      .needs_document = true,
      .representations = Representations::subdiv,
  };
}

}  // namespace kelvo::bus
