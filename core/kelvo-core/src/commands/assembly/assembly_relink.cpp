// assembly.relink: every link record storing one path is pointed at another file, and the document
// is rebuilt from its recipe against it; nothing changes unless the whole rebuild finishes.
#include <filesystem>
#include <string>

#include "assembly/links.hpp"
#include "assembly/recipe.hpp"
#include "base/build_info.hpp"
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "document/component_steps.hpp"
#include "document_frame/path_arguments.hpp"
#include "replay/rebuild_clauses.hpp"
#include "replay/rebuild_document.hpp"

namespace kelvo::bus {
namespace assembly_relink_detail {

namespace fs = std::filesystem;

// Shared by from and to. The minimum length of 1 rules out an empty path in the schema, before
// either string is compared or resolved.
json path_schema(const char* description) {
  return {{"type", "string"}, {"minLength", 1}, {"description", description}};
}

// Both fields are marked required, and the handler relies on that: it dereferences what find
// returns for each without testing it.
struct RelinkArguments {
  SchemaField from{"from",
                   path_schema("The path the recipe stores today, exactly as query.links reports it. Not normalised "
                               "and not resolved: the match is on the stored string."),
                   true};
  SchemaField to{
      "to",
      path_schema("The path to store instead - the file the part is to be read from from now on. It must exist: a "
                  "relink points the recipe at a file that is there now. May be the same as from, which rebuilds "
                  "against a file that has been put back. May also be RELATIVE, which means beside this document's "
                  "own file and is how a link is made portable - a document and its parts in one folder then open "
                  "together on any machine. A relative path is stored exactly as it is sent and needs the document "
                  "to have been saved, because that is what it is measured from."),
      true};
};

// Answers the case where resolve_path_text gives back an empty path, which is how a relative path
// with no document folder to start from shows itself.
constexpr Refusal relative_unsaved{
    ErrorCode::invalid_path, "relink.relative_unsaved",
    "\"{to}\" is a relative path and this document has never been saved, so there is nothing to resolve it against.",
    "Save the document first - a relative link means \"beside this file\" - or send an absolute path."};
// The message has two forms. If the resolved path equals the text that was sent, as an absolute
// path can, it is named once; for a relative path such as "parts/pin.kelvo" the message also says
// where that led from this document.
constexpr Refusal no_file{
    ErrorCode::invalid_path, "relink.no_file",
    "{resolved, select, same {There is no file at {to}.} other {There is no file at {where}, which is where \"{to}\" "
    "points from this document.}}",
    "Send the path of the file this part is to be read from - absolute, or relative to this document's own folder. "
    "A relink points the recipe at a file that is there now, so the path is checked before anything is rebuilt."};
constexpr Refusal no_such_link{
    ErrorCode::unknown_entity, "relink.no_such_link", "No linked component in this document points at {from}.",
    "Call query.links for the paths this document's recipe stores, and send one of them exactly as it is reported - "
    "the match is on the stored string, not on where the file resolves to."};
// The handler fills in only {path}. The failure and the optional intent describe the rebuild, so
// they are left to refuse_failed_rebuild, which is given the report.
constexpr MessageTemplate rebuild_failed{
    "assembly.relink.rebuild_failed",
    "Relinking to {path} failed to rebuild: {failure}{hasIntent, select, yes { {intent}} other {}}"};
constexpr MessageTemplate rebuild_failed_hint{
    "assembly.relink.rebuild_failed.hint",
    "The document has not changed. Check that the file is a Kelvo document this build can read, then try another "
    "file."};

// The last component of the path text, either separator counting.
std::string file_name_of(const std::string& text) {
  // For "parts/pin.kelvo" the last separator is at index 5, so the text from index 6, "pin.kelvo",
  // is returned. Text without a separator comes back whole, and text that ends in one gives an
  // empty string.
  const std::size_t slash = text.find_last_of("/\\");
  return slash == std::string::npos ? text : text.substr(slash + 1);
}

// The cheap checks come first: the target path, the file behind it, then whether any link stores
// from. Only after those does the rebuild run, and the undo history is touched only once the
// rebuild has succeeded.
Outcome relink(Context& context) {
  const RelinkArguments& fields = argument_fields<RelinkArguments>();
  DocumentSlot& slot = context.document_slot();
  const std::string from = fields.from.find(context.args)->get<std::string>();
  const std::string to = fields.to.find(context.args)->get<std::string>();

  // Resolved only for the checks. The text that goes into the recipe is to itself, unchanged,
  // which is what keeps a relative link relative.
  const fs::path resolved_to = resolve_path_text(slot.file_path, to);
  if (resolved_to.empty()) {
    return Outcome::failure(with_details(make_error(relative_unsaved, {{"to", to}}), {{"to", to}}));
  }
  if (std::optional<Outcome> refused = refuse_path_trouble(path_to_utf8(resolved_to))) return std::move(*refused);
  if (!assembly::names_regular_file(resolved_to)) {
    const std::string where = path_to_utf8(resolved_to);
    return Outcome::failure(with_details(
        make_error(no_file, {{"resolved", where == to ? "same" : "elsewhere"}, {"to", to}, {"where", where}}),
        {{"to", to}}));
  }
  // Counted before the rebuild, while the records still hold the old path; afterwards from could
  // no longer be found in them. The comparison is with the stored string, so another spelling of
  // the same file counts as zero and is refused.
  const std::size_t relinked = assembly::count_links_to(assembly::recipe_links(plain_records(slot.timeline)), from);
  if (relinked == 0) {
    return Outcome::failure(with_details(make_error(no_such_link, {{"from", from}}), {{"from", from}}));
  }
  // Asked before the rebuild, and it decides three things: whether the redo tail is discarded,
  // whether a step is recorded, and the undoable flag in the reply. When from and to are the same
  // text, both resolve to the file just found above, so this is true and the relink is recorded as
  // a step.
  const bool was_working = assembly::names_regular_file(resolve_path_text(slot.file_path, from));

  RebuildReport report;
  // Repairing a broken link records no step, so nothing discards the redo tail: it stays, its
  // records pointed at the new file too.
  rebuild_with_link_path(report, context, *context.registry, from, to,
                         was_working ? RedoTail::discarded : RedoTail::kept);
  if (!report.ok) {
    // Both paths go into the details, so the caller can see which link was being changed as well
    // as which file failed.
    RebuildRefusal refusal{rebuild_failed, rebuild_failed_hint, std::nullopt, false};
    refusal.args = {{"path", to}};
    refusal.details = {{"from", from}, {"to", to}};
    return refuse_failed_rebuild(slot, report, std::move(refusal));
  }
  // Bound only now, after the rebuild, so that the step is recorded on the document the slot holds
  // at this point.
  doc::Document& document = *slot.document;
  // A link that worked gets an undoable step, labelled with the new file's name, such as "Relink
  // pin.kelvo". A broken one gets no step; the relink steps already in the document are pointed
  // from the old path to the new one instead.
  if (was_working) {
    doc::record_relink(document, from, to, context.running_command_name(), "Relink " + file_name_of(to),
                       context.caller_id());
  } else {
    doc::repoint_relink_steps(document, from, to);
  }
  // relinked is the number of link records, not of files: a part placed twice by two records
  // counts as 2.
  Outcome answer = Outcome::success({{"relinked", relinked}, {"from", from}, {"to", to}, {"undoable", was_working}},
                                    {Event{"document.changed", {{"documentId", document.id()}}}});
  // The repointed link records are the record of the change.
  answer.unrecorded = true;
  return answer;
}

}  // namespace assembly_relink_detail

// The handler dereferences slot.document with no test of its own and relies on needs_document
// being set here. The command class is journaled, not recorded, and the handler also marks its
// answer as unrecorded.
CommandDef assembly_relink() {
  using namespace assembly_relink_detail;
  const RelinkArguments& fields = argument_fields<RelinkArguments>();
  return {
      .name = "assembly.relink",
      .summary =
          "Point every linked component that reads one file at a different file, and rebuild the document from its "
          "own recipe. This is how a part whose file was moved or renamed is put back: call query.links for the "
          "path the recipe stores, then send that path as from and the file's new home as to. Every record naming "
          "from is repointed, so a part placed twice is repaired once. from is matched exactly against the stored "
          "string, so send it back as query.links reports it rather than a tidied-up version of it. from and to "
          "may be the same, which is how you tell Kelvo that a file it could not find has been put back where it "
          "belongs. The whole document is replayed against the new file, so a part that has changed shape carries "
          "every later feature with it - and nothing changes at all unless the whole rebuild finishes: a file that "
          "cannot be read leaves the document exactly as it was and names what refused. The reply says how many "
          "records were repointed and whether the change can be undone. Repairing a link that was BROKEN cannot be "
          "undone, because the state it came from is a document with a part missing and this build will not "
          "construct one; repointing a link that was working can be, and doc.undo puts the old file back.",
      .schema = object_schema({fields.from, fields.to}),
      .handler = relink,
      .command_class = CommandClass::journaled,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
