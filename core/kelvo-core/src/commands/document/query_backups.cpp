// query.backups: the kept previous versions of a document file, newest first.
#include "base/build_info.hpp"
#include "base/platform.hpp"
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "backups.hpp"
#include "document_frame/path_arguments.hpp"

namespace kelvo::bus {
namespace query_backups_detail {

struct QueryBackupsArguments {
  TextField path{"path",
                 "Absolute path of the .kelvo document whose versions to list. The document itself need not still "
                 "exist - its backups are looked for beside it, which is the case a restore is most needed for.",
                 {.required = true}};
};

// Works from the path argument alone and never looks at an open document, so versions can be
// listed for a file nobody has open.
Outcome read_backups(Context& context) {
  const std::string path = argument_fields<QueryBackupsArguments>().path.read(context.args);
  // The path is checked before the file system is touched; a refusal is handed back as it is and
  // no folder is searched.
  if (std::optional<Outcome> refused = refuse_bad_path(path, "kelvo")) return std::move(*refused);
  // Starts as an array, since a default json value is null: with no backups the reply must carry
  // [] and not null.
  json backups = json::array();
  // A document saved through a link keeps its backups beside the file the link names.
  for (const BackupEntry& entry : list_backups(platform::follow_links(std::filesystem::path(path)))) {
    // The path is that of the backup itself, converted to UTF-8 for JSON, so a caller can pass it
    // straight to doc.open.
    backups.push_back({{"bytes", entry.bytes}, {"path", path_to_utf8(entry.path)}, {"savedAt", entry.saved_at}});
  }
  return Outcome::success({{"backups", std::move(backups)}});
}

}  // namespace query_backups_detail

CommandDef query_backups() {
  using namespace query_backups_detail;
  // needs_document is left unset because the handler uses no slot; setting it would tie the
  // listing to an open document.
  return {
      .name = "query.backups",
      .summary = "List the kept previous versions of a document, newest first. Every doc.save that replaces an "
                 "existing file keeps the bytes it was about to destroy as a stamped sibling, the newest "
                 "files.backupCount of them. Each one is a complete .kelvo, so restoring a version is doc.open on the "
                 "path reported here - there is no separate restore command. Answers an empty list when there are "
                 "none, including when the document itself is gone.",
      .schema = object_schema({argument_fields<QueryBackupsArguments>().path}),
      .readOnly = true,
      .handler = read_backups,
      .command_class = CommandClass::other,
      .road = Road::session,
  };
}

}  // namespace kelvo::bus
