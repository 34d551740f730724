// export.obj: bodies to a Wavefront OBJ file, one named group per body.
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "document_frame/file_arguments.hpp"
#include "export_frame/export_frame.hpp"

namespace kelvo::bus {
namespace export_obj_detail {

// Bodies are exported as triangles to an OBJ file, with one named group for each. export_obj
// describes the command and wraps export_obj_file to run in a copy; the handler only joins the
// fields, the settings and the kernel's OBJ writer and leaves the work to export_named_meshes. The
// schema and the handler read the same fields.
struct ExportObjArguments {
  ExportCommonFields common{".obj"};
  ExportMeshFields mesh;
};

// The format's words and its accepted extension are kept here, apart from the handler, and go to
// the shared export as one value.
const ExportSettings settings{"obj", "OBJ", {"obj"}, true};

// The `true` asks for the wire check, which glTF leaves out. Open meshes are not refused in this
// function, unlike in 3MF, where a body check is passed along; the reply names them instead.
Outcome export_obj_file(Context& context) {
  const ExportObjArguments& fields = argument_fields<ExportObjArguments>();
  return export_named_meshes(context, fields.common, fields.mesh, settings, true, &kernel::write_obj);
}

}  // namespace export_obj_detail

// The schema lists its fields one by one, so a field added to the struct stays hidden from callers
// until it is named there too.
CommandDef export_obj() {
  using namespace export_obj_detail;
  const ExportObjArguments& fields = argument_fields<ExportObjArguments>();
  return {
      .name = "export.obj",
      .summary =
          "Write bodies to a Wavefront OBJ file - the mesh format renderers, game engines and sculpting tools read. "
          "Like STL this writes triangles rather than exact surfaces, so tolerance is how closely they follow the "
          "model; unlike STL, each body arrives as its own named group, so the names you gave them and the "
          "boundaries between them both survive. Writes every body in the document unless bodies names a subset - "
          "hidden ones included, because hiding a body is a way of looking at the document rather than a change to "
          "it. The model is written as modelled, Z up. Like STL, an OBJ carries bare numbers and does not say what "
          "unit they are in - export 3MF if a consumer needs that stated in the file. The reply says how many "
          "triangles were written, and whether every exported body is watertight - notWatertightBodyIds names any "
          "body without a closed surface, most often because two lumps meet along a single edge or corner instead "
          "of merging. It is a warning rather than a refusal, and the fix is in the model rather than in the export. "
          "A mesh body - one made from a scan - is written as the triangles it holds, and tolerance does not apply "
          "to it. Exporting changes nothing and cannot be undone; the file is written atomically, and the reply says "
          "where the bytes landed. Set preview true to be told how many triangles and how many bytes it would be, "
          "and whether it is watertight, without writing anything.",
      .schema = object_schema({fields.common.path, fields.common.bodies, fields.common.open, fields.common.open_with,
                               fields.mesh.preview, fields.mesh.tolerance}),
      .readOnly = true,
      .handler = written_in_copy(export_obj_file),
      .command_class = CommandClass::other,
      .representations = Representations::mesh,
  };
}

}  // namespace kelvo::bus
