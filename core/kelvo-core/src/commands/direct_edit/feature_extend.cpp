// feature.extend: grows a sheet body past free boundary edges by strips straight out along the
// sheet's own tangent, only where the strip has an exact form.
#include <algorithm>
#include <vector>

#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/id_field.hpp"
#include "bus/command/refusals.hpp"
#include "direct_edit_commands.hpp"
#include "document/document.hpp"
#include "kelvo/entity_id.hpp"
#include "kernel/sheet_extension.hpp"
#include "modelling/direct_edit_frame.hpp"
#include "modelling/entity_lookups.hpp"
#include "modelling/entity_sentences.hpp"
#include "modelling/geometry_arguments.hpp"
#include "modelling/topology_reference.hpp"

namespace kelvo::bus {
namespace feature_extend_detail {

// find_sheet_operand picks between these two sentences for a body that cannot be extended: the
// first for a body with no exact geometry, the second for a wire body. In the first, the select
// block turns the body's representation into the noun shown, so a mesh body reads "is a mesh body"
// and an unlisted kind falls to "non-exact".
constexpr RepresentationRefusals extend_refusals{
    {"not_exact.extend",
     "{id} is a {representation, select, mesh {mesh} subdiv {subdiv} field {field} other {non-exact}} body - it holds "
     "no exact faces or edges. An extend works on SHEET bodies."},
    {"wire_body.extend",
     "{id} is a wire body - curves with no faces and no enclosed material. An extend works on SHEET bodies, and a "
     "curve has no faces to work on."}};
constexpr MessageTemplate not_edge_hint{
    "id_text.not_edge.hint_modify",
    "An edge is \"eg:<body>.<edge>\", e.g. \"eg:1.2\". query.edges lists a body's edges."};
// Raised for the first edge whose owner differs from the body fixed by the first entry, provided
// unknown_body_refusal has not answered already.
constexpr Refusal edge_of_other_body{ErrorCode::invalid_argument, "body_edit.edge_belongs_extend_already",
                                     "Edge {edge} belongs to {owner}, and this extend is already growing {body}.",
                                     "Send one feature.extend per body."};
constexpr MessageTemplate edge_missing_hint{"body_edge.missing.hint_modify", "Call query.edges for its live edge IDs."};
constexpr Refusal interior_edge{
    ErrorCode::invalid_argument, "body_edit.interior_seam_two_faces",
    "{edge} is an interior seam \u2014 two faces share it, so there is no outside to extend into.",
    "An extend grows a sheet past its FREE boundary. query.edges lists the body's edges; a rim shared by nothing else "
    "is the kind this takes."};
// Attached only to the kernel's extension_impossible error; other kernel failures go out without
// this advice.
constexpr MessageTemplate not_exact_hint{
    "body_edit.extend_not_exact.hint",
    "This build extends only what it can build EXACTLY: edges whose straight-out direction is constant (every edge of "
    "an extruded sheet), and full circles on flat faces. Extend a different edge, or remodel toward one of those."};

// Serves two cases: an entry that does not parse as an edge ID, and an `edges` list with no
// entries, where the text is empty.
Outcome refuse_not_edge_id(const std::string& text) {
  return Outcome::failure(
      make_error_with_entities(ErrorCode::invalid_argument, not_edge_id, not_edge_hint, {{"text", text}}, {}));
}

// Tells the `edges` field which entity kind to accept and how to refuse anything else. The bool is
// left unnamed because the refusal does not depend on it.
struct ExtendedEdge : OfKind<doc::EntityKind::edge> {
  static Outcome malformed(const std::string& text, bool) { return refuse_not_edge_id(text); }
};

// These field objects do double duty: feature_extend builds the published schema from them and the
// handler reads the arguments through them, so a name or limit changed here changes both together.
struct ExtendArguments {
  IdsField<TextListField, ExtendedEdge> edges{
      "edges",
      "The FREE boundary edges to extend past, e.g. [\"eg:1.2\"], all of one sheet body. query.edges "
      "lists a body's edges with their IDs.",
      true,
      {.min_items = 1, .max_items = 1000}};
  NumberField distance{"distance",
                       positive_length_schema("How far past each edge the sheet grows, in mm, measured straight out "
                                              "along the sheet's own tangent."),
                       true};
  SchemaField group{"group", group_schema()};
};

// The sheet the edges belong to and their positions in it, in the order named, each once and each
// on the sheet's free boundary.
struct EdgeOperand {
  // Null until the first edge has been read, and still null after an empty list.
  // extend_sheet_edges relies on that to detect the empty case.
  const doc::Body* body = nullptr;
  // Zero-based positions in the body's shape, each checked to be below edge_count. They are not
  // the numbers written in the edge IDs, which need resolving first.
  std::vector<std::uint64_t> edges;
};

// Returns nullopt when all entries pass and the first refusal otherwise. After a refusal the
// operand may be half filled, so the caller must drop it. The first entry chooses the body, and
// later entries are held to that choice.
std::optional<Outcome> resolve_edges(const Context& context, const json& edges, EdgeOperand& operand) {
  const DocumentSlot& slot = context.document_slot();
  for (const json& element : edges) {
    const SentId sent = argument_fields<ExtendArguments>().edges.read_entry(element);
    // This has to come before the ID is used: the lines below dereference it and its owner without
    // a further check.
    if (sent.refusal) return sent.refusal;
    const std::string& text = sent.text;
    const std::optional<doc::EntityId>& id = sent.id;
    // The body is never named by the caller; it is read out of the edge ID. For "eg:1.2" the owner
    // number is 1, which gives the body ID "bd:1".
    const std::string owner = doc::format_entity_id(doc::make_entity_id(doc::EntityKind::body, *id->owner));
    // Only the first entry looks the body up and checks that it is a sheet. Later entries need no
    // more than a comparison of owner IDs.
    if (!operand.body) {
      Outcome refusal;
      operand.body = find_sheet_operand(*slot.document, owner, "an extend", extend_refusals, refusal);
      if (!operand.body) return refusal;
    } else if (owner != operand.body->id) {
      // A refusal about the owner itself takes precedence. Otherwise a mistyped body number would
      // be answered with advice to send a second extend for that body.
      if (std::optional<Outcome> refusal = unknown_body_refusal(slot, text, owner)) return refusal;
      return Outcome::failure(edge_of_other_body, {{"edge", text}, {"owner", owner}, {"body", operand.body->id}},
                              {text, owner, operand.body->id});
    }
    const doc::Body& body = *operand.body;
    const kernel::Shape& shape = body.brep_solid().shape;
    std::uint64_t index = 0;
    Outcome refusal;
    // The number in the ID is turned into a position in the current shape. The function reports
    // three ways: a refusal of its own, nothing found, or a position written to index.
    const ReferenceResolution resolution =
        resolve_topology_reference(body, naming::ElementKind::edge, text, body.id, id->index, index, refusal);
    if (resolution == ReferenceResolution::refused) return refusal;
    // The range test guards the calls that follow, since faces_of_edge and extend_sheet both take
    // this position. With 12 edges, positions 0 to 11 pass and 12 is answered as a missing edge.
    if (resolution == ReferenceResolution::not_found || index >= shape.edge_count()) {
      return Outcome::failure(make_error_with_entities(ErrorCode::unknown_entity, body_edge_missing_message,
                                                       edge_missing_hint, {{"body", body.id}, {"edge", text}},
                                                       {text, body.id}));
    }
    // Compared by resolved position rather than by text, so two different spellings of one edge
    // still count as a repeat. The linear search is bounded by the 1000-entry limit on the list.
    if (std::find(operand.edges.begin(), operand.edges.end(), index) != operand.edges.end()) {
      return Outcome::failure(edge_named_twice, {{"id", text}}, {text});
    }
    // A free boundary edge borders exactly one face. An edge between two faces has a count of 2
    // and stops the whole command, even when the edges before it were fine.
    if (shape.faces_of_edge(index) != 1) return Outcome::failure(interior_edge, {{"edge", text}}, {text, body.id});
    operand.edges.push_back(index);
  }
  return std::nullopt;
}

// Everything is resolved and checked before the kernel runs, and the document is changed only by
// the commit at the end, so a refusal on the way leaves the body as it was.
Outcome extend_sheet_edges(Context& context) {
  const ExtendArguments& fields = argument_fields<ExtendArguments>();
  doc::Document& document = *context.document_slot().document;
  EdgeOperand operand;
  // An absent list is treated like an empty one: the loop in resolve_edges does not run, no
  // refusal comes back, and the null body check below gives the answer.
  const json* edges = fields.edges.find(context.args);
  if (std::optional<Outcome> refusal = resolve_edges(context, edges ? *edges : json::array(), operand)) {
    return std::move(*refusal);
  }
  if (!operand.body) return refuse_not_edge_id("");
  const doc::Body& body = *operand.body;
  kernel::KernelError error;
  kernel::CombineHistory history;
  const kernel::Solid result =
      kernel::extend_sheet(body.brep_solid().shape, operand.edges, fields.distance.read(context.args), error, history);
  // Must stay ahead of the general failure test below, which would also match this error and lose
  // the hint about which edges can be extended. It is reported as an invalid argument because
  // naming a different edge can cure it.
  if (error.kind == kernel::KernelError::Kind::extension_impossible && error.reports_failure()) {
    return refuse_kernel_error_with(error, ErrorCode::invalid_argument, not_exact_hint, {body.id});
  }
  if (error.reports_failure()) return refuse_kernel_error(error);
  // The history goes along with the result so that the commit can relate the old faces and edges
  // to the new ones. The label carries the body's name, as in "Extend Panel" for a body called
  // Panel.
  return commit_sheet_edit(context, document, body, result, history, "Extend " + body.name);
}

}  // namespace feature_extend_detail

// Builds the command's registration. The schema lists its fields by hand, so a field added to
// ExtendArguments stays unpublished until it is added here too.
CommandDef feature_extend() {
  using namespace feature_extend_detail;
  const ExtendArguments& fields = argument_fields<ExtendArguments>();
  return {
      .name = "feature.extend",
      .summary =
          "Grow a SHEET body past its boundary. Name FREE boundary edges in `edges` (an edge two faces share is "
          "interior and refused) and a `distance`; each edge is extended by its perpendicular strip - the surface "
          "swept from the edge along the sheet's own tangent, straight out. EXACT only: an edge whose perpendicular "
          "direction is constant (every edge of an extruded sheet), or a full circle on a flat face (the strip is a "
          "concentric band), extends cleanly; an edge with neither closed form is refused whole rather than "
          "approximated, because a guess written into the geometry could never be told from the real thing. A strip "
          "continuing its own face's surface merges into it seamlessly. The body keeps its ID and its faces keep "
          "theirs.",
      .schema = object_schema({fields.edges, fields.distance, fields.group}),
      .handler = extend_sheet_edges,
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
