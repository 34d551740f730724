// query.recent: the documents most recently saved or opened, newest first.
#include <system_error>

#include "base/build_info.hpp"
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/session/session.hpp"
#include "bus/session/session_settings.hpp"
#include "document_commands.hpp"
#include "stores/recent_documents.hpp"

namespace kelvo::bus {
namespace query_recent_detail {

// Needs only the session, not a document: the list's file and the count both come from its
// settings.
Outcome list_recent(Context& context) {
  json recent = json::array();
  // The count goes through recent_count, as it does when an entry is recorded, so reading and
  // writing apply the same limit, including 0 for a preference that is not an integer.
  for (const RecentEntry& entry : recent_documents(context.session->settings().recent_file, recent_count(*context.session))) {
    std::error_code error;
    // The error_code overload does not throw, so a path that cannot be examined yields exists
    // false and the rest of the list is still answered. A folder at that path also gives false.
    const bool exists = std::filesystem::is_regular_file(entry.path, error) && !error;
    // Pushed whether or not the file exists; the flag reports a missing file and the entry stays.
    recent.push_back({{"exists", exists}, {"openedAt", entry.openedAt}, {"path", path_to_utf8(entry.path)}});
  }
  return Outcome::success({{"recent", std::move(recent)}});
}

}  // namespace query_recent_detail

CommandDef query_recent() {
  using namespace query_recent_detail;
  return {
      .name = "query.recent",
      .summary = "List the documents most recently saved or opened, newest first. A document joins the list whenever "
                 "doc.save or doc.open names it, and the newest files.recentCount of them are kept (10 by default, 0 "
                 "to remember none). Each entry says whether the file is still there, so one that has been moved or "
                 "deleted is reported rather than quietly dropped - open it with doc.open on the path reported here. "
                 "Answers an empty list on a fresh installation, and when remembering is switched off.",
      .schema = object_schema({}),
      .readOnly = true,
      .handler = list_recent,
      .command_class = CommandClass::other,
      .road = Road::session,
  };
}

}  // namespace kelvo::bus
