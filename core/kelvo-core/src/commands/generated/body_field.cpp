// body.field: a field body, defined by a list of shapes and the operations that combine them rather
// than by faces. The list is what the body keeps; its surface is drawn once here for display.
#include <cmath>
#include <string>

#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "document/recipe_json.hpp"
#include "generated_commands.hpp"
#include "modelling/primitive_bodies.hpp"
#include "document/body_creation.hpp"
#include "document/document.hpp"
#include "mesh/field.hpp"
#include "field_nodes.hpp"
#include "modelling/new_body_reply.hpp"

namespace kelvo::bus {
namespace body_field_detail {

// Chosen from the bounding box alone, before anything is drawn. A field whose box is not empty but
// whose surface turns out to be nowhere gets surface_nowhere instead.
constexpr Refusal no_material{
    ErrorCode::invalid_argument, "body.field.no_material",
    "The field holds no material: its last node can contain nothing - an intersect of shapes that do not overlap, or "
    "every input subtracted away.",
    "Check the intersect's inputs overlap, or that a subtract leaves something of its first input. Nothing was added."};
constexpr Refusal unbounded{
    ErrorCode::invalid_argument, "body.field.unbounded",
    "The field has no outer limit: a halfSpace keeps everything on one side of its plane for ever and a gyroid or a "
    "lattice fills all of space, and the body is not cut off.",
    "Intersect the halfSpace, gyroid or lattice with a bounded shape (a box, a sphere) - or subtract it from one - so "
    "the body ends. Nothing was added."};
// Reports result_invalid where its neighbours report invalid_argument: the list has already parsed
// and passed both bounds checks by the time drawing can fail. {reason} is filled from the skin's
// own failure.
constexpr Refusal surface_undrawn{ErrorCode::result_invalid, "body.field.surface_undrawn",
                                  "The field's surface could not be drawn: {reason}.",
                                  "Nothing was added. If it repeats, report it with Help > Copy diagnostics."};
// Needs an empty mesh and a smallest size no finer than the sample spacing. With a smallest size
// of 2 and samples 0.5 apart, an empty mesh leads here; with a smallest size of 0.1 the body is
// made with an empty display mesh.
constexpr Refusal surface_nowhere{
    ErrorCode::invalid_argument, "body.field.surface_nowhere",
    "The field holds no material: its last node's surface is nowhere - a subtract that removes all of its first input, "
    "or an offset or shell deeper than the shape is thick.",
    "Check the last node's inputs and the distances it applies. Nothing was added."};

// body_field builds the schema from these fields and make_field_body reads the arguments through
// them, so each name and limit is written once.
struct BodyFieldArguments {
  // At least one node is required because the last node is the body, so an empty list would define
  // nothing.
  ListField nodes{"nodes",
                  "The body as a list of nodes, each a shape or an operation on EARLIER nodes (named by position in "
                  "of, counted from 0). The LAST node is the body, and every other node must be used by a later one.",
                  field_node_schema(),
                  {.least = 1, .most = field::kMaxNodes, .required = true}};
  TextField name{"name", "Optional body name."};
  // The count is stored with the body and also reaches body.from_field: for a list that names no
  // size, the default spacing there starts at an eighth of the display spacing worked out from it.
  IntegerField segments{"segments",
                        "How finely the surface is drawn: about this many facets round a full turn of the smallest "
                        "size the list names. Display only - the list is the body.",
                        {.minimum = 3, .maximum = 512, .fallback = 64}};
  SchemaField group{"group", group_schema()};
};

// Parses the list, checks its bounds, draws it, and only then builds a draft and creates the body.
// Every refusal returns before create_body, which is what lets the messages say that nothing was
// added.
Outcome make_field_body(Context& context) {
  const BodyFieldArguments& fields = argument_fields<BodyFieldArguments>();
  const json& args = context.args;
  // A failed parse carries its own message, hint and arguments, which are passed on as they are so
  // that the refusal can name the node at fault.
  FieldNodesParse parse = parse_field_nodes(fields.nodes.list(args));
  if (!parse.ok) {
    return Outcome::failure(make_error(ErrorCode::invalid_argument, {parse.message_id, parse.message_template},
                                       {parse.hint_id, parse.hint_template}, std::move(parse.message_args)));
  }
  const field::FieldBox box = field::bounds(parse.nodes);
  // Emptiness is tested before boundedness, so a field with no material is reported as that and
  // never as unbounded.
  if (field_box_empty(box)) return Outcome::failure(no_material);
  // A gyroid alone stops here, while one intersected with a box passes, since the box limits the
  // result. Drawing comes after this check because its samples need a finite extent.
  if (!field::is_bounded(box)) return Outcome::failure(unbounded);

  const std::uint32_t segments = read_segments(fields.segments, args);
  field::DisplaySkin skin = field::display_skin(parse.nodes, static_cast<std::int32_t>(segments));
  // Tested before the mesh is looked at, so that a failed drawing is not mistaken for a field
  // without a surface.
  if (!skin.failure.empty()) return Outcome::failure(surface_undrawn, {{"reason", skin.failure.to_message()}});
  // A field finer than the display's cell may slip between its samples: drawn empty, it is still
  // made, and its mesh conversion samples it finely enough.
  if (skin.mesh.indices.empty() && skin.smallest >= skin.spacing) return Outcome::failure(surface_nowhere);

  // The pointer is dereferenced without a test, relying on needs_document in the command's
  // definition.
  doc::Document& document = *context.document_slot().document;
  doc::BodyDraft draft = context.step<doc::BodyDraft>();
  draft.shape_text = "field";
  draft.name = fields.name.find(args).value_or(std::string());
  // The records are the lasting definition of the body; body.from_field turns them back into nodes
  // and samples those, not the display mesh.
  draft.field_nodes = field::to_field_node_records(parse.nodes);
  draft.segments = segments;
  draft.feature_number = document.next_entity_number();
  draft.args = doc::recorded(args);
  // The draft is moved from here and must not be read afterwards; later lines use the created
  // body.
  const doc::Body& made = document.create_body(std::move(draft));
  // Follows create_body because the key needs the new body's id and revision. The segment count is
  // part of the key too, so a mesh drawn at another fineness is a separate entry. The mesh is
  // moved out, so the emptiness check has to come earlier.
  document.mesh_cache().put({made.id, made.changed_at_revision, segments}, std::move(skin.mesh));

  json reply = {{"representation", "field"},
                {"nodes", parse.nodes.size()},
                {"smallestSize", size_json(field::smallest_size(parse.nodes))},
                {"fieldBoundingBox", field_box_json(box)}};
  return made_body_reply(made, std::move(reply));
}

}  // namespace body_field_detail

CommandDef body_field() {
  using namespace body_field_detail;
  const BodyFieldArguments& fields = argument_fields<BodyFieldArguments>();
  // In the summary's second example the box is node 0, its shell 1, the gyroid 2, their intersect
  // 3 and the union 4. The union is last, so the body is the skin plus the infill, and the
  // intersect with node 0 keeps the gyroid bounded.
  return {
      .name = "body.field",
      .summary =
          "Create a FIELD body - a smooth, organic body defined by a list of shapes and the operations that combine "
          "them, like a short program, rather than by faces. Each node is a shape (sphere, box, capsule, cylinder, "
          "torus, halfSpace, the gyroid and strut-lattice infills, or a skeleton skin through points) or an operation "
          "on EARLIER nodes, named by their position in of, counted from 0 (union, intersect, subtract, offset, "
          "shell); the LAST node is the body, and every other node must be used by a later one. Each operation's "
          "optional blend rounds the seam where its inputs meet into a fillet of that radius. A gyroid or a lattice "
          "is an infill that fills all of space: intersect it with a shape to fill that shape. The list is what is "
          "stored and query.tessellate draws the surface; feature.edit with a new list changes the body and "
          "everything made from it follows. Exact modelling commands refuse a field body; body.from_field makes a "
          "mesh body from it for the mesh exports, the mesh booleans and printing. The reply's fieldBoundingBox is a "
          "box the surface lies inside and smallestSize the finest size the list names (null when the list names "
          "none, as for a box cut only from halfSpaces). A list that is malformed, unbounded or holds no material is "
          "refused, the refusal naming the node. Examples - two balls joined by a smooth neck: "
          "[{\"type\":\"sphere\",\"center\":{\"x\":0,\"y\":0,\"z\":10},\"radius\":10}, "
          "{\"type\":\"sphere\",\"center\":{\"x\":16,\"y\":0,\"z\":10},\"radius\":8}, "
          "{\"type\":\"union\",\"of\":[0,1],\"blend\":6}]. A box with a 2 mm skin and a gyroid inside: "
          "[{\"type\":\"box\",\"center\":{\"x\":0,\"y\":0,\"z\":10},\"size\":{\"x\":40,\"y\":40,\"z\":20}}, "
          "{\"type\":\"shell\",\"of\":[0],\"thickness\":2}, {\"type\":\"gyroid\",\"cellSize\":10,\"thickness\":1}, "
          "{\"type\":\"intersect\",\"of\":[0,2]}, {\"type\":\"union\",\"of\":[1,3]}]. A horn curling up from a thick "
          "base: [{\"type\":\"skeleton\",\"points\":[{\"x\":0,\"y\":0,\"z\":6,\"radius\":6}, "
          "{\"x\":20,\"y\":0,\"z\":12,\"radius\":4}, {\"x\":34,\"y\":0,\"z\":28,\"radius\":2.5}, "
          "{\"x\":38,\"y\":0,\"z\":46,\"radius\":1.2}]}].",
      .schema = object_schema({fields.nodes, fields.name, fields.segments, fields.group}),
      .handler = make_field_body,
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
