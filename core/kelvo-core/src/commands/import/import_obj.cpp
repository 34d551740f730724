// import.obj: a OBJ file as one reference mesh, or with preview only its size.
#include "bus/command/command_def.hpp"
#include "import_commands.hpp"

namespace kelvo::bus {
namespace import_obj_detail {

// Registers import.obj, which brings a file in as one reference mesh. The handler gives
// import_reference_mesh this format, the fields and kernel::read_obj, and the shared function does
// the scaling, the preview and the adding. The tag "obj" matters beyond naming: the shared code
// compares it to decide that the reply carries skippedFaces, and stores it on the mesh.
const ImportFormat format{"OBJ", ".obj", {"obj"}, "obj"};

// Takes the scale wording shared with STL, since neither format records a unit.
struct ImportOBJArguments : MeshImportFields {
  ImportOBJArguments() : MeshImportFields(format, unitless_scale_description) {}
};

Outcome import_file(Context& context) {
  return import_reference_mesh(context, format, argument_fields<ImportOBJArguments>(), kernel::read_obj);
}

}  // namespace import_obj_detail

// There is no reads_ahead entry here, unlike the exact imports: import_reference_mesh calls its
// reader directly inside the handler. A field added to MeshImportFields reaches callers only once
// it is also listed in this schema, and the same goes for the STL command.
CommandDef import_obj() {
  using namespace import_obj_detail;
  const MeshImportFields& fields = argument_fields<ImportOBJArguments>();
  return {
      .name = "import.obj",
      .summary =
          "Read a Wavefront OBJ file into this document as REFERENCE geometry - a mesh you can see, measure "
          "against and model over, and cannot edit. It never becomes a body: an OBJ carries triangles rather "
          "than surfaces, and Kelvo does not pretend otherwise, so a reference mesh cannot be filleted, "
          "combined or exported as STEP. OBJ is what most 3D software and most asset libraries write, so this "
          "is how a downloaded part or a model from another tool comes in to be worked around. Send path for a "
          "file on disk, or content for base64 OBJ bytes - exactly one of the two. The whole file arrives as "
          "ONE reference mesh: an OBJ's g groups are face-set labels rather than parts, so they are not split "
          "out. Materials, colours and texture coordinates are not read. An OBJ records no unit anywhere, so "
          "send scale to say what the numbers mean - and send preview true first to see the size before you "
          "decide. Every number and every face corner is read whole, so a file with a number that is not one, a "
          "vertex short of its x, y and z, or a corner naming a vertex the file has not given is refused naming "
          "its line rather than read as some other shape. A face naming fewer than three different vertices cannot "
          "be drawn and is left out as the file is read; the reply's skippedFaces says how many.",
      .schema = object_schema({fields.source.path, fields.source.content, fields.source.name, fields.scale,
                               fields.preview, fields.group}),
      .handler = import_file,
      .command_class = CommandClass::recorded,
  };
}

}  // namespace kelvo::bus
