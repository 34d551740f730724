// query.tangent_chain: the smooth run of edges one edge belongs to, read off the exact geometry.
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/id_field.hpp"
#include "bus/command/refusals.hpp"
#include "geometry_commands.hpp"
#include "document/document.hpp"
#include "kelvo/entity_id.hpp"
#include "kernel/tangent_edge_chain.hpp"
#include "modelling/entity_lookups.hpp"
#include "modelling/topology_reference.hpp"

namespace kelvo::bus {
namespace query_tangent_chain_detail {

// Finds the edges that carry on smoothly from one named edge. The edge ID alone picks the body,
// through its owner number; follow_tangent_chain turns the ID into an index on the body's present
// shape, gives that to the kernel, and turns the indices that come back into edge IDs. Each step
// relies on the one before: the ID must parse before its owner is read, the body must exist before
// its shape is taken, and the index must be in range before the kernel gets it.
struct FollowedEdge : OfKind<doc::EntityKind::edge> {
  static Outcome malformed(const std::string& text, bool) {
    return Outcome::failure(
        make_error_with_entities(ErrorCode::invalid_argument, not_edge_id, not_edge_id_hint, {{"text", text}}, {}));
  }
};

struct QueryTangentChainArguments {
  EntityIdField<FollowedEdge> edge{"edge",
                                   "The edge to follow, e.g. \"eg:1.3\". query.edges lists one body's live edge IDs. "
                                   "The body is read off the ID, so there is no body argument."};
};

Outcome follow_tangent_chain(Context& context) {
  const DocumentSlot& slot = context.document_slot();
  const SentId sent = argument_fields<QueryTangentChainArguments>().edge.read(context.args);
  // Must come before id is used: the lines below dereference both id and its owner without testing
  // them.
  if (sent.refusal) return *sent.refusal;
  const std::string& text = sent.text;
  const std::optional<doc::EntityId>& id = sent.id;
  const std::string body_id = doc::format_entity_id(doc::make_entity_id(doc::EntityKind::body, *id->owner));
  // Turns away an owner that names no body, which is what lets the next line dereference the
  // result of find directly.
  if (std::optional<Outcome> refusal = unknown_body_refusal(slot, text, body_id)) return std::move(*refusal);
  const doc::Body& body = *slot.document->find(doc::BodyNumber{*id->owner});
  const kernel::Shape& shape = body.brep_solid().shape;

  std::uint64_t index = 0;
  Outcome refusal;
  // The outcome decides which output to read: refusal when the result is refused, index when the
  // edge was found.
  const ReferenceResolution resolution =
      resolve_topology_reference(body, naming::ElementKind::edge, text, body_id, id->index, index, refusal);
  if (resolution == ReferenceResolution::refused) return refusal;
  // A reference that leads nowhere and an index past the end of the shape get the same refusal. On
  // a shape with 12 edges, index 11 is the last one accepted and 12 is refused.
  if (resolution == ReferenceResolution::not_found || index >= shape.edge_count()) {
    return Outcome::failure(body_edge_missing, {{"body", body_id}, {"edge", text}}, {text, body_id});
  }
  kernel::KernelError error;
  const std::vector<std::uint64_t> chain = kernel::tangent_edge_chain(shape, index, error);
  // Checked before the chain is read, so a kernel failure is reported as such and not as a short
  // or empty chain.
  if (error.reports_failure()) return refuse_kernel_error(error);
  json edges = json::array();
  // The IDs keep the order in which the kernel returned the chain.
  for (const std::uint64_t edge : chain) edges.push_back(body.edge_id(edge));
  return Outcome::success({{"bodyId", body_id}, {"edges", std::move(edges)}});
}

}  // namespace query_tangent_chain_detail

// The handler reads slot.document without a check of its own, so it depends on needs_document
// being set here.
CommandDef query_tangent_chain() {
  using namespace query_tangent_chain_detail;
  return {
      .name = "query.tangent_chain",
      .summary =
          "The smooth run of edges one edge belongs to: every edge reachable from it by stepping across a vertex "
          "where the curve carries straight on. This is how you round a whole rounded boundary in one feature.fillet "
          "instead of naming its arcs and straights one at a time \u2014 a rounded pocket is four lines and four arcs, "
          "and they are one chain. The answer always includes the edge you named, so a chain of one means nothing "
          "continues it. Reads the exact geometry, so it never moves with display density.",
      .schema = object_schema({argument_fields<QueryTangentChainArguments>().edge}),
      .readOnly = true,
      .handler = follow_tangent_chain,
      .command_class = CommandClass::other,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
