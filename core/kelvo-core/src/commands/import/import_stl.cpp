// import.stl: a STL file as one reference mesh, or with preview only its size.
#include "bus/command/command_def.hpp"
#include "import_commands.hpp"

namespace kelvo::bus {
namespace import_stl_detail {

// Registers import.stl, which adds a file as a single reference mesh or only reports its size. The
// handler passes kernel::read_stl to import_reference_mesh, which does the rest. The tag "stl"
// steers that function: it makes it count the facets in the raw bytes and report skippedFacets.
const ImportFormat format{"STL", ".stl", {"stl"}, "stl"};

// The format and the shared scale text are fixed here, leaving the type as the only thing the
// schema and the handler need to name.
struct ImportSTLArguments : MeshImportFields {
  ImportSTLArguments() : MeshImportFields(format, unitless_scale_description) {}
};

Outcome import_file(Context& context) {
  return import_reference_mesh(context, format, argument_fields<ImportSTLArguments>(), kernel::read_stl);
}

}  // namespace import_stl_detail

// The handler reads within the call, so no reads_ahead entry is given. The command is of the
// recorded class for previews too, although a preview returns before the document is changed.
CommandDef import_stl() {
  using namespace import_stl_detail;
  const MeshImportFields& fields = argument_fields<ImportSTLArguments>();
  return {
      .name = "import.stl",
      .summary =
          "Read an STL file into this document as REFERENCE geometry - a mesh you can see, measure against and "
          "model over, and cannot edit. It never becomes a body: an STL carries triangles rather than surfaces, "
          "and Kelvo does not pretend otherwise, so a reference mesh cannot be filleted, combined or exported "
          "as STEP. This is how a 3D scan, a downloaded part or a mesh from another tool comes in to be worked "
          "around. Send path for a file on disk, or content for base64 STL bytes - exactly one of the two; both "
          "encodings are read and neither has to be named. An STL records no unit anywhere, so send scale to "
          "say what the numbers mean - and send preview true first to see the size before you decide. A facet "
          "with two corners in one place cannot be drawn and is left out as the file is read; the reply's "
          "skippedFacets says how many, so its triangle count and the file's own facet count always add up. A text "
          "STL's numbers are read whole, so one that is not (10abc, 10,5) is refused naming its line.",
      .schema = object_schema({fields.source.path, fields.source.content, fields.source.name, fields.scale,
                               fields.preview, fields.group}),
      .handler = import_file,
      .command_class = CommandClass::recorded,
  };
}

}  // namespace kelvo::bus
