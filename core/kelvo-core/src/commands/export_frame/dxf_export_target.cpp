// The path, preview and open arguments of the flat drawing exports, and their write.
#include "export_frame/dxf_export_target.hpp"

#include "document_frame/file_arguments.hpp"
#include "document_frame/path_arguments.hpp"
#include "export_frame/export_frame.hpp"

namespace kelvo::bus {

DxfTargetFields::DxfTargetFields(std::string path_description, std::string preview_description,
                                 std::string extension)
    : extension(std::move(extension)),
      path("path", std::move(path_description)),
      preview("preview", std::move(preview_description)),
      open("open", open_schema()) {}

DxfTarget read_dxf_target(const json& args, const DxfTargetFields& fields) {
  DxfTarget target;
  target.preview = fields.preview.read(args);
  // Preview is read first because the check below needs it and because it decides whether a path
  // is read at all.
  if ((target.refusal = check_path_or_preview(args, target.preview, fields.extension))) return target;
  const json* open = fields.open.find(args);
  // A missing or non-boolean `open` counts as false here.
  target.open = open && open->is_boolean() && open->get<bool>();
  if ((target.refusal = refuse_open_with_preview(target.open, target.preview))) return target;
  // A preview leaves with an empty path, so finish_dxf_export has to test `preview` before it
  // touches the path.
  if (target.preview) return target;
  target.path = fields.path.read(args);
  if ((target.refusal = refuse_bad_path(target.path, fields.extension))) return target;
  if (target.open && (target.refusal = check_openable_path(target.path, {fields.extension}))) return target;
  // The last check's result is the answer as well: an empty optional means the target is ready to
  // be written.
  target.refusal = refuse_missing_output_folder(target.path, "export");
  return target;
}

Outcome finish_dxf_export(const DxfTarget& target, const std::string& bytes, json reply) {
  if (target.preview) return Outcome::success(std::move(reply));
  std::filesystem::path written;
  Outcome outcome = write_export_file(std::filesystem::path(target.path), bytes, std::move(reply), written);
  // Opening waits for a successful write and uses the path where the bytes landed, which differs
  // from the requested one when a rescue copy was made.
  if (outcome.ok) report_open_result(outcome.result, target.open, written);
  return outcome;
}

}  // namespace kelvo::bus
