// query.links: every file the document's own recipe links, where it points and what is wrong with it.
#include "assembly/links.hpp"
#include "assembly/recipe.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/arguments.hpp"
#include "document/naming.hpp"

namespace kelvo::bus {
namespace query_links_detail {

// Empty text and feature number 0 stand for "nothing to report" in a row, and both come out as
// null. Every row therefore carries the same six keys, and a caller tests for null instead of for
// a missing key.
json link_json(const assembly::LinkRow& row) {
  // Both arms are wrapped in json because a conditional needs one common type.
  const auto text_or_null = [](const std::string& text) { return text.empty() ? json(nullptr) : json(text); };
  // A row with feature 0 and an empty issue gives featureId null and issue null; an issue of
  // INVALID_PATH gives {"code": "INVALID_PATH"}.
  return {{"path", row.path},
          {"resolvedPath", text_or_null(row.resolved)},
          {"name", row.name},
          {"command", row.command},
          {"featureId", row.feature == 0 ? json(nullptr) : json(naming::feature_id_of(row.feature))},
          {"issue", row.issue.empty() ? json(nullptr) : json{{"code", row.issue}}}};
}

// Works from the slot's timeline and file path and does not touch slot.document. The rows are
// worked out afresh on each call and kept nowhere.
Outcome list_links(Context& context) {
  const DocumentSlot& slot = context.document_slot();
  // Starts as an array so that a recipe with no links answers [] and not null.
  json rows = json::array();
  // The file path goes in beside the links because a relative link is measured from the document's
  // own folder. Before C++23 a range-for keeps only the outermost result alive, so a row must not
  // point into a temporary made by the inner calls.
  for (const assembly::LinkRow& row : assembly::link_rows(assembly::recipe_links(plain_records(slot.timeline)), slot.file_path)) {
    rows.push_back(link_json(row));
  }
  return Outcome::success({{"links", std::move(rows)}});
}

}  // namespace query_links_detail

// States needs_document where the joint listing tests the slot itself; list_links has no test of
// its own.
CommandDef query_links() {
  using namespace query_links_detail;
  return {
      .name = "query.links",
      .summary =
          "Every linked component this document holds, in the order its recipe names them, and whether the file "
          "each one points at is still there. A linked component is one inserted with link true: the part is not "
          "embedded, so the file is re-read every time this document opens, and moving or renaming that file is "
          "what breaks it. Each row gives the path exactly as the recipe stores it, where that path points from "
          "this document today, the name the part goes by, the command that made the link, the ft: id of the "
          "timeline feature that made it (null when the recipe records no number, which a hand-written file will "
          "not), and issue - null when the file is there, or an object naming what is wrong with it. A stored path "
          "may be relative, which means beside this document's own file: resolvedPath is where it lands, and it is "
          "the same string as path for an absolute one. resolvedPath is null only when the path is relative and "
          "this document has never been saved, so there is no folder to measure it from - the issue code for that "
          "is UNRESOLVED_PATH, and the remedy is to save the document rather than to go looking for the part. The "
          "other code is INVALID_PATH, the same code the open itself refuses with, meaning there is no file where "
          "the path points. The check is about the FILE and not about the document: a link can be broken while the "
          "part is still on screen, because the file was moved after this document opened, and a broken link "
          "blocks nothing - the rest of the document goes on working exactly as it did. Embedded components are "
          "not listed and do not need to be: their bytes are in this document, so there is nothing outside it to "
          "lose. A suppressed insert is not listed either, because a suppressed record does not re-read its file. "
          "Nothing here is stored: the answer is computed where it is asked, so a file put back where it belongs "
          "reads healthy on the next call with no repair step at all.",
      .schema = object_schema({}),
      .readOnly = true,
      .handler = list_links,
      .command_class = CommandClass::other,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
