// doc.pack: the document and every file it links, to any depth, copied into one folder with each
// copied recipe pointed at the copies. Everything is read and checked before the first byte is
// written.
#include <filesystem>
#include <stop_token>
#include <string>
#include <vector>

#include "assembly/links.hpp"
#include "assembly/recipe.hpp"
#include "base/build_info.hpp"
#include "base/files.hpp"
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/session/session.hpp"
#include "bus/session/session_settings.hpp"
#include "document_frame/document_file.hpp"
#include "document_frame/file_refusals.hpp"
#include "document_frame/path_arguments.hpp"

namespace kelvo::bus {
namespace doc_pack_detail {

namespace fs = std::filesystem;

// Used twice: doc_pack builds the published schema from these fields, and pack_document reads the
// arguments through them.
struct DocPackArguments {
  TextField path{"path",
                 "Absolute path of the .kelvo to write. Its folder is the pack folder - every part lands beside it - "
                 "and that folder must already exist.",
                 {.required = true}};
  FlagField overwrite{
      "overwrite",
      "Write over files already in that folder. Without it a pack that would replace anything is refused and names "
      "what is in the way, so packing into a folder that is already somebody's work cannot happen by accident. "
      "Nothing is written either way until every part has been read."};
};

// `more` selects the ending and `others` counts the links beyond the one named. With one issue the
// sentence ends in a full stop; with three it ends ", and 2 other links are in the same state."
constexpr MessageTemplate link_unresolved{
    "link_pack.link_unresolved",
    "This document links to \"{path}\", which is a relative path, and this document has never been saved - so there "
    "is nothing to resolve it against{more, select, none {.} other {, and {others, plural, one {# other link is} "
    "other {# other links are}} in the same state.}}"};
constexpr MessageTemplate link_missing{
    "link_pack.link_missing",
    "There is no file at {resolved}, which is where this document's link \"{path}\" points{more, select, none {.} "
    "other {, and {others, plural, one {# other link is} other {# other links are}} in the same state.}}"};
// Serves both link messages above, which is why it covers putting files back, relinking and saving
// first.
constexpr MessageTemplate link_unavailable_hint{
    "link_pack.link_unavailable.hint",
    "A pack copies every part this document needs, so it will not make a folder with one missing. Call query.links "
    "to see them all, put the files back or repair them with assembly.relink - or save this document first, if the "
    "paths are relative - and pack again."};
constexpr Refusal part_unreadable{
    ErrorCode::document_unreadable, "pack.linked_part_unreadable", "Kelvo could not read the linked part {path}: {reason}",
    "A pack reads every part so it can point the copies at each other. Open that file on its own to see what is "
    "wrong with it, then pack again."};
constexpr Refusal too_many_parts{
    ErrorCode::invalid_argument, "link_pack.too_many_parts",
    "This document links more than {limit} files, counting the files its parts link, so it was not packed.",
    "A pack of that many files is no assembly anyone sends whole: call query.links to see what this document "
    "links, and check for a part that links a whole library."};
// A pack copies and never moves: with or without overwrite it never writes over a file it reads.
constexpr Refusal would_overwrite_source{
    ErrorCode::invalid_argument, "link_pack.would_overwrite_source",
    "Packing here would write over {path}, which this pack copies from: a pack never replaces the document's own "
    "file or a part it links.",
    "Pack into another folder - an empty one is best. Nothing has been written."};
// Asks for confirmation rather than failing outright: the same request with overwrite true gets
// past this check. {count} is the number of files in the way, whose paths travel in the details.
constexpr Refusal would_overwrite{
    ErrorCode::confirmation_required, "link_pack.would_overwrite",
    "Packing here would overwrite {count, plural, one {# file that is already there.} other {# files that are "
    "already there.}}",
    "Pack into an empty folder, or send overwrite true to write over them. Nothing has been written yet."};
constexpr Refusal folder_refused{
    ErrorCode::access_denied, "pack.folder_refused",
    "Kelvo could not write {path}: this computer does not let Kelvo write in that folder.",
    "Pack into a folder you can write to - your Documents folder, for example. Some of the pack may already be "
    "there."};
// The promise that no written file points at an absent one rests on write_order putting the packed
// document last.
constexpr Refusal stopped_before_writing{
    ErrorCode::cancelled, "pack.stopped_before_writing",
    "doc.pack was stopped before it wrote {path}: its client left, or the core is stopping.",
    "The parts written before it are there, and no file of the pack points at one that is not. Pack again once "
    "Kelvo is running, from a connection that waits for the answer."};
constexpr Refusal file_locked{
    ErrorCode::file_locked, "pack.file_locked", "Kelvo could not write {path}.",
    "Close whatever is holding it (cloud-sync clients often hold locks), or pack into another folder. Some of the "
    "pack may already be there."};

// Shaped like the failure document_codec records, with message, messageId and messageArgs, so that
// either can fill {reason} in part_unreadable.
json part_too_large(const std::string& path) {
  return {{"message", "The file is larger than 256 MiB, which no document file is."},
          {"messageId", "pack.part_too_large"},
          {"messageArgs", {{"path", path}, {"limit", assembly::max_pack_part_bytes}}}};
}

// A recipe the pack writes as a document file saved now by `generator`, with `digest` and no
// branches.
assembly::PackRecipe recipe_for_pack(std::vector<journal::Record> records, std::string generator, std::string digest) {
  // The generator and digest are moved into the function object, which keeps them for when the
  // recipe is serialised. The timestamp is read at that moment, not when this object is made, and
  // the records serialised are the ones handed in then.
  return assembly::pack_recipe(std::move(records), [generator = std::move(generator), digest = std::move(digest)](
                                                       const std::vector<journal::Record>& pointed) {
    return serialise_document_file(pointed, utc_timestamp_now(), generator, digest, nullptr);
  });
}

// The document file format, for a plan that lives below it; why the last part read is no document
// goes to `failure`.
assembly::PackCodec document_codec(json& failure) {
  // The codec holds a reference to `failure`, so the caller's variable must outlive every use of
  // the codec.
  return {[&failure](std::string_view bytes) {
            DocumentFileContents contents = parse_document_file(bytes);
            assembly::ReadPart part;
            if (contents.failed()) {
              failure = {{"message", contents.error_text},
                         {"messageId", contents.error_id},
                         {"messageArgs", contents.error_args}};
              // Marks the bytes as no document; the reason travels beside it through `failure`, as
              // the returned part carries only the flag.
              part.document = false;
              return part;
            }
            // A linked part keeps the generator and digest from its own file; only the document
            // being packed is stamped with this build's.
            part.recipe = recipe_for_pack(std::move(contents.operations), std::move(contents.generator),
                                          std::move(contents.digest));
            return part;
          }};
}

// The list must not be empty, because the sentence is built from its first issue. Every issue goes
// into the details, so a client can show them all though the message names one.
Outcome refuse_unavailable(const std::vector<assembly::LinkIssue>& issues) {
  json unavailable = json::array();
  for (const assembly::LinkIssue& issue : issues) {
    // An unresolved path is sent as null instead of empty text, so a client can tell that there is
    // no location to show.
    unavailable.push_back({{"path", issue.path},
                           {"resolvedPath", issue.resolved.empty() ? json(nullptr) : json(issue.resolved)},
                           {"code", issue.code}});
  }
  const assembly::LinkIssue& first = issues.front();
  // Both messages draw on this one set of arguments. With one issue `more` is "none" and `others`
  // is 0; with four they are "some" and 3.
  const json args = {{"path", first.path},
                     {"resolved", first.resolved},
                     {"more", issues.size() == 1 ? "none" : "some"},
                     {"others", issues.size() - 1}};
  // The first issue alone picks the sentence, so in a mixed list the words "in the same state"
  // follow its code, and the exact code of each link is in the details.
  const MessageTemplate& message = first.code == "UNRESOLVED_PATH" ? link_unresolved : link_missing;
  return Outcome::failure(with_details(make_error(ErrorCode::invalid_path, message, link_unavailable_hint, args),
                                       {{"unavailable", std::move(unavailable)}}));
}

// Takes message arguments and details apart: the first fill the sentence, the second are data for
// the client, and the two can differ, as with a count in the sentence and a list of paths beside
// it.
Outcome refuse_with_path(const Refusal& refusal, json args, json details) {
  return Outcome::failure(with_details(make_error(refusal, std::move(args)), std::move(details)));
}

// The parts first and the packed document last, so that a pack cut short by a refused write
// never leaves a document whose links point at copies that are not there.
std::vector<const assembly::PackFile*> write_order(const assembly::PackPlan& plan) {
  // plan.files holds the packed document first, so for document, a, b the order becomes a, b,
  // document. The pointers refer into the plan, which must outlive the result and not change
  // meanwhile.
  std::vector<const assembly::PackFile*> order;
  // Starting at 1 also handles an empty plan, as the loop never runs, and the check below keeps
  // front() from being called on an empty list.
  for (std::size_t i = 1; i < plan.files.size(); ++i) order.push_back(&plan.files[i]);
  if (!plan.files.empty()) order.push_back(&plan.files.front());
  return order;
}

// Works in three stages: settle the target, plan the pack in memory, then write. Every refusal
// before the write loop leaves no pack file written. The handler does not change the document
// slot, so the open document keeps its file and its unsaved state.
Outcome pack_document(Context& context) {
  const DocPackArguments& fields = argument_fields<DocPackArguments>();
  const DocumentSlot& slot = context.document_slot();
  const std::string path_text = fields.path.read(context.args);
  // The text is checked before the folder, and both before the target is resolved, so the later
  // steps work on a path of the right kind in a folder that exists.
  if (std::optional<Outcome> refused = refuse_bad_path(path_text, "kelvo")) return std::move(*refused);
  if (std::optional<Outcome> refused = refuse_missing_output_folder(path_text, "save")) return std::move(*refused);
  // Through a link, the pack is planned where the document lands, so that its parts lie beside it.
  const files::WriteTarget where = files::resolve_write_target(fs::path(path_text));
  if (where.refusal) return write_failure_refusal(*where.refusal, "sync", "save");
  const fs::path& target = where.path;

  // The recipe comes from the open timeline, not from the file on disk, so unsaved changes are
  // packed too. Dereferencing the document relies on needs_document in the command definition.
  const assembly::PackDocument document{
      recipe_for_pack(plain_records(slot.timeline), "kelvo-core " + context.session->settings().build.id,
                      geometry_digest(*slot.document)),
      slot.file_path};
  // Declared before the codec that refers to it; plan_pack fills it through the codec when a part
  // turns out not to be a document.
  json part_failure;
  const assembly::PackPlan plan = assembly::plan_pack(document, target, document_codec(part_failure));
  // These checks come in order of how far planning could get: too many files, then links with no
  // file, then a part that could not be read.
  if (plan.too_many_parts) return Outcome::failure(too_many_parts, {{"limit", assembly::max_pack_parts}});
  if (!plan.issues.empty()) return refuse_unavailable(plan.issues);
  if (!plan.failed_part_path.empty()) {
    // Size is judged apart from the format, so the codec has not supplied this reason and it is
    // set here before the refusal quotes it.
    if (plan.failed_part_too_large) part_failure = part_too_large(plan.failed_part_path);
    return refuse_with_path(part_unreadable, {{"path", plan.failed_part_path}, {"reason", part_failure}},
                            {{"path", plan.failed_part_path}});
  }
  // Tested before the overwrite flag is read, so sending overwrite true cannot get past it.
  if (const fs::path source = assembly::destination_over_source(plan); !source.empty()) {
    const std::string text = path_to_utf8(source);
    return refuse_with_path(would_overwrite_source, {{"path", text}}, {{"path", text}});
  }
  // What no pack may write over is refused before any file of it is written, overwrite or not.
  for (const assembly::PackFile& file : plan.files) {
    // Each destination is resolved in turn, not just the document's, since a part's name may be
    // taken by something that cannot be replaced. Finding this out inside the write loop would
    // leave half a pack behind.
    if (const files::WriteTarget where = files::resolve_write_target(file.target); where.refusal) {
      return write_failure_refusal(*where.refusal, "sync", "save");
    }
  }
  // A pack killed while it wrote left temporaries beside these files: they go now, as a save's
  // go, whether or not this pack goes on to write.
  for (const assembly::PackFile& file : plan.files) files::clear_dead_temporaries(file.target);
  // Collects every file in the way before refusing, so one answer names them all and the caller
  // need not try again file by file.
  if (!fields.overwrite.read(context.args)) {
    json existing = json::array();
    for (const assembly::PackFile& file : plan.files) {
      std::error_code error;
      // symlink_status looks at the link itself, so a link whose target is gone still counts as
      // something in the way; fs::exists on the path would follow it and report nothing there. The
      // error_code overload keeps a failed query from throwing.
      if (fs::exists(fs::symlink_status(file.target, error))) existing.push_back(path_to_utf8(file.target));
    }
    if (!existing.empty()) {
      return refuse_with_path(would_overwrite, {{"count", existing.size()}}, {{"wouldOverwrite", existing}});
    }
  }

  files::AtomicWriteOptions options;
  // Up to six tries per file, the first retry after 20 ms, so that a lock held for a moment does
  // not fail the pack.
  options.attempts = 6;
  options.first_retry_delay_ms = 20;
  options.rescue = false;
  // On its road, a stop (its client gone, the core stopping) ends it between its files, or before a
  // file replaces what lies there; the document goes last, so no copy points at a part not there.
  const std::stop_token stop = context.road ? context.road->stop : std::stop_token();
  // The token is captured by value; copies share one stop state, so a stop requested later is
  // still seen here.
  options.abandon = [stop] { return stop.stop_requested(); };
  std::uint64_t bytes = 0;
  for (const assembly::PackFile* file : write_order(plan)) {
    const files::AtomicWriteResult written = files::atomic_write(file->target, file->bytes, options);
    // Tested ahead of the status check, so a deliberate stop is reported as a cancellation and not
    // as a locked file.
    if (written.abandoned) {
      const std::string text = path_to_utf8(file->target);
      return refuse_with_path(stopped_before_writing, {{"path", text}}, {{"path", text}});
    }
    // Something other than a regular file can have appeared at the target since the check above,
    // so the write's own answer is examined too.
    if (written.not_a_file) return write_failure_refusal(written, "sync", "save");
    // Anything but a completed replacement ends the pack. The denied flag chooses between advice
    // about folder rights and advice about closing whatever holds the file. Files already written
    // are left in place, as both hints say.
    if (written.status != files::AtomicWriteResult::replaced) {
      const std::string text = path_to_utf8(file->target);
      return refuse_with_path(written.denied ? folder_refused : file_locked, {{"path", text}}, {{"path", text}});
    }
    // Added only once a file has been written, so the total answered is the size of the files now
    // in the folder.
    bytes += file->bytes.size();
  }
  json parts = json::array();
  for (const assembly::PackedPart& part : plan.parts) {
    parts.push_back({{"from", part.from}, {"copiedAs", part.copied_as}});
  }
  // `files` counts the packed document as well: a document with two parts answers 3. `path` is the
  // resolved target, which differs from the path sent when that went through a link.
  return Outcome::success({{"path", path_to_utf8(target)},
                           {"folder", path_to_utf8(target.parent_path())},
                           {"files", plan.files.size()},
                           {"bytes", bytes},
                           {"parts", std::move(parts)}});
}

}  // namespace doc_pack_detail

// The definition carries the rules the handler relies on: a document must be open, and the command
// is excluded from replay, so replaying a journal does not write files again. The summary is text
// that clients read, so a change in the handler's behaviour has to be reflected there.
CommandDef doc_pack() {
  using namespace doc_pack_detail;
  const DocPackArguments& fields = argument_fields<DocPackArguments>();
  return {
      .name = "doc.pack",
      .summary =
          "Copy this document and every part it links to into one folder, with the copied recipe pointing at the "
          "copies - so the whole assembly can be sent to somebody else, or moved to another drive, and still open. "
          "path names the .kelvo to write and its folder is where everything lands; each linked part is copied "
          "beside it under its own filename, and the copy's recipe stores that bare filename, which means beside "
          "this file on any machine. Parts linked by those parts are copied too, and their recipes are pointed at "
          "the copies in the same way, so a two-deep assembly arrives whole. A part linked twice is copied once. "
          "Two different parts that happen to share a filename get a -2, -3 suffix, because one folder cannot hold "
          "both names. It COPIES and never moves: the originals are left exactly where they are, and this document "
          "goes on reading them - a pack is not a save, so it does not change which file this document belongs to, "
          "does not clear unsaved changes and does not appear in your recent files. Lock sidecars and .bak files "
          "are not copied: a lock describes the machine you are on and a backup is a history that is not "
          "travelling. If any linked file is missing the whole pack is refused and nothing is written, because a "
          "folder with a part missing from it is worse than no folder at all - call query.links first to see what "
          "a document needs. Packing where files of the same names already exist is refused too, unless overwrite "
          "is true.",
      .schema = object_schema({fields.path, fields.overwrite}),
      .readOnly = true,
      .handler = pack_document,
      // A file writer: no model operation, and read-only, so never journaled either.
      .command_class = CommandClass::journaled,
      .needs_document = true,
      .replayable = false,
  };
}

}  // namespace kelvo::bus
