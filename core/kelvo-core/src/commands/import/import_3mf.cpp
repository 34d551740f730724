// import.3mf: a 3MF file as one reference mesh, or with preview only its size.
#include "bus/command/command_def.hpp"
#include "import_commands.hpp"

namespace kelvo::bus {
namespace import_3mf_detail {

// The argument fields and the import handler both take this one description, so what the schema
// says about the format and what the handler works with stay in step.
const ImportFormat format{"3MF", ".3mf", {"3mf"}, "3mf"};

// The figures follow from 25.4 mm to the inch: a part written as 60 but declared in inches is
// converted to 60 x 25.4 = 1524 mm, and a scale of 1 / 25.4, about 0.0394, brings it back to 60.
constexpr const char* declared_unit_scale =
    "Multiply every coordinate by this. A 3MF declares its own unit and Kelvo has already converted the file to "
    "millimetres, so 1 - the default - is correct for every well-formed file and you should not normally send "
    "anything else. It exists to correct a file whose declared unit disagrees with its numbers, which a preview is "
    "what reveals: a part that should be 60 mm across reported as 1524 was declared in inches and written in "
    "millimetres, so send 1 divided by 25.4.";

// Adds no fields of its own. It gives argument_fields a type it can build without arguments, with
// this format and its own advice on scale already passed to the shared mesh fields.
struct Import3MFArguments : MeshImportFields {
  Import3MFArguments() : MeshImportFields(format, declared_unit_scale) {}
};

// The importing is shared between mesh formats. What this command contributes is the format
// description, its fields and kernel::read_3mf as the reader of the bytes.
Outcome import_file(Context& context) {
  return import_reference_mesh(context, format, argument_fields<Import3MFArguments>(), kernel::read_3mf);
}

}  // namespace import_3mf_detail

CommandDef import_3mf() {
  using namespace import_3mf_detail;
  // A reference to the shared base is enough, because every field the schema lists is declared
  // there. It refers to the full Import3MFArguments object, so the 3MF wording is kept and nothing
  // is copied.
  const MeshImportFields& fields = argument_fields<Import3MFArguments>();
  return {
      .name = "import.3mf",
      .summary =
          "Read a 3MF package into this document as REFERENCE geometry - a mesh you can see, measure against "
          "and model over, and cannot edit. It never becomes a body: a 3MF carries triangles rather than "
          "surfaces, and Kelvo does not pretend otherwise, so a reference mesh cannot be filleted, combined or "
          "exported as STEP. 3MF is what modern slicers and printers exchange, so this is how a print you have "
          "been sent comes in to be measured or modelled around. Send path for a file on disk, or content for "
          "base64 3MF bytes - exactly one of the two. Every object placed in the file's build arrives as one "
          "reference mesh, laid out where the file puts it, so a plate of six parts keeps its arrangement. "
          "Unlike STL and OBJ a 3MF states its own unit, and Kelvo honours it, so the size is right without "
          "being told - scale is there only to correct a file whose declared unit is wrong. A unit that is none of "
          "the format's six, a coordinate that is not a number, or a placement that flattens a part to nothing is "
          "refused naming the unit, the vertex or the item.",
      .schema = object_schema({fields.source.path, fields.source.content, fields.source.name, fields.scale,
                               fields.preview, fields.group}),
      .handler = import_file,
      .command_class = CommandClass::recorded,
  };
}

}  // namespace kelvo::bus
