// body.composite_curve: sketch curves and body edges joined into one wire body, copied so that it
// keeps its shape when what it was made from moves or goes.
#include <utility>

#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "document/document.hpp"
#include "kernel/composite_curve.hpp"
#include "modelling/composite_chain.hpp"
#include "modelling/new_body_reply.hpp"

namespace kelvo::bus {
namespace body_composite_curve_detail {

struct CompositeCurveArguments {
  IdListField curves{
      "curves",
      "The curves to join, e.g. [\"cu:2.0\", \"cu:3.1\", \"eg:1.3\"]. Sketch curves and body edges in any mixture, "
      "from any number of sketches and bodies. THE ORDER DOES NOT MATTER: they are chained by where their ends "
      "actually meet (within 1e-7 mm), so selection order, drawing order or any other order gives the same body. "
      "They must form one unbranched run: a gap, a fork, a stub hanging off the side or the same curve named twice "
      "is refused, and the refusal names the curves at fault. A single closed curve (a circle, an ellipse, a full "
      "arc, a closed spline or a closed edge) is a whole chain by itself and makes a ring. Construction lines and "
      "centerlines count.",
      "Sketch curve or body edge entity ID, e.g. \"cu:2.0\" or \"eg:1.3\".",
      {.required = true}};
  // Affects only how the wire is drawn, not its curves. The bounds keep the later cast to 32 bits
  // within range, and a call that leaves it out gets 64.
  IntegerField segments{
      "segments",
      "How finely the body is drawn: the angular step is a full turn over this number, and an edge's polyline is "
      "refined at half that step, so query.edges answers twice this many points around a full turn (a circle at 8 "
      "answers 16 points), the same rule query.tessellate's segments follow. Display only; the curves themselves "
      "are exact copies.",
      {.minimum = 3, .maximum = 512, .fallback = 64}};
  TextField name{"name", "Optional body name."};
  SchemaField occurrence{"occurrence", occurrence_schema()};
  SchemaField group{"group", group_schema()};
};

// Placement, chain and kernel curve are settled in that order, and each can refuse before a body
// is added to the document. The body's edges are read only after add_built_body succeeds, because
// their IDs belong to the new body and not to the curves that were sent.
Outcome run_composite_curve(Context& context) {
  const CompositeCurveArguments& fields = argument_fields<CompositeCurveArguments>();
  const Resolved placement = resolve_occurrence_argument(context);
  if (placement.refusal) return *placement.refusal;
  doc::Document& document = *context.document_slot().document;

  // Filled in by resolve_composite_chain, which finds the order from where ends meet: curves
  // running 0 to 5, 9 to 12 and 5 to 9 chain as 0 to 5 to 9 to 12, while 0 to 5 with 6 to 9 leaves
  // a gap and is refused.
  CompositeChain resolved;
  if (std::optional<Outcome> refusal = resolve_composite_chain(document, fields.curves.list(context.args), resolved)) {
    return std::move(*refusal);
  }
  kernel::KernelError error;
  kernel::Solid wire = kernel::make_composite_curve(resolved.segments, error);
  // Failure shows as an empty solid, and `error` is consulted only then.
  if (wire.empty()) return refuse_kernel_error(error);

  // `wire` is moved in, so it must not be read afterwards. The feature takes the document's next
  // entity number, asked for here before the body is made.
  Outcome made = add_built_body(context, {.base_name = "composite_curve",
                                          .built = std::move(wire),
                                          .segments = static_cast<std::uint32_t>(fields.segments.read(context.args)),
                                          .feature = doc::FeatureNumber{document.next_entity_number()},
                                          .placement = placement.handle});
  // A failed outcome goes back as it is. It has to leave before `bodyId` is read, since the lookup
  // below needs that text in the reply.
  if (!made.ok) return made;
  json edge_ids = json::array();
  // add_built_body answers with a reply and not the body, so the ID text is parsed back to a
  // number and the body fetched from the document.
  if (const doc::Body* body = document.find(
      doc::parse_number<doc::BodyNumber>(made.result["bodyId"].get<std::string>()))) {
    // IDs are listed in the shape's own edge index order, which need not match the order of
    // `curves`.
    const std::uint64_t edges = body->brep_solid().shape.edge_count();
    for (std::uint64_t i = 0; i < edges; ++i) edge_ids.push_back(body->edge_id(i));
  }
  // Set even when the body lookup found nothing, so the key is present in a successful reply, then
  // as an empty list.
  made.result["edgeIds"] = std::move(edge_ids);
  return made;
}

}  // namespace body_composite_curve_detail

CommandDef body_composite_curve() {
  using namespace body_composite_curve_detail;
  const CompositeCurveArguments& fields = argument_fields<CompositeCurveArguments>();
  return {
      .name = "body.composite_curve",
      .summary =
          "Join sketch curves and body edges into one WIRE body: a single chain of curves with no faces and no "
          "material, which is what a sweep, a loft's centerline or a pattern follows. It is the one place the two "
          "kinds may be mixed, from any number of sketches and bodies, so a path that starts on a drawing and carries "
          "on along a part is joined here first; a helix edge counts, and so do construction lines and centerlines. "
          "ORDER DOES NOT MATTER: the curves are chained by where their ends actually meet. A gap, a fork, a stub or "
          "a repeat is refused and the refusal names the curves at fault; a single closed curve makes a ring. The "
          "answer is a COPY: it does not move when its curves move, and deleting them does not delete it. A wire "
          "body has no volume, no mass and no mesh: query.edges draws it, query.measure answers its length, and the "
          "commands that need material or faces refuse it by name. The reply's `edgeIds` are what to name as a path.",
      .schema = object_schema({fields.curves, fields.segments, fields.name, fields.occurrence, fields.group}),
      .handler = run_composite_curve,
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
