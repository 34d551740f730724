// export.iges: bodies to an IGES file, which keeps no names.
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "document_frame/file_arguments.hpp"
#include "export_frame/export_frame.hpp"
#include "kernel/exact_exchange.hpp"

namespace kelvo::bus {
namespace export_iges_detail {

// Bodies go to IGES as exact shapes, so there are no mesh fields, no tolerance and no preview.
// export_iges_file runs in a copy and works in a fixed order: read the arguments and bodies,
// convert them to bytes in memory, then write.
struct ExportIgesArguments {
  ExportCommonFields common{".igs or .iges", true};
};

// Both spellings of the extension are accepted, matching the hint given to the path field above.
const ExportSettings settings{"igs", "IGES", {"igs", "iges"}, false};

Outcome export_iges_file(Context& context) {
  const ExportIgesArguments& fields = argument_fields<ExportIgesArguments>();
  ExportTarget target = read_export_arguments(context, fields.common, settings, false);
  // The refusal is moved out because target is a local that ends with this return.
  if (target.refusal) return std::move(*target.refusal);
  kernel::KernelError error;
  const std::string bytes = kernel::write_iges(exact_export_shapes(target.bodies), error);
  // Tested before write_export, so a failed conversion never puts its bytes at the target path.
  if (error.reports_failure()) return refuse_export_kernel_error(error);
  return write_export(target.path, bytes, target.bodies, context.args, fields.common);
}

}  // namespace export_iges_detail

// Unlike the mesh exports, this definition sets no mesh representation, as the writer is fed exact
// shapes.
CommandDef export_iges() {
  using namespace export_iges_detail;
  const ExportIgesArguments& fields = argument_fields<ExportIgesArguments>();
  return {
      .name = "export.iges",
      .summary =
          "Write bodies to an IGES file. IGES is the older exchange format, and it is what some CAM, moldmaking and "
          "inspection tools still ask for; send STEP unless a consumer names IGES. Writes every body in the document "
          "unless bodies names a subset - hidden ones included, because hiding a body is a way of looking at the "
          "document rather than a change to it. Bodies are written as solids, not as loose surfaces. Note that IGES "
          "has no place to put a body's name, so the names you gave them do not survive the trip - export STEP if "
          "the consumer needs them. Exporting changes nothing and cannot be undone; the file is written atomically, "
          "and the reply says where the bytes landed.",
      .schema = object_schema({fields.common.path, fields.common.bodies, fields.common.open, fields.common.open_with}),
      .readOnly = true,
      .handler = written_in_copy(export_iges_file),
      .command_class = CommandClass::other,
  };
}

}  // namespace kelvo::bus
