// feature.sculpt_mesh: one brush stroke on a mesh body where it stands, as one undo step, or
// nothing recorded when the stroke moved no corner.
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "mesh_frame/mesh_frame.hpp"
#include "document/body.hpp"
#include "mesh/remesh.hpp"
#include "mesh/sculpt.hpp"
#include "modelling/geometry_arguments.hpp"
#include "modelling/point_arguments.hpp"

namespace kelvo::bus {
namespace feature_sculpt_mesh_detail {

// Applies one brush stroke to a mesh body by moving corners and leaving the triangle list alone.
// The handler turns the arguments into a stroke of brush, path, radius and strength, and refuses
// an unknown brush or a grab without a direction before any geometry is computed. After the run it
// uses the number of corners reached to refuse strokes that miss the surface or are too fine for
// it. What passes goes to finish_mesh_change, with new positions only if some corner moved. New
// positions are kept apart from the body until then, so a refused stroke leaves no trace.
constexpr MeshCommandWords sculpt_words{
    .exact_body = {ErrorCode::invalid_argument, "sculpt.body_exact_geometry_representation",
                   "Body {text} is exact geometry (representation \"{representation}\"), and feature.sculpt_mesh "
                   "moves a mesh body's corners.",
                   "Turn it into a mesh first with body.to_mesh on {text}, then sculpt that mesh body."},
    .broken_mesh = {ErrorCode::kernel_op_failed, "sculpt.body_triangles_name_corner",
                    "Body {text}'s triangles name a corner its own corner list does not have, so there is no surface "
                    "to sculpt.",
                    "Make the body again from its reference mesh with body.from_reference_mesh, and report this - "
                    "the importers validate every index."},
    .record_refused = {
        ErrorCode::kernel_op_failed, "sculpt.document_refused_record_stroke",
        "The document refused to record that stroke.",
        "Call query.tree and try again -- the body this stroke was about is no longer in the document."}};

// The hint spells out the brush names by hand, so it has to be kept level with the table of
// brushes below.
constexpr Refusal unknown_brush{ErrorCode::invalid_argument, "sculpt.brush", "\"{brush_name}\" is not a brush.",
                                "brush is one of grab, smooth, inflate and crease."};
// A grab's drag runs from the first point to the last, so a single point gives it no direction or
// length.
constexpr Refusal grab_of_one_point{
    ErrorCode::invalid_argument, "sculpt.grab_moves_surface_from",
    "A grab moves the surface from where its stroke starts to where it ends, and this stroke has one point.",
    "Give two points or more: the first on the surface to take hold of, the last where it should go."};
constexpr Refusal misses_surface{
    ErrorCode::invalid_argument, "sculpt.stroke_misses_surface",
    "The stroke never comes within its radius ({radius}) of body {body}'s surface, so there is nothing to sculpt.",
    "Put the stroke's points on the surface - a click on the body gives one - or make the radius larger. Nothing was "
    "changed."};
// {quarter} is a fourth of the brush radius: a refused brush of 8 mm suggests remeshing at about 2
// mm, which puts several corners within its reach.
constexpr Refusal finer_than_triangles{
    ErrorCode::invalid_argument, "sculpt.brush_finer_than_triangles",
    "The brush ({radius}) reaches only {reached} of body {body}'s corners - it is finer than the triangles, and would "
    "pull a spike.",
    "Make the radius larger, or remesh the body finer first: feature.remesh_mesh with an edgeLength of about "
    "{quarter}. Nothing was changed."};

// Ties the word a caller writes to the brush the mesh code understands.
struct BrushWord {
  const char* word;
  mesh::SculptBrush brush;
};
// The handler accepts exactly the words in this table. A new brush needs an entry here, a choice
// in the schema's brush field and a mention in the unknown_brush hint, or the three will disagree.
constexpr BrushWord brushes[] = {{"grab", mesh::SculptBrush::grab},
                                 {"smooth", mesh::SculptBrush::smooth},
                                 {"inflate", mesh::SculptBrush::inflate},
                                 {"crease", mesh::SculptBrush::crease}};

// Body, brush, points and radius are required and strength is not. Rules that depend on the chosen
// brush cannot be stated field by field, so the handler deals with them.
struct SculptMeshArguments {
  TextField body{"body",
                 "The mesh body to sculpt, e.g. \"bd:1\" (query.tree marks it representation \"mesh\"). An exact body "
                 "is refused: turn it into a mesh with body.to_mesh first.",
                 {.choices = {}, .required = true}};
  TextField brush{"brush",
                  "What the stroke does. inflate pushes the surface OUT along its normal, crease cuts a groove IN along "
                  "the path and pinches it sharp, grab moves the surface under the path's start to its end, and "
                  "smooth evens the surface out toward its neighbours (an open rim is kept where it is).",
                  {.choices = {"grab", "smooth", "inflate", "crease"}, .required = true}};
  // The minimum is one point because a single dab is a valid stroke for the other brushes; the
  // grab's need for two is checked once the brush is known.
  ListField points{"points",
                   "The stroke's path, in order - the line a brush ball of radius rolls along. Every corner within "
                   "radius of the path is reached, most at the path and none at the radius, so the result depends on "
                   "where the path runs and not on how many points describe it. One point is a single dab; a grab "
                   "needs two at least, where it starts and where it ends.",
                   point3_schema_described("A point of the stroke, on or near the surface, mm."),
                   {.least = 1, .most = 2000, .required = true}};
  NumberField radius{"radius",
                     json{{"type", "number"},
                          {"exclusiveMinimum", 0},
                          {"maximum", 10000000},
                          {"description",
                           "The brush's radius, mm. It must reach at least four corners of the mesh - a brush finer "
                           "than the triangles is refused, naming the remesh that would let it work."}},
                     true};
  // Has no fixed default, since the value used when it is left out depends on the brush: 1 for a
  // grab and 0.5 otherwise.
  NumberField strength{"strength",
                       json{{"type", "number"},
                            {"exclusiveMinimum", 0},
                            {"maximum", 1},
                            {"description",
                             "How hard, from just above 0 to 1. inflate and crease move the surface at most strength "
                             "x radius (at the path), grab moves it strength x the drag, smooth runs 10 x strength "
                             "passes. Leave it out for the brush's own: 1 for a grab, so the surface follows the "
                             "drag, and 0.5 for the others; the reply says what was used."}},
                       false};
  SchemaField group{"group", group_schema()};
};

// Checks run from cheap to costly: body, brush word and point count first, then the sculpt, then
// the tests on what it reached.
Outcome sculpt_mesh(Context& context) {
  const SculptMeshArguments& fields = argument_fields<SculptMeshArguments>();
  FoundMeshBody found = find_mesh_body(context, sculpt_words);
  if (found.refusal) return std::move(*found.refusal);
  const doc::Body& body = *found.record;

  const json& args = context.args;
  const std::string& id = found.text;
  // A missing brush becomes an empty string, which matches no word in the table and so ends in the
  // unknown_brush refusal.
  const std::string brush_name = fields.brush.find(args).value_or("");
  const BrushWord* brush = nullptr;
  for (const BrushWord& entry : brushes) {
    // Keeps a pointer into the static table, so it stays valid after the loop; a null pointer
    // afterwards means that no word matched.
    if (brush_name == entry.word) brush = &entry;
  }
  if (!brush) return Outcome::failure(unknown_brush, {{"brush_name", brush_name}});
  mesh::SculptStroke stroke;
  stroke.brush = brush->brush;
  // The points keep the order they were given in, which matters for a grab, whose drag is the last
  // point less the first.
  for (const json& point : fields.points.list(args)) stroke.points.push_back(point3_from_json(point));
  // Tested before the sculpt runs, so the caller hears about the missing point and not about a
  // stroke that moved nothing.
  if (stroke.brush == mesh::SculptBrush::grab && stroke.points.size() < 2) {
    return Outcome::failure(grab_of_one_point, json::object(), {id});
  }
  stroke.radius = fields.radius.read(args);
  // An explicit strength wins for any brush. The value settled here is also the one put in the
  // reply, so a caller who left it out can see what was used.
  stroke.strength = fields.strength.find(args).value_or(stroke.brush == mesh::SculptBrush::grab ? 1.0 : 0.5);

  mesh::SculptStats stats;
  // Reads the body's mesh and leaves the moved positions in stats, which is why the refusals after
  // this line have nothing to put back.
  if (!mesh::sculpt(body.mesh, stroke, stats)) return refuse_broken_mesh(context, sculpt_words);
  if (stats.stopped) return refuse_stopped_mesh_work(context);
  const std::string radius_text = mesh::format_length_mm(stroke.radius);
  // Must come before the test for fewer than four, which zero would also satisfy: a stroke that
  // misses the surface would then be told to remesh finer.
  if (stats.reached == 0) return Outcome::failure(misses_surface, {{"radius", radius_text}, {"body", id}}, {id});
  // Catches one to three corners. Moving so few draws out a spike instead of shaping the surface,
  // so the stroke is refused although it did touch the body. With a radius of 2 mm the hint names
  // an edge length of 0.5 mm.
  if (stats.reached < 4) {
    return Outcome::failure(finer_than_triangles,
                            {{"radius", radius_text},
                             {"reached", stats.reached},
                             {"body", id},
                             {"quarter", mesh::format_length_mm(stroke.radius / 4)}},
                            {id});
  }
  // reached and moved are separate counts: the refusals above go by corners within the brush,
  // while the decision to record below goes by corners that changed place.
  json reply = {{"brush", brush_name},     {"radius", stroke.radius}, {"strength", stroke.strength},
                {"reached", stats.reached}, {"moved", stats.moved},    {"farthest", stats.farthest}};
  std::optional<mesh::Triangles> result;
  // Joins the new positions to the body's existing indices, so the positions must come back in the
  // same number and order as before; otherwise triangles would point at the wrong corners. The
  // positions are moved, but the indices are copied because the body still owns them.
  if (stats.moved > 0) result = mesh::Triangles{std::move(stats.positions), body.mesh.triangles};
  // The options differ from those of the other mesh commands because a stroke keeps the triangle
  // list and changes only where corners stand, which can still alter the volume. The step is
  // labelled with the brush used, followed by the body's name.
  return finish_mesh_change(context, body, sculpt_words, std::move(reply), std::move(result),
                            std::string(mesh::brush_label(stroke.brush)) + " " + body.name,
                            {.triangles = false, .volume = true});
}

}  // namespace feature_sculpt_mesh_detail

// Lists the six argument fields in the schema in their declared order and binds them to the
// handler. The limits quoted in the summary, such as the four-corner minimum and the default
// strengths, are fixed in the handler, so a change there has to be repeated in this text.
CommandDef feature_sculpt_mesh() {
  using namespace feature_sculpt_mesh_detail;
  const SculptMeshArguments& fields = argument_fields<SculptMeshArguments>();
  return {
      .name = "feature.sculpt_mesh",
      .summary =
          "Sculpt a MESH body with one brush stroke, where it stands - grab, smooth, inflate or crease, the way a "
          "sculpting tool's brush works, as one journaled step a person and an AI make alike. The stroke is a path "
          "(points, in order) with a ball of radius rolled along it: every corner within radius of the path is moved, "
          "most at the path and smoothly less to none at the radius. inflate pushes the surface out along its normal "
          "by up to strength x radius; crease pushes it in along the path by up to the same and pinches it into a "
          "sharp groove; grab moves the surface under the path's START by its end less its start (times strength, 1 "
          "when left out), so it follows the drag; smooth pulls each corner toward its neighbours' middle, 10 x "
          "strength passes, keeping an open rim where it is. Corners in one place move together and no triangle "
          "changes, so a closed scan stays closed; a stroke deep enough to fold the surface through itself is not "
          "refused - the reply says whether the body still closes and its volume. The body keeps its ID, name, "
          "material and appearance; one undo takes the stroke back. Refused: an exact body (turn it into a mesh with "
          "body.to_mesh first), a grab with one point, a stroke that never comes within radius of the surface, and a "
          "brush that reaches fewer than four corners (remesh finer with feature.remesh_mesh first - the refusal "
          "names the edge length). If the stroke moved nothing the reply says changed false and NOTHING is "
          "recorded.",
      .schema = object_schema({fields.body, fields.brush, fields.points, fields.radius, fields.strength, fields.group}),
      .handler = sculpt_mesh,
      .command_class = CommandClass::recorded,
      .needs_document = true,
      .representations = Representations::mesh,
  };
}

}  // namespace kelvo::bus
