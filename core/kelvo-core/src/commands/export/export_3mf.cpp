// export.3mf: bodies to a 3MF package in millimetres, each a closed object carrying its colour as a
// base material.
#include <chrono>
#include <cmath>

#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/session/peer_waits.hpp"
#include "export_slice.hpp"
#include "three_mf_materials.hpp"
#include "document/body.hpp"
#include "document_frame/file_arguments.hpp"
#include "kernel/mesh_measures.hpp"
#include "kernel/solid.hpp"
#include "modelling/body_edit_support.hpp"

namespace kelvo::bus {
namespace export_3mf_detail {

// Bodies that cannot be a closed solid are refused, their colours are reduced to a table of shared
// materials, and the kernel writes shapes, names and table as one 3MF file. Shapes, names, colours
// and assignments are matched to the body list by index, so no step may drop or reorder an entry.
// A call enters at export_3mf_or_slice, which picks the copied or the direct route to
// export_3mf_file. That function reads the arguments, plans any slice, writes the file and adds
// the materials to the reply. Slicing comes last because it reads the written file, and a worker
// then completes the reply.
constexpr MessageTemplate open_mesh{
    "export.mesh_body_whose_triangles",
    "{id} is a mesh body whose triangles do not close up into one consistently wound surface, and a 3MF file has to "
    "describe a closed solid a printer can fill."};
constexpr MessageTemplate open_mesh_hint{
    "export.mesh_body_whose_triangles.hint",
    "Export STL or OBJ instead - both write an open mesh and say so in notWatertightBodyIds - or leave it out by "
    "naming the other bodies in `bodies`."};
constexpr MessageTemplate surface_body{
    "export.surface_body_file_describe",
    "{id} is a surface body, and a 3MF file has to describe a closed solid a printer can fill."};
constexpr MessageTemplate surface_body_hint{
    "export.surface_body_file_describe.hint",
    "Give it a thickness first with feature.thicken, or export STL or OBJ instead — both write an open surface and "
    "say so in notWatertightBodyIds."};

// Both the handler and the schema in export_3mf draw on these fields, so a new argument has to be
// added here and to that schema list.
struct Export3mfArguments {
  ExportCommonFields common{".3mf"};
  ExportMeshFields mesh;
  SchemaField slice{"slice", slice_schema()};
};

const ExportSettings settings{"3mf", "3MF", {"3mf"}, true};

// Turns a colour component between 0 and 1 into a byte and clamps what lies outside. The first
// test is a negation so that NaN, which fails every ordered comparison, gives 0 instead of
// reaching lround. A component of 0.5 becomes 127.5, which rounds away from zero to 128.
std::uint8_t colour_byte(double component) {
  if (!(component > 0)) return 0;
  if (component >= 1) return 255;
  return static_cast<std::uint8_t>(std::lround(component * 255.0));
}

Outcome export_3mf_file(Context& context) {
  const Export3mfArguments& fields = argument_fields<Export3mfArguments>();
  const json& args = context.args;
  // check_3mf_bodies goes in as a callback, so an open mesh or a sheet comes back as a refusal
  // here, before the writer runs.
  const MeshExportInput input = read_mesh_export(context, fields.common, fields.mesh, settings, true, check_3mf_bodies);
  if (input.refusal) return *input.refusal;
  SlicePlan slice;
  // Planned before the file is written, so that a slice request that is refused leaves no 3MF
  // behind.
  if (std::optional<Outcome> refused =
          plan_slice(context, fields.slice.find(context.args), input.preview, input.target.path, slice)) {
    return *refused;
  }
  const ExportBodies& bodies = input.target.bodies;
  // The sizes are measured only when a slice is wanted, and the two bounds keep the index inside
  // both lists. Only extents are kept, not positions: a body from x = -10 to x = 20 counts as 30
  // wide.
  for (std::size_t i = 0; slice.wanted && i < bodies.size() && i < input.shapes.size(); ++i) {
    const Box box = kernel::bounding_box_or_zero(input.shapes[i]);
    slice.parts.push_back({bodies[i]->id, box.max.x - box.min.x, box.max.y - box.min.y, box.max.z - box.min.z});
  }
  const BaseMaterialTable table = build_base_material_table(gather_body_colours(bodies));
  kernel::KernelError error;
  // A kernel failure comes out through `error`, which is not tested here because
  // finish_mesh_export receives it along with the file.
  const kernel::MeshFile file = kernel::write_3mf(input.shapes, export_body_names(bodies), table.materials,
                                                  table.assignments, fields.mesh.tolerance.read(args), error);
  Outcome outcome = finish_mesh_export(file, error, input, args, fields.common);
  // A failed outcome goes back as it stands, without material fields and without starting the
  // slicer.
  if (!outcome.ok) return outcome;
  add_material_fields(outcome.result, table, bodies);
  // prepare_slice_run is evaluated while the lambda is being built, so it uses the context before
  // the worker starts; the lambda does not capture the context itself.
  if (slice.wanted) {
    // The slicer reads the file where the bytes landed, which a rescue copy moves beside the target.
    const std::string written = outcome.result.value("path", input.target.path.string());
    // The 3MF is written; the slicer and the printer are waited on by a worker, while every other
    // client is answered.
    // The slicer and the send keep their own time-outs; a client that leaves ends both at once.
    return answer_after_waits(context, PendingWork::Kind::processor, std::chrono::steady_clock::time_point::max(),
                              [outcome, run = prepare_slice_run(slice, written, context)]() mutable -> LaterAnswer {
      // run_slice adds to the captured copy of the outcome, which is why the lambda is mutable.
      // The answer then takes that copy by move.
      run_slice(outcome.result, run);
      return [outcome = std::move(outcome)] { return outcome; };
    });
  }
  return outcome;
}

// A slice hands the written file to the slicer and the printer, whose waits are the core's own and
// must end with the client; only a plain 3MF is made in a copy.
Outcome export_3mf_or_slice(Context& context) {
  // Static, so the wrapper is built on the first call and reused afterwards.
  static const std::function<Outcome(Context&)> in_copy = written_in_copy(export_3mf_file);
  if (argument_fields<Export3mfArguments>().slice.find(context.args)) return export_3mf_file(context);
  return in_copy(context);
}

}  // namespace export_3mf_detail

// Returns the refusal for the first unfit body in list order, or nullopt when all pass. An empty
// list passes.
std::optional<Outcome> check_3mf_bodies(const ExportBodies& bodies) {
  using namespace export_3mf_detail;
  for (const doc::Body* body : bodies) {
    // Mesh bodies are judged by their triangles alone; the `continue` below keeps them away from
    // the solid test.
    if (const mesh::Triangles* triangles = body->mesh_triangles()) {
      if (!kernel::mesh_is_closed_manifold(triangles->positions, triangles->triangles)) {
        return invalid_argument_for_entity(body->id, open_mesh, open_mesh_hint, json::object());
      }
      continue;
    }
    const kernel::Solid* solid = body->find_brep_solid();
    // Only a shape that is a sheet is refused here. A body with no solid, or with an empty shape,
    // passes this check.
    if (solid && solid->shape && solid->shape.solidity() == kernel::Solidity::sheet) {
      return invalid_argument_for_entity(body->id, surface_body, surface_body_hint, json::object());
    }
  }
  return std::nullopt;
}

// Gives one entry per body, coloured or not, because the table built from it is matched back to
// the bodies by index.
std::vector<BodyColour> gather_body_colours(const ExportBodies& bodies) {
  using namespace export_3mf_detail;
  std::vector<BodyColour> colours;
  for (const doc::Body* body : bodies) {
    BodyColour colour;
    if (body->material) colour.material = body->material->name;
    // The body's own appearance wins over its material's look, but the material name is kept
    // either way. Two bodies of one material, one of them painted, therefore give two entries with
    // the same name and different colours.
    std::optional<doc::Colour> look = body->appearance;
    if (!look && body->material) look = body->material->appearance;
    if (look) {
      colour.coloured = true;
      colour.r = colour_byte(look->r);
      colour.g = colour_byte(look->g);
      colour.b = colour_byte(look->b);
    }
    colours.push_back(std::move(colour));
  }
  return colours;
}

// Bodies share an entry when material name and colour bytes both match. Red paint, grey Steel, red
// paint and no colour give the materials "Colour 1" and "Steel" and the assignments 0, 1, 0 and
// none.
BaseMaterialTable build_base_material_table(const std::vector<BodyColour>& colours) {
  BaseMaterialTable table;
  // Runs parallel to table.materials. Matching uses the gathered name because the table holds a
  // made-up one for paint: a second red body has an empty name, which would not match "Colour 1".
  // It also keeps paint apart from a real material that happens to be called "Colour 1".
  std::vector<std::string> gathered_names;  // as gathered, empty for paint alone
  std::uint32_t nameless = 0;
  for (const BodyColour& colour : colours) {
    if (!colour.coloured) {
      // Keeps the body's place in the list. A material that has a name but no look ends here too.
      table.assignments.emplace_back(std::nullopt);
      continue;
    }
    std::optional<std::uint32_t> found;
    for (std::uint32_t i = 0; i < table.materials.size(); ++i) {
      const kernel::BaseMaterial& entry = table.materials[i];
      if (gathered_names[i] == colour.material && entry.red == colour.r && entry.green == colour.g &&
          entry.blue == colour.b) {
        found = i;
        break;
      }
    }
    if (!found) {
      // The index is taken before the push, so it points at the entry about to be added.
      found = static_cast<std::uint32_t>(table.materials.size());
      // The counter rises only for a new nameless colour, so the numbers run on without gaps
      // whatever named materials lie between.
      const std::string name = colour.material.empty() ? "Colour " + std::to_string(++nameless) : colour.material;
      table.materials.push_back({name, colour.r, colour.g, colour.b});
      gathered_names.push_back(colour.material);
    }
    table.assignments.push_back(found);
  }
  return table;
}

// Reports colours from the stored bytes, not from the document's values: 0.5 was stored as 128 and
// is reported as 128 / 255, about 0.502.
void add_material_fields(json& result, const BaseMaterialTable& table, const ExportBodies& bodies) {
  json materials = json::array();
  for (const kernel::BaseMaterial& entry : table.materials) {
    materials.push_back({{"name", entry.name},
                         {"color", {{"r", entry.red / 255.0}, {"g", entry.green / 255.0}, {"b", entry.blue / 255.0}}},
                         {"bodyIds", json::array()}});
  }
  json unassigned = json::array();
  for (std::size_t i = 0; i < bodies.size() && i < table.assignments.size(); ++i) {
    if (table.assignments[i]) {
      // The JSON array was filled in table order, so an assignment indexes it directly.
      materials[*table.assignments[i]]["bodyIds"].push_back(bodies[i]->id);
    } else {
      unassigned.push_back(bodies[i]->id);
    }
  }
  // Both fields are set even when their arrays are empty, so a reader of the reply need not test
  // for them.
  result["materials"] = std::move(materials);
  result["noMaterialBodyIds"] = std::move(unassigned);
}

// The handler is export_3mf_or_slice and not a wrapped export_3mf_file, as in the other mesh
// exports, because the choice of route depends on the arguments of each call.
CommandDef export_3mf() {
  using namespace export_3mf_detail;
  const Export3mfArguments& fields = argument_fields<Export3mfArguments>();
  return {
      .name = "export.3mf",
      .summary =
          "Write bodies to a 3MF file - the modern 3D-printing format, and what slicers and print services "
          "increasingly ask for in place of STL. Like STL and OBJ this writes triangles rather than exact surfaces, "
          "so tolerance is how closely they follow the model. What 3MF adds is that the file says what its numbers "
          "MEAN: the unit is written into it, so a 30 mm bracket arrives 30 mm instead of depending on what the "
          "reader assumes. Each body arrives as its own named object a consumer can select, hide and print "
          "separately, so the names you gave them and the boundaries between them both survive. Every object is "
          "checked to be a closed, correctly-oriented mesh before it is written, and a body that is not one is "
          "refused rather than written - a bad mesh's next reader is somebody's printer. Each body's colour - its "
          "own appearance, else its material's look - is written as a base material named for its material (or "
          "Colour 1, Colour 2 for paint alone), so a multi-material printer's slicer opens the plate with filaments "
          "already assigned; bodies sharing a material and colour share one entry. The reply's materials lists what "
          "was written with the colour the file holds, and noMaterialBodyIds names the bodies written with none - a "
          "body with no colour anywhere, which doc.set_appearance fixes. Face and placement colours are not "
          "written. Writes every body in the document unless bodies names a subset - hidden ones included, because "
          "hiding a body is a way of looking at the document rather than a change to it. The model is written as "
          "modelled, Z up, which is the format's own convention. The reply says how many triangles were written, and "
          "carries the same watertight and notWatertightBodyIds fields the other mesh exports do - but on this "
          "format they are always true and empty on success, because 3MF refuses a body without a closed surface "
          "where STL, OBJ and glTF write it with a warning. A mesh body - one made from a scan - is written as the "
          "triangles it holds, and tolerance does not apply to it; its triangles must close up into one consistently "
          "wound surface, or it is refused for the same reason. Exporting changes nothing and cannot be undone; the "
          "file is written atomically, and the reply says where the bytes landed. Set preview true to be told how "
          "many triangles and how many bytes it would be, without writing anything. Send slice to have a slicer "
          "installed here (PrusaSlicer, Bambu Studio or OrcaSlicer, chosen from query.open_with) slice the written "
          "file with profiles exported from it, into G-code or a sliced 3MF a printer prints; the reply's slice says "
          "whether it worked. Add send to slice to then send the sliced file to a printer query.printers lists and, "
          "if you say so, start it.",
      .schema = object_schema({fields.common.path, fields.common.bodies, fields.common.open, fields.common.open_with,
                               fields.mesh.preview, fields.mesh.tolerance, fields.slice}),
      .readOnly = true,
      .handler = export_3mf_or_slice,
      .command_class = CommandClass::other,
      .representations = Representations::mesh,
  };
}

}  // namespace kelvo::bus
