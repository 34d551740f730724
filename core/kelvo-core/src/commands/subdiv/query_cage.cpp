// query.cage: a freeform body's control cage, with the ids a client picks its elements by.
#include <algorithm>
#include <cmath>

#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/refusals.hpp"
#include "mesh_frame/mesh_frame.hpp"
#include "subdiv_commands.hpp"
#include "document/body.hpp"
#include "modelling/new_body_reply.hpp"

namespace kelvo::bus {
namespace query_cage_detail {

// Reports a subdiv body's cage as JSON without changing the document. read_cage converts the
// stored cage to a WorkingCage once and derives the faces, edges, point ids and symmetry pairs
// from it, while the flat coordinates, live counts and bounding box come from the stored cage.
// face_object computes the centre and normal for one face. Faces are walked by position but named
// by their lasting number, so each position passes through doc::Cage::face_number before it
// becomes an id; a point's id uses its index directly.
struct QueryCageArguments {
  TextField body{"bodyId", "The subdiv body, e.g. \"bd:1\".", {.required = true}};
};

// The centre is the plain average of the corners, not the centroid of the area. The normal follows
// the corner order by the right-hand rule, so reversing the corners flips it.
json face_object(std::uint64_t body, const mesh::WorkingCage& cage, std::uint64_t position) {
  const std::vector<std::uint64_t>& corners = cage.faces[position];
  Vec3 sum;
  Vec3 newell;
  for (std::size_t k = 0; k < corners.size(); ++k) {
    const Vec3& p = cage.points[corners[k]];
    // The modulo pairs the last corner with the first, closing the outline; without that last edge
    // the normal sum would depend on where the face lies.
    const Vec3& q = cage.points[corners[(k + 1) % corners.size()]];
    sum = {sum.x + p.x, sum.y + p.y, sum.z + p.z};
    // Newell's method adds the cross products of successive corners, which also copes with faces
    // that are not flat. For the unit square (0,0,0), (1,0,0), (1,1,0), (0,1,0) the four terms add
    // up to (0,0,2): twice the area, pointing along +Z.
    newell = {newell.x + (p.y * q.z - p.z * q.y), newell.y + (p.z * q.x - p.x * q.z),
              newell.z + (p.x * q.y - p.y * q.x)};
  }
  const double n = static_cast<double>(corners.size());
  const double length = std::sqrt(newell.x * newell.x + newell.y * newell.y + newell.z * newell.z);
  // A face that encloses no area sums to zero and has no direction, so its normal is null instead
  // of the result of a division by zero.
  return {{"id", cage_face_id(body, doc::Cage::face_number(cage, position))},
          {"points", corners},
          {"center", point_json(sum.x / n, sum.y / n, sum.z / n)},
          {"normal", length > 0.0 ? point_json(newell.x / length, newell.y / length, newell.z / length) : json()}};
}

Outcome read_cage(Context& context) {
  FoundMeshBody found = find_named_body(context, argument_fields<QueryCageArguments>().body);
  if (found.refusal) return std::move(*found.refusal);
  const doc::Body& body = *found.record;
  const doc::Cage* stored = body.cage_part();
  // The cage pointer itself is the test for a subdiv body, and it must come before the
  // dereferences below. The advice in the hint is chosen by the body's actual representation.
  if (!stored) {
    return refuse_not_subdiv(
        body, {"Body {id} is not a subdiv body (representation \"{representation}\"), so it has no cage."},
        PlainSentence{"query.cage reads a freeform body's control cage. {advice}"}.render(
            {{"advice", not_subdiv_hint(body.representation)}}));
  }
  const mesh::WorkingCage cage = mesh::cage_from_body(*stored);
  json faces = json::array();
  for (std::uint64_t position = 0; position < cage.faces.size(); ++position) {
    faces.push_back(face_object(body.number, cage, position));
  }
  json edges = json::array();
  for (const mesh::NamedCageEdge& edge : mesh::named_cage_edges(cage)) {
    json runs = json::array();
    // edge.faces holds positions too, so they are translated the same way as above and match the
    // ids in the faces list.
    for (std::uint64_t position : edge.faces) {
      runs.push_back(cage_face_id(body.number, doc::Cage::face_number(cage, position)));
    }
    // Sharpness is capped at 10 in the reply: 2.5 is passed on as it is, and anything larger than
    // 10 reads as 10.
    edges.push_back({{"id", cage_edge_id(body.number, edge.number)},
                     {"points", {edge.a, edge.b}},
                     {"faces", std::move(runs)},
                     {"sharpness", std::min(10.0, edge.sharpness)}});
  }
  const std::vector<bool> live = mesh::live_points(cage);
  json point_ids = json::array();
  // A point no face uses keeps its slot as null, so entry i still names the triple starting at 3 *
  // i in points. For a body numbered 1 with three points, the middle one unused, the list is
  // cx:1.0, null, cx:1.2.
  for (std::uint64_t i = 0; i < live.size(); ++i) {
    point_ids.push_back(live[i] ? json(cage_point_id(body.number, i)) : json());
  }
  // Taken before edges is moved into the reply: the braces are evaluated left to right, so asking
  // for the size at cageEdges would read an array already moved from.
  const std::size_t edge_count = edges.size();
  const SymmetrySummary symmetry = cage_symmetry_summary(*stored);
  // cagePoints and cageFaces count live elements only, so cagePoints can be smaller than the
  // length of pointIds.
  return Outcome::success({{"bodyId", argument_fields<QueryCageArguments>().body.read(context.args)},
                           {"representation", "subdiv"},
                           {"closed", mesh::cage_is_closed(cage)},
                           {"points", stored->points},
                           {"pointIds", std::move(point_ids)},
                           {"faces", std::move(faces)},
                           {"edges", std::move(edges)},
                           {"cagePoints", mesh::live_point_count(*stored)},
                           {"cageFaces", mesh::live_face_count(*stored)},
                           {"cageEdges", edge_count},
                           {"cageBoundingBox", cage_bounding_box_json(*stored)},
                           {"symmetry", symmetry.present ? symmetry_report(body.number, cage, symmetry) : json()}});
}

}  // namespace query_cage_detail

// Marked readOnly and classed as other, not recorded, in line with read_cage only building a
// reply.
CommandDef query_cage() {
  using namespace query_cage_detail;
  const QueryCageArguments& fields = argument_fields<QueryCageArguments>();
  return {
      .name = "query.cage",
      .summary =
          "Read a SUBDIV (freeform) body's control cage - the points and faces a person shapes, which its smooth "
          "surface lies inside. points holds every cage point as flat x,y,z triples in millimetres, Z-up, in the "
          "cage's own order, and pointIds names each in the same order (cx:<body>.<n>, n the point's place in that "
          "list, never changing; null for a point no face uses any more). faces gives each face's id (cf:<body>.<n>, "
          "numbered from 0 and keeping its number through every cage edit; a deleted face's number is never reused, "
          "so the numbers skip it after feature.delete_cage), its corner points (indices into points, "
          "counter-clockwise seen from outside), its center and its outward unit normal. edges gives each edge's id "
          "(ce:<body>.<n>; an edge keeps its number while its two points still share a face, and an edit numbers the "
          "edges it makes after every edge that already was), its two points, the one or two faces that run it (one: "
          "the cage's open rim) and its sharpness (0 smooth, 10 a crease at every level, an open edge always 10, a "
          "value between sharp for that many subdivision levels before it softens). closed is false for an open cage. "
          "symmetry is null or the symmetry feature.symmetry_cage gave (its type, its plane for a mirror or axis and "
          "count for a circular one) with the pairs its points make now: pairedPoints have a partner under every "
          "copy, fixedPoints lie on the plane or the axis, and unpaired lists the points without a partner, such as "
          "those a one-sided extrusion added. The same cf: ids name the groups of query.tessellate's drawing, so a click on "
          "the surface and this list agree. An exact or mesh body is refused because it has no cage.",
      .schema = object_schema({fields.body}),
      .readOnly = true,
      .handler = read_cage,
      .command_class = CommandClass::other,
      .needs_document = true,
      .representations = Representations::subdiv,
  };
}

}  // namespace kelvo::bus
