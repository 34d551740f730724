// query.recovery: the recordings crashed sessions left behind, newest first.
#include <algorithm>

#include "base/build_info.hpp"
#include "base/journal_reader.hpp"
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/session/session.hpp"
#include "bus/session/session_settings.hpp"

namespace kelvo::bus {
namespace query_recovery_detail {

Outcome list_recoveries(Context& context) {
  const Session& session = *context.session;
  json recoveries = json::array();
  if (session.settings().journal_folder.empty()) return Outcome::success({{"recoveries", std::move(recoveries)}});
  std::vector<std::filesystem::path> paths = journal::list_journals(session.settings().journal_folder);
  std::erase_if(paths, [&session](const std::filesystem::path& path) {
    return !session.settings().journal_file.empty() && path.lexically_normal() == session.settings().journal_file.lexically_normal();
  });
  // They come oldest first, and the newest is wanted first.
  std::reverse(paths.begin(), paths.end());
  for (const std::filesystem::path& path : paths) {
    // A running core's recording is passed over before it is read, however long it has grown.
    if (journal::file_in_use(path)) continue;
    const journal::JournalFile file = journal::read(path, false);
    const auto commands = std::count_if(file.records.begin(), file.records.end(),
                                        [](const journal::Record& record) { return !journal::is_checkpoint(record); });
    if (commands == 0) continue;
    recoveries.push_back({{"commands", commands},
                          {"path", path_to_utf8(path)},
                          {"startedAt", file.startedAt},
                          {"truncated", file.truncated}});
  }
  return Outcome::success({{"recoveries", std::move(recoveries)}});
}

}  // namespace query_recovery_detail

CommandDef query_recovery() {
  using namespace query_recovery_detail;
  return {
      .name = "query.recovery",
      .summary = "List the unsaved sessions this installation can still recover, newest first. Kelvo records every "
                 "command that changes a document as it commits, and deletes that recording when it stops with "
                 "nothing unsaved - so anything reported here is work from a session that crashed, or that was "
                 "stopped while a document held unsaved work. Recover one with "
                 "doc.recover on the path reported here. Answers an empty list when there is nothing to recover, "
                 "which is the ordinary case.",
      .schema = object_schema({}),
      .readOnly = true,
      .handler = list_recoveries,
      .command_class = CommandClass::other,
  };
}

}  // namespace kelvo::bus
