/*
 * Checks the output arguments of commands that write a file, then writes the finished bytes and
 * completes the reply. read_output_request has to run first, because write_output takes the path
 * and the open flag from the request as they stand. A preview leaves the first function before the
 * bad-path and folder checks, so the caller must stop before the second.
 */
#include "fabrication_output.hpp"

#include "base/build_info.hpp"
#include "base/files.hpp"
#include "document_frame/file_arguments.hpp"
#include "document_frame/file_refusals.hpp"
#include "document_frame/path_arguments.hpp"

namespace kelvo::bus {

bool flag_sent(const json* value) { return value && value->is_boolean() && value->get<bool>(); }

std::optional<Outcome> read_output_request(const json& args, const OutputRequest& sent, std::string_view extension,
                                           const std::vector<std::string>& openable, OutputRequest& request) {
  request.preview = sent.preview;
  if (auto refused = check_path_or_preview(args, request.preview, extension)) return refused;
  request.open = sent.open;
  if (auto refused = refuse_open_with_preview(request.open, request.preview)) return refused;
  request.path = sent.path;
  if (request.preview) return std::nullopt;
  if (auto refused = refuse_bad_path(request.path, extension)) return refused;
  if (request.open) {
    if (auto refused = check_openable_path(request.path, openable)) return refused;
  }
  return refuse_missing_output_folder(request.path, "export");
}

Outcome write_output(const OutputRequest& request, const std::string& bytes, json result, std::string_view holder) {
  files::AtomicWriteOptions options;
  // With the delay doubling from 20 ms, the five waits between six attempts add up to 620 ms.
  options.attempts = 6;
  options.first_retry_delay_ms = 20;
  options.rescue = true;
  const files::AtomicWriteResult written = files::atomic_write(request.path, bytes, options);
  if (written.status == files::AtomicWriteResult::failed) return write_failure_refusal(written, holder, "export");
  // The path written, not the one requested: a rescue lands in another file, and that file is the
  // one to report and open.
  result["path"] = path_to_utf8(written.path);
  if (!written.message.empty()) result["message"] = written.message;
  report_open_result(result, request.open, written.path);
  return Outcome::success(std::move(result));
}

json title_schema(std::string_view description) {
  return {{"type", "string"}, {"maxLength", most_title_characters}, {"description", description}};
}

std::string utc_date_today() { return utc_timestamp_now().substr(0, 10); }

}  // namespace kelvo::bus
