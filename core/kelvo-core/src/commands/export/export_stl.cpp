// export.stl: bodies to one STL triangle list, binary unless text is asked for.
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "document_frame/file_arguments.hpp"
#include "export_frame/export_frame.hpp"

namespace kelvo::bus {
namespace export_stl_detail {

// Fields come in three parts: those common to exports, those common to triangle exports (preview
// and tolerance), and the encoding, which is STL's own.
struct ExportStlArguments {
  ExportCommonFields common{".stl"};
  ExportMeshFields mesh;
  // Binary STL takes an 84-byte header and count plus 50 bytes for each triangle, so a plain box
  // of 12 triangles is 684 bytes. The text form spells out every number and grows with its digits.
  ChoiceField<kernel::StlEncoding> format{
      "format",
      "Which of STL's two encodings to write. binary is Kelvo's default and about five times smaller; it also stores "
      "each vertex exactly, where ascii writes a rounded decimal. Send ascii only for a consumer that asks for it.",
      {{"binary", kernel::StlEncoding::binary}, {"ascii", kernel::StlEncoding::text}},
      kernel::StlEncoding::binary};
};

const ExportSettings settings{"stl", "STL", {"stl"}, true};

// Only the encoding step belongs to this command; reading the arguments before it and reporting
// after it are shared with other mesh exports.
Outcome export_stl_file(Context& context) {
  const ExportStlArguments& fields = argument_fields<ExportStlArguments>();
  const json& args = context.args;
  const MeshExportInput input = read_mesh_export(context, fields.common, fields.mesh, settings, true);
  // input is const, so the refusal is copied out here, where export.step moves it.
  if (input.refusal) return *input.refusal;
  kernel::KernelError error;
  // Makes the file's bytes without being given a path. There is no branch for preview here, so the
  // triangle and byte counts of a preview come from the same encoding as a real export, and a
  // preview costs that work too.
  const kernel::MeshFile file =
      kernel::write_stl(input.shapes, fields.mesh.tolerance.read(args), fields.format.read(args), error);
  // error is passed on untested, so the shared step has to look at it before it uses file.
  return finish_mesh_export(file, error, input, args, fields.common);
}

}  // namespace export_stl_detail

// Declares mesh representations, which export.step does not, because bodies that hold triangles
// can be written here as they are.
CommandDef export_stl() {
  using namespace export_stl_detail;
  const ExportStlArguments& fields = argument_fields<ExportStlArguments>();
  return {
      .name = "export.stl",
      .summary =
          "Write bodies to an STL file - the format 3D printers, slicers and mesh tools read. Unlike STEP and IGES "
          "this writes triangles rather than exact surfaces, so tolerance is how closely they follow the model. "
          "Writes every body in the document unless bodies names a subset - hidden ones included, because hiding a "
          "body is a way of looking at the document rather than a change to it. Note that STL holds nothing but "
          "triangles: body names and the boundaries between separate bodies do not survive, so a two-body part "
          "arrives as one mesh - export OBJ if the consumer needs either. Nor does an STL say what its numbers mean, "
          "so whether a 30 mm part arrives 30 mm is up to the reader's assumed unit - export 3MF if that matters, "
          "which for a slicer it usually does. The reply says how many triangles were written, and whether every "
          "exported body is watertight - a printer or slicer needs a closed surface, and notWatertightBodyIds names "
          "any body that has not got one, most often because two lumps meet along a single edge or corner instead "
          "of merging. It is a warning rather than a refusal: that is a shape you can model on purpose, and the fix "
          "is in the model rather than in the export. A mesh body - one made from a scan - is written as the "
          "triangles it holds, and tolerance does not apply to it. Exporting changes nothing and cannot be undone; "
          "the file is written atomically, and the reply says where the bytes landed. Set preview true to be told "
          "how many triangles and how many bytes it would be, and whether it is watertight, without writing "
          "anything.",
      .schema = object_schema({fields.common.path, fields.common.bodies, fields.common.open, fields.common.open_with,
                               fields.mesh.preview, fields.mesh.tolerance, fields.format}),
      .readOnly = true,
      .handler = written_in_copy(export_stl_file),
      .command_class = CommandClass::other,
      .representations = Representations::mesh,
  };
}

}  // namespace kelvo::bus
