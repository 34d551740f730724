// import.iges: every solid of a IGES file a new exact body, as one undo step.
#include "bus/command/command_def.hpp"
#include "import_commands.hpp"

namespace kelvo::bus {
namespace import_iges_detail {

// Registers import.iges as an exact import: the file's solids become editable bodies rather than a
// reference mesh. The handler passes this format, the argument fields and kernel::read_iges to
// import_exact_bodies, which does the checking, reading and adding. The schema, the handler and
// the reads_ahead entry draw on one ImportIgesArguments set, so what is advertised is what gets
// read.
const ImportFormat format{"IGES", ".igs or .iges", {"igs", "iges"}, "igs"};

// Binds the shared exact fields to this format in a default constructor, so that argument_fields
// can be asked for them by type alone.
struct ImportIgesArguments : ExactImportFields {
  ImportIgesArguments() : ExactImportFields(format) {}
};

Outcome import_file(Context& context) {
  return import_exact_bodies(context, format, argument_fields<ImportIgesArguments>(), kernel::read_iges);
}

}  // namespace import_iges_detail

// The reads_ahead entry describes a coming read by format name, content and healing options.
// put_in_import later looks for a finished read by format name, bytes and options, so both sides
// have to work from the same format constant and the same fields.
CommandDef import_iges() {
  using namespace import_iges_detail;
  const ExactImportFields& fields = argument_fields<ImportIgesArguments>();
  return {
      .name = "import.iges",
      .summary =
          "Read an IGES file into this document as bodies. IGES is the older exchange format and is still what "
          "a lot of legacy tooling emits. Send path for a file on disk, or content for base64 IGES bytes - "
          "exactly one of the two. Every solid in the file becomes a body, in the file's own order; the bodies "
          "join the document you already have rather than replacing it, and arrive as one undoable step. The "
          "geometry is stored in the document, so saving and reopening does not need the original file. Expect "
          "to need heal more often than with STEP: most tools that write IGES write loose surfaces rather than "
          "solids, and healing is what sews them back into one. solidsInFile says how many solids the file holds "
          "(0 for a file of surfaces); a damaged file whose translator could not read some of them imports the rest, "
          "and solidsSkipped and skipped say which were left out and why (at most 100 named), while one of which "
          "none can be read is refused, as is one whose global section cannot be read field by field, rather than "
          "read in a unit it may not have meant.",
      .schema = object_schema({fields.source.path, fields.source.content, fields.source.name, fields.heal,
                               fields.heal_tolerance, fields.occurrence, fields.group}),
      .handler = import_file,
      .command_class = CommandClass::recorded,
      .reads_ahead = [](const json& args) { return argument_fields<ImportIgesArguments>().reads_ahead(args, format); },
  };
}

}  // namespace kelvo::bus
