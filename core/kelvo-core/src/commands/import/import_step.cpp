// import.step: every solid of a STEP file a new exact body, as one undo step.
#include "bus/command/command_def.hpp"
#include "import_commands.hpp"

namespace kelvo::bus {
namespace import_step_detail {

// Registers import.step, whose solids enter the document as exact bodies. Control passes from the
// handler to import_exact_bodies with kernel::read_step as the reader, and everything past that
// point is shared with IGES. The accepted extensions are ordered, as the shared code passes the
// first of them on separately as well as the whole list.
const ImportFormat format{"STEP", ".step or .stp", {"step", "stp"}, "step"};

// Supplies the format to the shared fields, so the set can be named by its type in the schema, the
// handler and the reads_ahead entry.
struct ImportStepArguments : ExactImportFields {
  ImportStepArguments() : ExactImportFields(format) {}
};

Outcome import_file(Context& context) {
  return import_exact_bodies(context, format, argument_fields<ImportStepArguments>(), kernel::read_step);
}

}  // namespace import_step_detail

// The reads_ahead entry lets the file be read before the handler runs. It has to give the same
// format name and healing options as the handler, or put_in_import finds no match and reads the
// file itself.
CommandDef import_step() {
  using namespace import_step_detail;
  const ExactImportFields& fields = argument_fields<ImportStepArguments>();
  return {
      .name = "import.step",
      .summary =
          "Read a STEP file into this document as bodies. STEP is the exchange format every CAD, CAM and "
          "inspection package writes, so this is how a part enters Kelvo. Send path for a file on disk, or "
          "content for base64 STEP bytes - exactly one of the two. Every solid in the file becomes a body, in "
          "the file's own order; the bodies join the document you already have rather than replacing it, and "
          "arrive as one undoable step. The geometry is stored in the document, so saving and reopening does "
          "not need the original file. solidsInFile says how many solids the file holds; a damaged file whose "
          "translator could not read some of them imports the rest, and solidsSkipped and skipped say which were "
          "left out and why (at most 100 named), while one of which none can be read is refused.",
      .schema = object_schema({fields.source.path, fields.source.content, fields.source.name, fields.heal,
                               fields.heal_tolerance, fields.occurrence, fields.group}),
      .handler = import_file,
      .command_class = CommandClass::recorded,
      .reads_ahead = [](const json& args) { return argument_fields<ImportStepArguments>().reads_ahead(args, format); },
  };
}

}  // namespace kelvo::bus
