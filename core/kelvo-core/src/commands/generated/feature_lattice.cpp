// feature.lattice: a mesh body turned into a strut lattice of its surface where it stands. The plan
// is checked against the size rules before anything is built: the strut count first on an area
// estimate (so an over-fine cellSize never reaches the remesh), then on the real graph.
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/session/pending_work.hpp"
#include "generated_commands.hpp"
#include "mesh_frame/mesh_frame.hpp"
#include "document/body.hpp"
#include "document/document.hpp"
#include "document/naming.hpp"
#include "document/recipe_json.hpp"
#include "feature/message_words.hpp"
#include "kernel/mesh_measures.hpp"
#include "mesh/lattice.hpp"
#include "mesh/lattice_graph.hpp"
#include "mesh/remesh.hpp"
#include "modelling/geometry_arguments.hpp"

namespace kelvo::bus {
namespace feature_lattice_detail {

constexpr double kMostStruts = 10000;
constexpr double kStrutsPerTriangle = 1.5;
constexpr double kEquilateralArea = 0.4330127018922193;  // of a triangle of side 1
constexpr std::uint64_t kRemeshIterations = 5;
constexpr double kRemeshCreaseAngle = 45.0;

constexpr MeshCommandWords lattice_words{
    .broken_mesh = {ErrorCode::kernel_op_failed, "lattice.body_triangles_name_corner",
                    "Body {text}'s triangles name a corner its own corner list does not have, so there is no surface "
                    "to make a lattice of.",
                    "Make the body again from its reference mesh with body.from_reference_mesh, and report this - "
                    "the importers validate every index."},
    .record_refused = {ErrorCode::kernel_op_failed, "lattice.document_refused_record_lattice",
                       "The document refused to record that lattice.",
                       "Call query.tree and try again -- the body this lattice was about is no longer in the "
                       "document."}};

constexpr Refusal not_mesh{ErrorCode::invalid_argument, "lattice_body.not_mesh",
                           "Body {id} is not a mesh (representation \"{representation}\"), and feature.lattice is built "
                           "from a mesh body's triangles.",
                           "Turn it into a mesh first with body.to_mesh on {id}, then make that mesh body a lattice."};
constexpr Refusal already_lattice{
    ErrorCode::invalid_argument, "lattice_body.already_lattice",
    "Body {id} is already a lattice ({feature}): its surface is the skin of its own struts and balls, so a lattice of "
    "it would have cells no wider than those struts, whatever cellSize asks.",
    "Make the lattice again from the surface it was made of: take {feature} back (doc.undo, or doc.set_step to "
    "the step before it), then send feature.lattice with the sizes you want. Nothing was changed."};
constexpr Refusal node_thinner_than_strut{
    ErrorCode::invalid_argument, "lattice_body.node_thinner_than_strut",
    "A node {node} mm across is thinner than the {strut} mm struts that meet at it, so their ends would show.",
    "Give a nodeDiameter of {strut} or more, or leave it out to round each joint at the struts' own diameter."};
constexpr Refusal struts_too_thin{
    ErrorCode::invalid_argument, "lattice_body.struts_too_thin",
    "Struts {strut} mm thick are too thin for {id}, whose corners lie up to {size} mm from the origin: below {least} mm "
    "a strut's sides are lost in the rounding of its coordinates.",
    "Give a strutDiameter of {least} mm or more, or move the body nearer the origin. Nothing was changed."};
constexpr Refusal too_many_struts{
    ErrorCode::invalid_argument, "lattice_body.too_many_struts",
    "{estimated, select, yes {That lattice of {id} would have about {struts} struts, more than the {most} one lattice "
    "may hold.} other {That lattice of {id} would have {struts} struts, more than the {most} one lattice may hold.}}",
    "Give a cellSize of {cell} mm or more - it remeshes the surface to cells that size first. Nothing was changed."};
constexpr Refusal no_triangles{ErrorCode::invalid_argument, "lattice_body.no_triangles",
                               "Body {id} has no triangles to make struts of.",
                               "Check the body with query.measure; a mesh body made from a scan has triangles."};
constexpr Refusal struts_close_cells{
    ErrorCode::invalid_argument, "lattice_body.struts_close_cells",
    "Struts {strut} mm thick close every cell of {id}: its cells are about {cell} mm (the mean edge), and a {pattern, "
    "select, wireframe {wireframe} other {voronoi}} cell that size holds only {opening} mm across.",
    "Give a cellSize of {least} mm or more, or thinner struts. Nothing was changed."};
constexpr Refusal unbuilt{ErrorCode::kernel_op_failed, "feature.lattice.unbuilt",
                          "Building the lattice of {id} failed: {reason}.",
                          "Try other strut sizes or a cellSize, and report it if it repeats. Nothing was changed."};
constexpr Refusal too_many_triangles{
    ErrorCode::invalid_argument, "lattice_body.too_many_triangles",
    "That lattice of {id} would hold {count} triangles, more than the {most} one mesh body may hold.",
    "Give a larger cellSize (fewer struts) or thinner struts and balls (fewer sides each). Nothing was changed."};

enum class Pattern : std::uint8_t { wireframe, voronoi };

struct LatticeArguments {
  TextField body{"body",
                 "The mesh body, e.g. \"bd:1\". It may be an open surface: its rim becomes a strut.",
                 {.required = true}};
  ChoiceField<Pattern> pattern{
      "pattern",
      "wireframe: a strut along every edge of the surface's triangles, so every cell is a triangle; voronoi: a strut "
      "across every edge joining the centres of the two triangles that share it, so there is one cell round every "
      "corner of the surface (six-sided where six triangles meet).",
      {{"wireframe", Pattern::wireframe}, {"voronoi", Pattern::voronoi}},
      std::nullopt,
      true};
  NumberField strut_diameter{
      "strutDiameter",
      positive_length_schema("The diameter of every strut, mm: 1.2 to 2 prints well on an FDM printer with a 0.4 mm "
                             "nozzle, about 0.6 on a resin printer."),
      true};
  NumberField node_diameter{
      "nodeDiameter",
      positive_length_schema("The diameter of the ball where struts meet, mm: at least strutDiameter, which it is when "
                             "left out; wider gives a ball-and-stick look."),
      false};
  NumberField cell_size{
      "cellSize",
      positive_length_schema("Remesh the surface first so every edge is near this long, mm: the side of a wireframe "
                             "triangle, or a voronoi cell's width across its flats. Left out, the surface's own "
                             "triangles are the cells."),
      false};
  FlagField preview{"preview",
                    "Tell me, do not do it. Check and plan exactly as a real call, build nothing, change nothing."};
  SchemaField group{"group", group_schema()};
};

// The thinnest strut, as a share of how far the mesh's corners lie from the origin: the booleans
// join the struts in exact arithmetic, but their corners arrive as doubles and are welded at the
// step of single precision, which a strut's side must clear many times over.
constexpr double kThinnestStrutShare = 1e-5;

double farthest_coordinate(const std::vector<double>& positions) {
  double farthest = 1.0;
  for (const double x : positions) farthest = std::max(farthest, std::abs(x));
  return farthest;
}

// The cell size at which the clear opening equals the strut diameter.
double least_cell_size(bool voronoi, double strut) { return voronoi ? 2 * strut : 2 * std::sqrt(3.0) * strut; }

// The clear opening of a cell between its struts: a hexagon's width across its flats is the mean
// edge, and an equilateral triangle's inscribed circle is its side over the root of three.
double cell_opening(bool voronoi, double cell, double strut) { return voronoi ? cell - strut : cell / std::sqrt(3.0) - strut; }

std::string format_hundredths(double x) {
  return feature::format_number_6dp(std::round(x * 100) / 100);
}

std::string format_two_figures_up(double x) { return feature::format_number_6dp(two_figures(x, true)); }

// `struts` is a count or an estimate; the cell offered is the one whose estimate meets the limit.
Outcome refuse_too_many_struts(const std::string& id, double struts, double area, bool estimated) {
  const double cell = std::sqrt(area * kStrutsPerTriangle / (kEquilateralArea * kMostStruts));
  return Outcome::failure(too_many_struts,
                          {{"estimated", estimated ? "yes" : "no"},
                           {"id", id},
                           {"struts", static_cast<std::uint64_t>(std::llround(struts))},
                           {"most", static_cast<std::uint64_t>(kMostStruts)},
                           {"cell", format_two_figures_up(cell)}},
                          {id});
}

// The surface a lattice is made of: the body's own triangles, or those evened out to `cellSize`.
struct LatticeSurface {
  const mesh::Triangles* triangles = nullptr;
  mesh::RemeshStats remeshed;
  std::optional<Outcome> refusal;
};

LatticeSurface lattice_surface(const Context& context, const doc::Body& body, const std::string& id, double area) {
  const LatticeArguments& fields = argument_fields<LatticeArguments>();
  LatticeSurface surface{&body.mesh, {}, std::nullopt};
  const std::optional<double> cell = fields.cell_size.find(context.args);
  if (!cell) return surface;
  if (*cell > 0.0) {
    const double estimate = area * kStrutsPerTriangle / (kEquilateralArea * *cell * *cell);
    if (estimate > kMostStruts) {
      surface.refusal = refuse_too_many_struts(id, estimate, area, true);
      return surface;
    }
  }
  // A lattice's cells are openings: only its nodes, the corners, must lie on the body's surface,
  // which every remesh keeps them on, and its struts are the chords of cells the size asked for. So
  // no bound on how far a cell's face strays from the surface holds it finer than asked (a
  // remesh's bound is feature.remesh_mesh's promise); its strut count and opening are its fit.
  const mesh::RemeshOptions options{.edge_length = *cell,
                                    .iterations = kRemeshIterations,
                                    .crease_angle = kRemeshCreaseAngle,
                                    .triangle_limit = kMostMeshTriangles,
                                    .surface_share = std::numeric_limits<double>::infinity()};
  if (!mesh::remesh(body.mesh, options, surface.remeshed)) {
    surface.refusal = refuse_broken_mesh(context, lattice_words);
    return surface;
  }
  if (surface.remeshed.stopped) {
    surface.refusal = refuse_stopped_mesh_work(context);
    return surface;
  }
  if (surface.remeshed.too_many) {
    surface.refusal = refuse_too_many_struts(
        id, static_cast<double>(surface.remeshed.estimated_triangles) * kStrutsPerTriangle, area, true);
    return surface;
  }
  surface.triangles = &surface.remeshed.mesh;
  return surface;
}

// The lattice the body is, when the newest step of the timeline that names it made one: its
// feature's id. A step naming the body that came after (a remesh of it, say) made it a surface again.
std::optional<std::string> lattice_it_is(const doc::Document& document, const std::string& id) {
  const TextField& body = argument_fields<LatticeArguments>().body;
  const doc::FeatureList& features = document.features();
  for (std::size_t i = features.size(); i-- > 0;) {
    const doc::Feature& feature = features[i];
    if (feature.suppressed) continue;
    const json& args = doc::recorded_json(feature.arguments);
    if (!args.is_object() || body.find(args) != id) continue;
    if (feature.command != "feature.lattice") return std::nullopt;
    return naming::feature_id_of(feature.number);
  }
  return std::nullopt;
}

std::uint64_t nodes_used(const mesh::LatticeGraph& graph) {
  std::vector<bool> used(graph.nodes.size(), false);
  std::uint64_t count = 0;
  for (const auto& [from, to] : graph.struts) {
    for (const std::uint32_t node : {from, to}) {
      if (!used[node]) ++count;
      used[node] = true;
    }
  }
  return count;
}

// The lattice built, put in place of the body on the command thread, found again as it stands.
Outcome built_lattice(Context& context, mesh::LatticeResult lattice, json reply) {
  const LatticeArguments& fields = argument_fields<LatticeArguments>();
  FoundMeshBody found = find_named_body(context, fields.body);
  if (found.refusal) return std::move(*found.refusal);
  const doc::Body& body = *found.record;
  const std::string& id = found.text;
  if (!lattice.ok && lattice.reason.key == "mesh.stopped") return refuse_stopped_mesh_work(context);
  if (!lattice.ok) return Outcome::failure(unbuilt, {{"id", id}, {"reason", lattice.reason.to_message()}}, {id});
  const std::uint64_t triangles = lattice.triangles.triangles.size() / 3;
  if (triangles > kMostMeshTriangles) {
    return Outcome::failure(too_many_triangles, {{"id", id}, {"count", triangles}, {"most", kMostMeshTriangles}}, {id});
  }
  reply["volume"] = lattice.volume;
  reply["pieces"] = lattice.piece_count;
  // The lattice is always a change; the frame's flag for that says nothing here.
  return finish_mesh_change(context, body, lattice_words, std::move(reply), std::move(lattice.triangles),
                            "Make " + body.name + " a lattice", {.changed = false});
}

Outcome make_lattice(Context& context) {
  const LatticeArguments& fields = argument_fields<LatticeArguments>();
  const json& args = context.args;
  FoundMeshBody found = find_named_body(context, argument_fields<LatticeArguments>().body);
  if (found.refusal) return std::move(*found.refusal);
  const doc::Body& body = *found.record;
  const std::string& id = found.text;
  if (body.representation != "mesh") {
    return Outcome::failure(not_mesh, {{"id", id}, {"representation", body.representation}}, {id});
  }
  if (const std::optional<std::string> lattice = lattice_it_is(*context.document_slot().document, id)) {
    return Outcome::failure(already_lattice, {{"id", id}, {"feature", *lattice}}, {id, *lattice});
  }
  const Pattern pattern = fields.pattern.read(args);
  const bool voronoi = pattern == Pattern::voronoi;
  const double strut = fields.strut_diameter.read(args);
  const double node = fields.node_diameter.find(args).value_or(strut);
  if (node < strut) {
    return Outcome::failure(node_thinner_than_strut, {{"node", format_number(node)}, {"strut", format_number(strut)}},
                            {id});
  }

  const double farthest = farthest_coordinate(body.mesh.positions);
  if (strut < kThinnestStrutShare * farthest) {
    const std::string least = format_two_figures_up(kThinnestStrutShare * farthest);
    return Outcome::failure(struts_too_thin,
                            {{"strut", format_number(strut)}, {"id", id}, {"size", format_hundredths(farthest)},
                             {"least", least}},
                            {id});
  }
  const kernel::MeshMeasure before = kernel::mesh_measure(body.mesh.positions, body.mesh.triangles);
  const LatticeSurface surface = lattice_surface(context, body, id, before.area);
  if (surface.refusal) return *surface.refusal;
  const mesh::LatticeGraph graph =
      mesh::build_lattice_graph(surface.triangles->positions, surface.triangles->triangles, voronoi);
  if (graph.struts.empty()) return Outcome::failure(no_triangles, {{"id", id}}, {id});
  if (static_cast<double>(graph.struts.size()) > kMostStruts) {
    return refuse_too_many_struts(id, static_cast<double>(graph.struts.size()), before.area, false);
  }
  const double opening = cell_opening(voronoi, graph.mean_edge, strut);
  if (!(opening > 0.0)) {
    return Outcome::failure(struts_close_cells,
                            {{"strut", format_number(strut)},
                             {"id", id},
                             {"cell", format_hundredths(graph.mean_edge)},
                             {"pattern", fields.pattern.word(pattern)},
                             {"opening", format_hundredths(strut + opening)},
                             {"least", format_two_figures_up(least_cell_size(voronoi, strut))}},
                            {id});
  }
  json reply = {{"bodyId", id},
                {"pattern", fields.pattern.word(pattern)},
                {"strutDiameter", strut},
                {"nodeDiameter", node},
                {"remeshed", fields.cell_size.present(args)},
                {"cell", graph.mean_edge},
                {"opening", opening},
                {"struts", graph.struts.size()},
                {"nodes", nodes_used(graph)},
                {"rimEdges", graph.rim_edges},
                {"trianglesBefore", body.mesh.triangles.size() / 3}};
  if (fields.preview.read(args)) {
    reply["preview"] = true;
    return Outcome::success(std::move(reply));
  }

  reply["volumeBefore"] = before.volume ? json(*before.volume) : json();
  // Uniting thousands of tubes and balls takes seconds: it works on the plan while the command
  // thread answers others, and the body changes when it is done.
  return compute_beside(context, [graph, strut, node, reply = std::move(reply)](std::stop_token stop) -> BesideRest {
    auto lattice = std::make_shared<mesh::LatticeResult>(mesh::strut_lattice(graph, strut * 0.5, node * 0.5, stop));
    return [lattice, reply](Context& context) { return built_lattice(context, std::move(*lattice), reply); };
  });
}

}  // namespace feature_lattice_detail

CommandDef feature_lattice() {
  using namespace feature_lattice_detail;
  const LatticeArguments& fields = argument_fields<LatticeArguments>();
  return {
      .name = "feature.lattice",
      .summary =
          "Turn a MESH body into a decorative, printable strut lattice where it stands: a tube along every edge of its "
          "surface (pattern wireframe - triangular cells) or across every edge between the centres of the triangles "
          "on either side (pattern voronoi - a six-sided cell round every corner), joined at balls and united into "
          "one closed solid. Give cellSize to remesh the surface first so its cells are near that size; without it "
          "the surface's own triangles are the cells, and an open surface's rim becomes a strut. The lattice takes the "
          "place of the surface: the body keeps its ID, name, material and appearance and stays a mesh body, and one "
          "undo takes the lattice back. The plan is checked before anything is built: more than 10,000 struts, or "
          "struts so thick they close the cells, or balls thinner than the struts, are refused with the size that "
          "would fit. An exact body is refused: turn it into a mesh with body.to_mesh first. Set preview true to see "
          "the plan - the cell size, opening, strut and node counts - without building it.",
      .schema = object_schema({fields.body, fields.pattern, fields.strut_diameter, fields.node_diameter,
                               fields.cell_size, fields.preview, fields.group}),
      .handler = make_lattice,
      .command_class = CommandClass::recorded,
      .needs_document = true,
      .representations = Representations::mesh,
  };
}

}  // namespace kelvo::bus
