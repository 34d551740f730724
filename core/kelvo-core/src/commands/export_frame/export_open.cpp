/*
 * Decides whether an exported file should be opened and by which program, then hands it over once
 * it is written. The checks run before the write: refuse_open_with_conflicts rejects contradictory
 * arguments, and check_open_with_listed compares the requested id with the desktop's own list.
 * open_after_export runs after the write and either opens the file or leaves the request in a
 * deferred slot.
 */
#include "base/desktop_open.hpp"
#include "document_frame/file_arguments.hpp"
#include "document_frame/path_arguments.hpp"
#include "export_frame/export_frame.hpp"

namespace kelvo::bus {

namespace export_open_detail {

constexpr Refusal open_with_beside_open_false{
    ErrorCode::invalid_argument, "path_argument.open_with_beside_open_false",
    "`openWith` was given beside `open: false`.",
    "openWith opens the file in the program it names, so it asks for what open: false refuses. Leave open out, or "
    "leave openWith out."};
constexpr Refusal open_with_beside_preview{
    ErrorCode::invalid_argument, "path_argument.open_with_beside_preview", "`openWith` was given beside `preview`.",
    "A preview writes nothing, so there is no file to open. Leave openWith out to measure the export, or leave "
    "preview out to write it and open it."};
constexpr MessageTemplate handler_unlisted{"path_argument.handler_unlisted",
                                           "No program this computer lists for .{extension} files is \"{wanted}\"."};
constexpr MessageTemplate handler_unlisted_hint{
    "path_argument.handler_unlisted.hint",
    "Ask query.open_with '{' extension: \"{extension}\" '}' for the ids it lists ({names}), or leave openWith out to "
    "open it with the default."};
constexpr MessageTemplate handler_unlisted_hint_none{
    "path_argument.handler_unlisted.hint_none",
    "This computer lists no program for .{extension} files that Kelvo can choose. Leave openWith out - open: true "
    "opens the file the way a double-click would."};

// A missing or non-boolean `open` gives false for both values, so "not true" is not the same as
// "explicitly false". The conflict check relies on that difference.
bool open_is(const json& args, const ExportCommonFields& fields, bool value) {
  const json* open = fields.open.find(args);
  return open && open->is_boolean() && open->get<bool>() == value;
}

}  // namespace export_open_detail

bool wants_open(const json& args, const ExportCommonFields& fields) {
  using namespace export_open_detail;
  // `openWith` asks for opening by its presence alone, whatever type it holds.
  return open_is(args, fields, true) || fields.open_with.find(args) != nullptr;
}

std::optional<Outcome> refuse_open_with_conflicts(const json& args, const ExportCommonFields& fields, bool preview) {
  using namespace export_open_detail;
  if (!fields.open_with.find(args)) return std::nullopt;
  // Only an explicit false conflicts. Leaving `open` out beside `openWith` is accepted.
  if (open_is(args, fields, false)) return Outcome::failure(open_with_beside_open_false);
  if (preview) return Outcome::failure(open_with_beside_preview);
  return std::nullopt;
}

std::optional<Outcome> check_open_with_listed(const json& args, const ExportCommonFields& fields,
                                              std::string_view target) {
  using namespace export_open_detail;
  const json* wanted = fields.open_with.find(args);
  if (!wanted) return std::nullopt;
  // A value that is not a string is compared as its JSON text, so 42 becomes "42" and the refusal
  // can quote it.
  const std::string id = wanted->is_string() ? wanted->get<std::string>() : wanted->dump();
  const std::string extension = lowercase_extension(target);
  const std::vector<desktop::OpenWithCandidate> candidates = desktop::open_with_candidates(extension);
  // Collected while searching and used only if no id matches; candidates Alpha and Beta give
  // "Alpha, Beta". Matching is by id, while the hint shows names.
  std::string names;
  for (const desktop::OpenWithCandidate& candidate : candidates) {
    if (candidate.id == id) return std::nullopt;
    if (!names.empty()) names += ", ";
    names += candidate.name;
  }
  // With no candidates there are no names to suggest, so the hint points to the default program
  // instead.
  if (candidates.empty()) {
    return Outcome::failure(make_error(ErrorCode::invalid_argument, handler_unlisted, handler_unlisted_hint_none,
                                       {{"extension", extension}, {"wanted", id}}));
  }
  return Outcome::failure(make_error(ErrorCode::invalid_argument, handler_unlisted, handler_unlisted_hint,
                                     {{"extension", extension}, {"wanted", id}, {"names", names}}));
}

void open_after_export(json& result, const json& args, const ExportCommonFields& fields,
                       const std::filesystem::path& written) {
  using namespace export_open_detail;
  const json* with = fields.open_with.find(args);
  // Without a string `openWith`, the plain `open` flag decides and the shared reporting fills in
  // the reply.
  if (!with || !with->is_string()) return report_open_result(result, open_is(args, fields, true), written);
  // When a deferred slot is available the request is stored there and nothing is launched here, so
  // this function adds no `opened` field to the reply.
  if (DeferredOpen* later = deferred_open()) {
    *later = DeferredOpen{true, written, with->get<std::string>()};
    return;
  }
  const desktop::OpenResult opened = desktop::open_written_file_with(written, with->get<std::string>());
  result["opened"] = opened.opened;
  // The file is already written, so a program that fails to start is reported beside the
  // successful export.
  if (!opened.opened) result["openError"] = opened.message;
}

}  // namespace kelvo::bus
