// export.gltf: bodies to one binary glTF file, turned to Y up and scaled to metres.
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "document_frame/file_arguments.hpp"
#include "export_frame/export_frame.hpp"

namespace kelvo::bus {
namespace export_gltf_detail {

// Bodies are exported as triangles to a single binary glTF file. export_gltf describes the command
// and wraps export_gltf_file to run in a copy; that handler has no export steps of its own and
// passes fields, settings and the kernel's glTF writer to export_named_meshes. These fields serve
// both the schema and the handler, so a new argument has to be added here, listed in the schema
// and used by the handler.
struct ExportGltfArguments {
  ExportCommonFields common{".glb"};
  ExportMeshFields mesh;
};

// Only glb is listed, in line with the command's promise to write the binary encoding alone.
const ExportSettings settings{"glb", "glTF", {"glb"}, true};

// Returns whatever export_named_meshes gives, refusals included. The turn to Y up and the scaling
// to metres are not done in this function: a model point at (0, 0, 30) millimetres has to appear
// in the file as (0, 0.03, 0).
Outcome export_gltf_file(Context& context) {
  const ExportGltfArguments& fields = argument_fields<ExportGltfArguments>();
  // No wire check: a viewer shows whatever the writer makes of a document of curves.
  return export_named_meshes(context, fields.common, fields.mesh, settings, false, &kernel::write_gltf);
}

}  // namespace export_gltf_detail

// readOnly is true although a file gets written, since the export leaves the document unchanged.
// The mesh representation is declared because bodies made of triangles are accepted as well as
// solids.
CommandDef export_gltf() {
  using namespace export_gltf_detail;
  const ExportGltfArguments& fields = argument_fields<ExportGltfArguments>();
  return {
      .name = "export.gltf",
      .summary =
          "Write bodies to a binary glTF file (.glb) - the format the viewer ecosystem reads, from web viewers and "
          "game engines to desktop 3D viewers, so this is how a part gets LOOKED at rather than machined. Like "
          "STL, OBJ and 3MF this writes triangles rather than exact surfaces, so tolerance is how closely they "
          "follow the model. Each body arrives as its own named node, so the names you gave them and the boundaries "
          "between them both survive. Writes every body in the document unless bodies names a subset - hidden ones "
          "included, because hiding a body is a way of looking at the document rather than a change to it. The one "
          "thing this format does differently from every other export: the glTF format requires Y up and "
          "metres, so the model is TURNED and SCALED on the way out - a 30 mm bracket modelled Z up arrives as 0.03 "
          "along Y, which is the file being correct rather than wrong. Colours and materials are not written, "
          "because nothing in Kelvo gives a body a colour yet. Only the binary .glb encoding is written; the "
          ".gltf-plus-.bin pair is two files and this writes one. The reply says how many triangles were written, "
          "and whether every exported body is watertight - notWatertightBodyIds names any body without a closed "
          "surface, most often because two lumps meet along a single edge or corner instead of merging. It is a "
          "warning rather than a refusal, and matters less here than for a printing format: a viewer will show such "
          "a body quite happily. A mesh body - one made from a scan - is written as the triangles it holds, with no "
          "normals so a viewer shades it flat, and tolerance does not apply to it. Exporting changes nothing and "
          "cannot be undone; the file is written atomically, and the reply says where the bytes landed. Set preview "
          "true to be told how many triangles and how many bytes it would be, and whether it is watertight, without "
          "writing anything.",
      .schema = object_schema({fields.common.path, fields.common.bodies, fields.common.open, fields.common.open_with,
                               fields.mesh.preview, fields.mesh.tolerance}),
      .readOnly = true,
      .handler = written_in_copy(export_gltf_file),
      .command_class = CommandClass::other,
      .representations = Representations::mesh,
  };
}

}  // namespace kelvo::bus
