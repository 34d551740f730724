// export.step: bodies to a STEP file, each under its own name.
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "document_frame/file_arguments.hpp"
#include "export_frame/export_frame.hpp"
#include "kernel/exact_exchange.hpp"

namespace kelvo::bus {
namespace export_step_detail {

struct ExportStepArguments {
  ExportCommonFields common{".step or .stp", true};
  // One table serves both ways: read turns the caller's word into the enum, and word turns the
  // enum back into the text the reply carries. A new protocol needs one more pair here.
  ChoiceField<kernel::StepSchema> schema{
      "schema",
      "Which STEP application protocol to write against. ap242 is Kelvo's default and the one to send unless a "
      "consumer asks otherwise; ap214 and ap203 are older and still widely read.",
      {{"ap242", kernel::StepSchema::ap242}, {"ap214", kernel::StepSchema::ap214}, {"ap203", kernel::StepSchema::ap203}},
      kernel::StepSchema::ap242};
};

const ExportSettings settings{"step", "STEP", {"step", "stp"}, false};

// Builds the whole STEP text in memory before it touches the target path, so a kernel failure
// leaves an existing file there as it was.
Outcome export_step_file(Context& context) {
  const ExportStepArguments& fields = argument_fields<ExportStepArguments>();
  ExportTarget target = read_export_arguments(context, fields.common, settings, false);
  if (target.refusal) return std::move(*target.refusal);
  const kernel::StepSchema schema = fields.schema.read(context.args);
  kernel::KernelError error;
  // Shapes and names are two separate lists taken from the same target.bodies. They must stay in
  // the same order, or bodies would arrive under each other's names.
  const std::string bytes =
      kernel::write_step(exact_export_shapes(target.bodies), export_body_names(target.bodies), schema, error);
  // Must come before bytes is used, since after a failure its content means nothing.
  if (error.reports_failure()) return refuse_export_kernel_error(error);
  Outcome written = write_export(target.path, bytes, target.bodies, context.args, fields.common);
  // Added only to a successful reply. If schema was left out, the reply says ap242, so the caller
  // learns which default was used.
  if (written.ok) written.result["schema"] = fields.schema.word(schema);
  return written;
}

}  // namespace export_step_detail

CommandDef export_step() {
  using namespace export_step_detail;
  // The same field objects the handler reads through. A field added to the struct must also be
  // listed in the schema below, or callers are not told of it.
  const ExportStepArguments& fields = argument_fields<ExportStepArguments>();
  return {
      .name = "export.step",
      .summary =
          "Write bodies to a STEP file. STEP is the exchange format every CAD, CAM and inspection package reads, so "
          "this is how a part leaves Kelvo. Writes every body in the document unless bodies names a subset - hidden "
          "ones included, because hiding a body is a way of looking at the document rather than a change to it. Each "
          "body arrives under the name you gave it. Exporting changes nothing and cannot be undone; the file is "
          "written atomically, and the reply says where the bytes landed.",
      .schema = object_schema(
          {fields.common.path, fields.common.bodies, fields.common.open, fields.common.open_with, fields.schema}),
      .readOnly = true,
      .handler = written_in_copy(export_step_file),
      .command_class = CommandClass::other,
  };
}

}  // namespace kelvo::bus
