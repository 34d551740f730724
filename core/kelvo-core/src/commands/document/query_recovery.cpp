// query.recovery: the recordings crashed sessions left behind, newest first.
#include <algorithm>
#include <map>

#include "base/build_info.hpp"
#include "base/journal_reader.hpp"
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/session/session.hpp"
#include "bus/session/session_settings.hpp"
#include "recovery_recordings.hpp"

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
  struct Listed {
    std::filesystem::path path;
    journal::JournalFile file;
  };
  std::vector<Listed> listed;
  std::map<std::filesystem::path, std::filesystem::path> superseded_by;
  for (const std::filesystem::path& path : paths) {
    // A running core's recording is passed over before it is read, however long it has grown, and
    // so is one a running core claimed by recovering it.
    if (journal::file_in_use(path) || recording_claimed(path)) continue;
    journal::JournalFile file = journal::list_recording(path);
    for (const std::filesystem::path& earlier : file.recovered) superseded_by.emplace(earlier.lexically_normal(), path);
    listed.push_back({path, std::move(file)});
  }
  for (const Listed& one : listed) {
    // Whatever its lines hold is work: a recovered session stopped before any new command holds
    // the checkpoint it brought back alone, and a damaged one holds what cannot be read; either
    // supersedes what it came from, so each is listed, to be recovered or discarded.
    const std::uint64_t commands = one.file.commands;
    const std::string& fault = one.file.header_fault;
    if (commands == 0 && one.file.checkpoints == 0 && one.file.recovered.empty() && !one.file.stopped && fault.empty()) {
      continue;
    }
    json supersedes = json::array();
    for (const std::filesystem::path& earlier : one.file.recovered) supersedes.push_back(path_to_utf8(earlier));
    const auto by = superseded_by.find(one.path.lexically_normal());
    recoveries.push_back({{"commands", commands},
                          {"path", path_to_utf8(one.path)},
                          {"startedAt", one.file.startedAt},
                          {"truncated", one.file.truncated},
                          {"headerFault", fault.empty() ? json(nullptr) : json(fault)},
                          {"supersedes", std::move(supersedes)},
                          {"supersededBy", by == superseded_by.end() ? json(nullptr) : json(path_to_utf8(by->second))}});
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
                 "doc.recover on the path reported here. A recording is recovered once: one a running Kelvo "
                 "recovered is not listed while it runs, and once a recovering session's own recording is left "
                 "behind, its entry names the recordings it supersedes (supersedes) and theirs the one that "
                 "supersedes them (supersededBy), which holds their work with everything done after. Every "
                 "recording that holds work is listed, one holding only a document's checkpoint (commands 0) or "
                 "lines that cannot be read included, so discarding what is listed one by one never leaves work "
                 "unlisted; one whose header cannot be read or was changed is listed too, headerFault naming "
                 "what is wrong with it (null for a sound one), its lines counted as they prove one another. Answers an empty list when there is nothing to recover, which is the ordinary case.",
      .schema = object_schema({}),
      .readOnly = true,
      .handler = list_recoveries,
      .command_class = CommandClass::other,
      // Beside the command thread: it reads every recording the folder holds.
  };
}

}  // namespace kelvo::bus
