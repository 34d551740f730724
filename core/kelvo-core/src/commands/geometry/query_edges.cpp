// query.edges: every edge of a body as a polyline with its outward bisector, whole or by reference
// to the shared edges of a rigid copy; the points where a surface closes on itself left out, as
// the edge search leaves them out, every other edge keeping its id.
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/refusals.hpp"
#include "geometry_commands.hpp"
#include "document/document.hpp"
#include "modelling/tessellation_reply.hpp"

namespace kelvo::bus {
namespace query_edges_detail {

// Answers with a body's edges in one of two forms, chosen per call. list_edges finds the body and
// its segment count, then tries edges_by_reference; when that gives nothing, it computes the edges
// on the body itself and whole_edges_reply writes them. Both forms leave out point edges, and both
// name an edge by passing its index in the body's own edge order to body.edge_id, so an index must
// never be renumbered before that call.
struct QueryEdgesArguments {
  TextField body = drawn_body_field();
  IntegerField segments = drawing_segments_field();
  SchemaField known_meshes = known_meshes_field(
      "Ask for a body that is a rigid copy (a placement, a pattern or move copy) BY REFERENCE: send the "
      "instance.meshKey of every shared mesh whose EDGES you already hold - an empty list the first time. The "
      "reply then carries instance: {meshKey, matrix, included}, edgeIds (this body's edge IDs, in the order a "
      "whole answer lists them) and edgeSources (index-aligned: which shared edge each one is); edges - the "
      "SHARED edges in the shared order, each named with this body's ID for it, points and bisectors in the "
      "shared frame, which matrix (16 numbers, column-major) carries onto this body - is sent only when meshKey "
      "is not in this list (included: true). instance is null for a body that is answered whole. Omit to "
      "receive every body whole, as before. The key is query.tessellate's for the same body and density.");
};

// The shared edges of a rigid copy, when the client asked by reference and the body is one.
std::optional<Outcome> edges_by_reference(Context& context, const DrawnBody& drawn) {
  const doc::Body& body = *drawn.body;
  // Null means this call is to be answered whole. Each nullopt in this function says the same to
  // list_edges: go on to the whole answer, not fail.
  const kernel::Solid* solid = solid_asked_by_reference(context, body);
  if (!solid) return std::nullopt;
  const auto level = static_cast<std::int32_t>(drawn.segments);
  // With false as the last argument this first call serves to learn the key. If the client already
  // holds that key, this result also supplies the point flags, the edge map and the transform used
  // below.
  kernel::LoanedEdgeMesh shared = kernel::loaned_edge_mesh(solid->shape, level, false);
  if (!shared.ok) return std::nullopt;
  const bool included = !known_meshes_contain(context.args, shared.key);
  if (included) {
    // The second call replaces the first result entirely, so the key, maps and polylines used from
    // here on all come from one answer.
    shared = kernel::loaned_edge_mesh(solid->shape, level, true);
    if (!shared.ok) return std::nullopt;
  }
  // The points are left out on both sides; a shared edge is named by its place among those sent.
  const std::vector<bool>& point = shared.point_source_edges;
  std::vector<std::uint64_t> place(point.size(), 0);
  // Numbers the shared edges that are sent, skipping points. With point = {no, yes, no, no}, place
  // becomes {0, 0, 1, 2}; the 0 at a point is only filler, since the loop below skips such an edge
  // before reading its place.
  for (std::uint64_t k = 0, sent = 0; k < point.size(); ++k) place[k] = point[k] ? 0 : sent++;
  json reply = drawing_reply_head(body, drawn.segments);
  json edge_ids = json::array();
  json edge_sources = json::array();
  // Here i is an edge of this body and source is the shared edge it copies. The skip stands before
  // both pushes so that edgeIds and edgeSources stay aligned. With the places above and
  // donor_edge_of = {2, 1, 0}, the IDs of edges 0 and 2 go out with sources 1 and 0.
  for (std::size_t i = 0; i < shared.donor_edge_of.size(); ++i) {
    const std::uint64_t source = shared.donor_edge_of[i];
    if (source < point.size() && point[source]) continue;
    edge_ids.push_back(body.edge_id(i));
    edge_sources.push_back(source < place.size() ? place[source] : source);
  }
  reply["edgeIds"] = std::move(edge_ids);
  reply["edgeSources"] = std::move(edge_sources);
  reply["instance"] = instance_json(shared.key, shared.transform, included);
  if (included) {
    json edges = json::array();
    // Walks the shared edges with the same skip that numbered them, so the record sent at position
    // n is the one edgeSources calls n. copy_edge_of maps the opposite way to donor_edge_of, from
    // a shared edge to this body's edge.
    for (std::size_t k = 0; k < shared.polylines.size(); ++k) {
      if (k < point.size() && point[k]) continue;
      edges.push_back(edge_record_json(body.edge_id(shared.copy_edge_of[k]), shared.polylines[k]));
    }
    reply["edges"] = std::move(edges);
  }
  return Outcome::success(std::move(reply));
}

Outcome whole_edges_reply(const Context& context, const doc::Body& body, std::uint32_t segments,
                          const std::vector<kernel::EdgePolyline>& polylines, const kernel::KernelError& error) {
  // The error belongs to the call that made the polylines, so it is checked before any of them is
  // read.
  if (error.reports_failure()) return refuse_kernel_error(error);
  json edges = json::array();
  for (std::size_t i = 0; i < polylines.size(); ++i) {
    // Skipping leaves i untouched: if edge 1 of three is a point, the reply holds the IDs for
    // indices 0 and 2, not 0 and 1.
    if (kernel::is_point_edge(polylines[i].length)) continue;
    edges.push_back(edge_record_json(body.edge_id(i), polylines[i]));
  }
  json reply = drawing_reply_head(body, segments);
  reply["edges"] = std::move(edges);
  // Only a client that sent the known meshes list gets the null instance; for the others the key
  // is absent from the reply.
  if (argument_fields<QueryEdgesArguments>().known_meshes.present(context.args)) reply["instance"] = nullptr;
  return Outcome::success(std::move(reply));
}

Outcome list_edges(Context& context) {
  const QueryEdgesArguments& fields = argument_fields<QueryEdgesArguments>();
  DrawnBody drawn;
  if (std::optional<Outcome> refusal = find_drawn_body(context, fields.body, &fields.segments, drawn)) {
    return std::move(*refusal);
  }
  // Tried before the kernel call below, so a body answered by reference never has its own
  // polylines computed here.
  if (std::optional<Outcome> shared = edges_by_reference(context, drawn)) return std::move(*shared);
  const std::uint32_t segments = drawn.segments;
  kernel::KernelError error;
  // The error is not looked at here; whole_edges_reply turns a failure into the refusal.
  const std::vector<kernel::EdgePolyline> polylines =
      kernel::edge_polylines(drawn.body->brep_solid().shape, static_cast<std::int32_t>(segments), error);
  return whole_edges_reply(context, *drawn.body, segments, polylines, error);
}

}  // namespace query_edges_detail

// The schema is built from the same field objects the handler reads its arguments with, so a
// changed field takes effect in both.
CommandDef query_edges() {
  using namespace query_edges_detail;
  const QueryEdgesArguments& fields = argument_fields<QueryEdgesArguments>();
  return {
      .name = "query.edges",
      .summary =
          "Every edge of a body as a run of straight segments, ready to draw or to hit-test \u2014 the 3D companion to "
          "query.polyline. Points are flat x,y,z triples in millimetres, Z-up. The points come from the same "
          "triangulation query.tessellate returns, so an edge lies exactly on the facets it borders. A closed edge "
          "does NOT repeat its first point, so draw a loop rather than a strip when closed is true. Each edge also "
          "carries its bisector: the point halfway along it and the unit direction pointing OUT of the material "
          "there, midway between the two faces that meet at the edge \u2014 which way is \"away from the part\" at "
          "that corner, and the direction a fillet or chamfer handle runs along. Null where there is no such "
          "direction: an edge with one face on both sides (a cylinder's seam) or a knife edge whose two faces point "
          "exactly opposite ways.",
      .schema = object_schema({fields.body, fields.segments, fields.known_meshes}),
      .readOnly = true,
      .handler = list_edges,
      .command_class = CommandClass::other,
      .needs_document = true,
      .representations = edges_representations,
  };
}

}  // namespace kelvo::bus
