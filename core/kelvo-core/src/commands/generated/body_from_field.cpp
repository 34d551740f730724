// body.from_field: a field body's surface sampled into a mesh body beside it. The one decision is
// the spacing: no coarser than the finest size the field names, and within one conversion's grid.
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/session/pending_work.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/id_field.hpp"
#include "bus/command/refusals.hpp"
#include "document/recipe_json.hpp"
#include "generated_commands.hpp"
#include "mesh_frame/mesh_frame.hpp"
#include "document/body.hpp"
#include "document/body_creation.hpp"
#include "document/document.hpp"
#include "kelvo/entity_id.hpp"
#include "kernel/mesh_measures.hpp"
#include "mesh/field.hpp"
#include "mesh/level_set.hpp"
#include "modelling/new_body_reply.hpp"

namespace kelvo::bus {
namespace body_from_field_detail {

// The grid nodes one conversion samples at most, and the most triangles a mesh body holds.
constexpr double kGridBudget = 33554432.0;  // 2^25
constexpr std::uint64_t kMostTriangles = 5000000;
constexpr double kFirstSpacingShare = 0.125;  // of the smallest size
// The default aims this far under the triangle cap, since the count it coarsens by is read off a
// grid twice as coarse; a spacing asked for is refused ahead only when that count passes the cap by
// this much, so that one near the cap is still meshed and counted exactly.
constexpr double kDefaultTriangleShare = 0.9;
constexpr double kRefusedAheadShare = 1.25;

constexpr Refusal not_body_id{ErrorCode::invalid_argument, "body.from_field.not_body_id", "\"{text}\" is not a body ID.",
                              "A body is \"bd:<n>\", e.g. \"bd:1\". query.tree lists the bodies this document holds."};
constexpr Refusal not_field_body{
    ErrorCode::invalid_argument, "body.from_field.not_field_body",
    "Body {id} is not a field body (representation \"{representation}\"); body.from_field converts a field body's "
    "surface.",
    "{representation, select, brep {To mesh an exact body, use body.to_mesh.} mesh {It is already a mesh - use it as "
    "it is.} other {To mesh a freeform body, convert it with body.from_subdiv and then body.to_mesh.}}"};
constexpr MessageTemplate edit_list_hint{"body.from_field.edit_list.hint",
                                         "Edit its list with feature.edit. Nothing was added."};
constexpr MessageTemplate no_surface{"body.from_field.no_surface", "Body {id}'s field has no surface to mesh."};
constexpr MessageTemplate empty_at_spacing{"body.from_field.empty_at_spacing",
                                           "Body {id}'s field holds no material at this spacing."};
constexpr MessageTemplate walls_between_samples{
    "body.from_field.walls_between_samples",
    "At an edgeLength of {edge} mm the samples fall either side of body {id}'s walls, which are thinner than that "
    "spacing, so the mesh would have no triangles."};
constexpr MessageTemplate walls_between_samples_hint{
    "body.from_field.walls_between_samples.hint",
    "Use an edgeLength of at most {holds} mm, which meets them. Nothing was added."};
constexpr Refusal edge_too_coarse{
    ErrorCode::invalid_argument, "body.from_field.edge_too_coarse",
    "An edgeLength of {edge} mm is coarser than the smallest size body {id} names ({smallest} mm), so the mesh could "
    "lose that feature.",
    "Use an edgeLength of at most {most} mm, or omit it. Nothing was added."};
constexpr Refusal edge_too_fine{ErrorCode::invalid_argument, "body.from_field.edge_too_fine",
                                "An edgeLength of {edge} mm samples body {id} more finely than one conversion holds.",
                                "Use an edgeLength of at least {least} mm, or omit it. Nothing was added."};
constexpr MessageTemplate too_large{
    "body.from_field.too_large",
    "Body {id} is too large for its finest feature: the finest grid one conversion holds samples it every {edge} mm, "
    "coarser than the smallest size it names ({smallest} mm), which the mesh could lose."};
constexpr MessageTemplate too_large_hint{
    "body.from_field.too_large.hint",
    "Make the smallest feature larger (a thicker shell wall, a wider radius), or convert the body in parts. Nothing "
    "was added."};
constexpr Refusal unmeshed{ErrorCode::result_invalid, "body.from_field.unmeshed",
                           "Body {id}'s surface could not be meshed: {reason}.",
                           "Nothing was added. If it repeats, report it with Help > Copy diagnostics."};
constexpr Refusal too_many_triangles_ahead{
    ErrorCode::invalid_argument, "body.from_field.too_many_triangles_ahead",
    "Body {id} at an edgeLength of {edge} mm would make about {count} triangles, more than the {most} one mesh body "
    "may hold.",
    "Convert at a larger edgeLength - about {fits} mm should fit. Nothing was added."};
constexpr Refusal too_many_triangles{
    ErrorCode::invalid_argument, "body.from_field.too_many_triangles",
    "Body {id} at an edgeLength of {edge} mm makes {count} triangles, more than the {most} one mesh body may hold.",
    "Convert at a larger edgeLength - about {fits} mm should fit. Nothing was added."};

// A text that reads as an id of another kind is named as an entity.
struct ConvertedField : NamedBodies<> {
  static Outcome malformed(const std::string& text, bool is_an_id) {
    return Outcome::failure(not_body_id, {{"text", text}}, id_entities(text, is_an_id));
  }
};

struct FromFieldArguments {
  IdField<doc::Body, ConvertedField> body{
      "body", "The field body to convert, e.g. \"bd:1\". It is kept: the mesh is a new body beside it."};
  NumberField edge_length{
      "edgeLength",
      json{{"type", "number"},
       {"minimum", 0.001},
       {"maximum", 10000000},
       {"description",
        "How far apart, in mm, the surface is sampled - about the length of a triangle's edge. Omitted, an eighth of "
        "the smallest size the field names, coarsened only as far as one conversion's grid holds (the reply says "
        "what was used). Refused when coarser than that smallest size, or finer than one conversion holds."}},
      false};
  TextField name{"name", "What to call the mesh body. Defaults to the field body's name followed by \" (mesh)\"."};
  FlagField preview{"preview",
                    "Tell me, do not do it: the mesh is made and measured exactly as a real call makes it, the reply "
                    "carries every number but bodyId, name and featureId (and preview true), and nothing is added."};
  SchemaField group{"group", group_schema()};
};

field::Grid grown(const field::FieldBox& box, double cell) {
  const double by = 2 * cell;
  return {box[0] - by, box[1] - by, box[2] - by, box[3] + by, box[4] + by, box[5] + by, cell};
}

// The spacing a conversion samples at, or the refusal of the one asked for.
struct Spacing {
  double cell = 0.0;
  std::optional<Outcome> refusal;
};

Spacing choose_spacing(const Context& context, const doc::Body& body, const std::vector<field::Node>& nodes,
                       const field::FieldBox& box, double smallest) {
  const FromFieldArguments& fields = argument_fields<FromFieldArguments>();
  const std::string& id = body.id;
  if (const std::optional<double> asked = fields.edge_length.find(context.args)) {
    const double edge = *asked;
    if (smallest < edge) {
      return {0.0, Outcome::failure(edge_too_coarse,
                                    {{"edge", four_decimals(edge, smallest)},
                                     {"id", id},
                                     {"smallest", four_decimals(smallest)},
                                     {"most", four_decimals(two_figures(smallest, false))}},
                                    {id})};
    }
    if (field::grid_node_estimate(grown(box, edge)) > kGridBudget) {
      const double least = field::fit_grid_cell_size(box, edge, kGridBudget);
      return {0.0, Outcome::failure(edge_too_fine,
                                    {{"edge", four_decimals(edge)}, {"id", id}, {"least", four_decimals(two_figures(least, true))}},
                                    {id})};
    }
    // Counted ahead on a coarser grid, so that a spacing far past the cap is refused in a fraction
    // of the time its mesh would take.
    const std::uint64_t expected = mesh::estimate_field_triangles(nodes, grown(box, edge));
    if (static_cast<double>(expected) > kRefusedAheadShare * static_cast<double>(kMostTriangles)) {
      const double fits = std::sqrt(static_cast<double>(expected) / static_cast<double>(kMostTriangles)) * edge;
      return {0.0, Outcome::failure(too_many_triangles_ahead,
                                    {{"id", id},
                                     {"edge", four_decimals(edge)},
                                     {"count", expected},
                                     {"most", kMostTriangles},
                                     {"fits", four_decimals(two_figures(fits, true))}},
                                    {id})};
    }
    return {edge, std::nullopt};
  }
  // A list that names no size (a box cut only from halfSpaces) starts from its box, as its display
  // does: an eighth of the spacing the body is drawn at.
  const double start = std::isfinite(smallest)
                           ? kFirstSpacingShare * smallest
                           : kFirstSpacingShare * field::display_spacing(box, smallest, static_cast<std::int32_t>(body.segments));
  double cell = field::fit_grid_cell_size(box, start, kGridBudget);
  // Coarsened on until the surface's triangles fit one mesh body, as they grow with the square of
  // the sampling.
  const double aim = kDefaultTriangleShare * static_cast<double>(kMostTriangles);
  if (const auto expected = static_cast<double>(mesh::estimate_field_triangles(nodes, grown(box, cell))); expected > aim) {
    cell *= std::sqrt(expected / aim);
  }
  if (smallest < cell) {
    return {0.0, result_invalid_for_body(id, too_large_hint, too_large,
                                         {{"id", id}, {"edge", four_decimals(cell)}, {"smallest", four_decimals(smallest)}})};
  }
  return {cell, std::nullopt};
}

// Walls thinner than a spacing can fall between its samples: the coarsest spacing halving down
// from `from` that meets them on a grid one conversion holds, rounded down to two figures; none
// when none does.
std::optional<double> spacing_that_holds(const std::vector<field::Node>& nodes, const field::FieldBox& box,
                                         double from) {
  for (double cell = from / 2; field::grid_node_estimate(grown(box, cell)) <= kGridBudget; cell /= 2) {
    const mesh::FieldSurface surface = mesh::field_surface(nodes, grown(box, cell), 0.01 * cell, kMostTriangles);
    if (!surface.triangles.triangles.empty()) return two_figures(cell, false);
  }
  return std::nullopt;
}

// What sampling the field found, on the command thread, the field body found again as it stands.
struct SampledField {
  mesh::FieldSurface surface;
  std::optional<double> holds;  // a spacing that meets the walls, when nothing was found at this one
};

Outcome sampled_body(Context& context, SampledField sampled, double h, double smallest) {
  const FromFieldArguments& fields = argument_fields<FromFieldArguments>();
  const json& args = context.args;
  const Found<doc::Body> found = fields.body.resolve(*context.document_slot().document, args);
  if (found.refusal) return *found.refusal;
  const std::string& text = found.text;
  const doc::Body* body = found.record;
  mesh::FieldSurface& surface = sampled.surface;
  if (surface.triangles_needed > 0) {
    const double fits = std::sqrt(static_cast<double>(surface.triangles_needed) / static_cast<double>(kMostTriangles)) * h;
    return Outcome::failure(too_many_triangles,
                            {{"id", text},
                             {"edge", four_decimals(h)},
                             {"count", surface.triangles_needed},
                             {"most", kMostTriangles},
                             {"fits", four_decimals(two_figures(fits, true))}},
                            {text});
  }
  if (!surface.ok) return Outcome::failure(unmeshed, {{"id", text}, {"reason", surface.reason.to_message()}}, {text});
  if (surface.triangles.triangles.empty()) {
    if (const std::optional<double> holds = sampled.holds) {
      return result_invalid_for_body(text, walls_between_samples_hint, walls_between_samples,
                                     {{"edge", four_decimals(h)}, {"id", text}, {"holds", four_decimals(*holds)}});
    }
    return result_invalid_for_body(text, edit_list_hint, empty_at_spacing, {{"id", text}});
  }

  mesh::Triangles& triangles = surface.triangles;
  const kernel::MeshMeasure measure = kernel::mesh_measure(triangles.positions, triangles.triangles);
  json reply = {{"fromBody", text},
                {"representation", "mesh"},
                {"edgeLength", h},
                {"smallestSize", size_json(smallest)},
                {"triangles", triangles.triangles.size() / 3},
                {"vertices", triangles.positions.size() / 3},
                {"closed", measure.closed},
                {"area", measure.area},
                {"volume", measure.volume ? json(*measure.volume) : json()},
                {"boundingBox", mesh_bounding_box_json(triangles)}};
  if (fields.preview.read(args)) {
    reply["preview"] = true;
    return Outcome::success(std::move(reply));
  }

  doc::Document& document = *context.document_slot().document;
  doc::BodyDraft draft = context.step<doc::BodyDraft>();
  draft.shape_text = "from_field";
  draft.name = fields.name.find(args).value_or(body->name + " (mesh)");
  draft.mesh = std::move(triangles);
  draft.segments = body->segments;
  draft.source_body = body->number;
  draft.feature_number = document.next_entity_number();
  draft.args = doc::recorded(args);
  return made_body_reply(document.create_body(std::move(draft)), std::move(reply));
}

Outcome convert_field(Context& context) {
  const FromFieldArguments& fields = argument_fields<FromFieldArguments>();
  const json& args = context.args;
  const Found<doc::Body> found = fields.body.resolve(*context.document_slot().document, args);
  if (found.refusal) return *found.refusal;
  const std::string& text = found.text;
  const doc::Body* body = found.record;
  const std::vector<doc::FieldNodeRecord>* records = body->field_nodes();
  if (!records) {
    return Outcome::failure(not_field_body, {{"id", text}, {"representation", body->representation}}, {text});
  }
  const std::vector<field::Node> nodes = field::to_field_nodes(*records);
  // A stored list comes from a file as often as from body.field: the evaluator's needs are checked
  // before anything reads its numbers.
  if (const Reason malformed = field::check_nodes(nodes); !malformed.empty()) {
    return Outcome::failure(unmeshed, {{"id", text}, {"reason", malformed.to_message()}}, {text});
  }
  const field::FieldBox box = field::bounds(nodes);
  if (field_box_empty(box) || !field::is_bounded(box)) {
    return result_invalid_for_body(text, edit_list_hint, no_surface, {{"id", text}});
  }
  const double smallest = field::smallest_size(nodes);
  Spacing spacing = choose_spacing(context, *body, nodes, box, smallest);
  if (spacing.refusal) return std::move(*spacing.refusal);
  const double h = spacing.cell;

  // Sampling a field finely takes seconds: it works on the node list while the command thread
  // answers others, and the mesh body is made when it is done.
  return compute_beside(context, [nodes, box, h, smallest](std::stop_token stop) -> BesideRest {
    auto sampled = std::make_shared<SampledField>();
    sampled->surface = mesh::field_surface(nodes, grown(box, h), 0.01 * h, kMostTriangles, stop);
    if (sampled->surface.ok && sampled->surface.triangles_needed == 0 && sampled->surface.triangles.triangles.empty()) {
      sampled->holds = spacing_that_holds(nodes, box, h);
    }
    return [sampled, h, smallest](Context& context) { return sampled_body(context, std::move(*sampled), h, smallest); };
  });
}

}  // namespace body_from_field_detail

CommandDef body_from_field() {
  using namespace body_from_field_detail;
  const FromFieldArguments& fields = argument_fields<FromFieldArguments>();
  return {
      .name = "body.from_field",
      .summary =
          "Convert a FIELD body into a MESH body - triangles sampled from its surface, closed by construction, every "
          "corner on the surface. The field body stays, and the mesh is a new body beside it, born with its material, "
          "one undo taking it away; it does not follow later edits of the field body. A mesh body is what the mesh "
          "exports (export.stl, export.3mf) write, feature.combine joins and cuts and feature.remesh_mesh evens out; "
          "body.from_mesh on it is the way to exact faces. The surface is sampled every edgeLength mm - about the "
          "length of a triangle's edge - which by default is an eighth of the smallest size the field names, "
          "coarsened only as far as one conversion holds (2^25 grid points). The reply gives the spacing used, the "
          "smallest size, the triangle and vertex counts, whether the mesh is closed, its area, volume and bounding "
          "box, and the new body's bodyId, name and featureId. Refused: a body that is not a field body; an "
          "edgeLength coarser than the smallest size the field names (the mesh could lose that feature) or finer "
          "than one conversion holds, the refusal naming the finest that fits; a body too large for its finest "
          "feature; a spacing whose samples fall either side of walls thinner than it, the refusal naming one that "
          "meets them; and a mesh of more than 5,000,000 triangles. Set preview true to have the mesh made and measured "
          "without adding it.",
      .schema = object_schema({fields.body, fields.edge_length, fields.name, fields.preview, fields.group}),
      .handler = convert_field,
      .command_class = CommandClass::recorded,
      .needs_document = true,
      .representations = Representations::field,
  };
}

}  // namespace kelvo::bus
