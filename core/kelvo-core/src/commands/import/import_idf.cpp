// import.idf: a circuit board's IDF board file and library as exact bodies of the document - the
// board, cut by its holes and cutouts, and one body per placed component - under one feature and
// one undo step.
#include <filesystem>

#include "base/base64.hpp"
#include "base/build_info.hpp"
#include "base/platform.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "bus/schema/schema.hpp"
#include "document/body_steps.hpp"
#include "document/document.hpp"
#include "document/recipe_json.hpp"
#include "document_frame/file_refusals.hpp"
#include "document_frame/path_arguments.hpp"
#include "import_commands.hpp"
#include "kernel/idf.hpp"
#include "bus/command/kernel_error_json.hpp"
#include "modelling/new_body_reply.hpp"

namespace kelvo::bus {
namespace import_idf_detail {

namespace fs = std::filesystem;

// Covers the board file alone; the library's "emp" extension is checked separately in
// read_library_file.
const ImportFormat format{"IDF board", ".emn", {"emn"}, "idf"};

// Decided before either library is read, so the caller is told of the clash even if one of the two
// is bad.
constexpr Refusal both_libraries{ErrorCode::invalid_argument, "idf.send_library_librarycontent_both",
                                 "Send library or libraryContent, not both.",
                                 "library names the .emp file on disk; libraryContent carries its bytes as base64."};
constexpr Refusal library_not_base64{
    ErrorCode::invalid_argument, "idf.librarycontent_valid_base64", "libraryContent is not valid base64.",
    "Send the .emp file's bytes base64-encoded, or send library and let Kelvo read the file."};
// For a library the caller named. One looked for beside the board may be missing without any
// refusal.
constexpr MessageTemplate no_file_hint{"idf_import.no_file.hint",
                                       "Check the path - send the absolute path of a file that exists."};
// Shared by a named library and one found beside the board, so both are held to the same
// kernel::kIdfMaxBytes.
constexpr Refusal library_too_large{
    ErrorCode::invalid_argument, "idf.library_too_large",
    "{path} is larger than {limit} bytes, more than Kelvo reads as an IDF library.",
    "Check that the path names the .emp library the ECAD program wrote beside the board."};
// `line` and `reason` are filled in by unreadable(), as they are for the library's refusal below.
constexpr Refusal board_unreadable{
    ErrorCode::import_failed, "idf.board_unreadable", "That is not an IDF board Kelvo can read: line {line}: {reason}.",
    "Export the board again as IDF 3.0 (the .emn board file and its .emp library) from the ECAD program, or send its "
    "STEP export to import.step instead."};
constexpr Refusal library_unreadable{
    ErrorCode::import_failed, "idf.library_unreadable",
    "That is not an IDF library Kelvo can read: line {line}: {reason}.",
    "Send the .emp file the ECAD program wrote beside this board, or leave the library out to import the board "
    "alone."};
// For an outline that fails before any solid exists; board_unmade covers an outline that was
// accepted but gave no board solid.
constexpr Refusal outline_unbuilt{ErrorCode::import_failed, "idf.outline_unbuilt",
                                  "The board outline cannot be built: {reason}.",
                                  "Check the board outline in the ECAD program and export again."};
constexpr Refusal board_unmade{
    ErrorCode::import_failed, "idf.board_unmade", "The board could not be made from its outline: {reason}.",
    "Check that the outline is one closed edge and that no hole or cutout crosses it or another, then export again."};
constexpr Refusal bodies_not_added{
    ErrorCode::kernel_op_failed, "idf.board_bodies_added_document",
    "The board's bodies could not be added to this document.",
    "Try again; if it persists the document is in a state this build cannot extend."};

// No `group` is offered, in keeping with the handler, which clears the step's group.
struct ImportIdfArguments {
  ImportSourceFields source{format, "What to call the board body and the timeline step. Defaults to the board name in "
                                    "the file's header."};
  TextField library{"library",
                    "Absolute path of the IDF library (.emp) holding each component's outline and height. Leave it "
                    "out to use the .emp beside the board file with the same name. Send this or libraryContent, never "
                    "both."};
  TextField library_content{"libraryContent",
                            "The .emp library's bytes, base64 - for a caller sending the board as content. Send this "
                            "or library, never both.",
                            {.most_characters = kMostFileCharacters}};
};

// The library's text: read from `library`, decoded from `libraryContent`, or found beside the
// board's path; none is no refusal when nothing names one.
struct LibraryText {
  // At most one of the two members is set. With neither, the import goes on without a library.
  std::optional<std::string> text;
  std::optional<Outcome> refusal;
};

// Reads a library the caller named, so every failure is a refusal here, unlike in
// find_library_beside, where a missing file is passed over.
LibraryText read_library_file(const std::string& path_text) {
  if (std::optional<Outcome> refused = refuse_bad_path(path_text, "emp")) return {std::nullopt, std::move(refused)};
  const fs::path path(path_text);
  const std::string sent = path_to_utf8(path);
  // A FIFO or a device is never read: it could hold the command thread for ever.
  platform::RegularFileRead read = platform::read_regular_file(path, kernel::kIdfMaxBytes);
  std::error_code error;
  // Splits an unreadable path in two: a directory or a device is reported as a missing file, while
  // a regular file that would not open goes on to the locked refusal below. The error_code
  // overload keeps a failing status call from throwing; its result is then not a regular file
  // either.
  if (read.status == platform::RegularFileRead::absent ||
      (read.status == platform::RegularFileRead::unreadable && !fs::is_regular_file(fs::status(path, error)))) {
    return {std::nullopt, refuse_missing_file(sent, no_file_hint)};
  }
  if (read.status == platform::RegularFileRead::unreadable) {
    return {std::nullopt, refuse_locked_import(sent)};
  }
  if (read.status == platform::RegularFileRead::too_large) {
    return {std::nullopt, Outcome::failure(library_too_large, {{"path", sent}, {"limit", kernel::kIdfMaxBytes}})};
  }
  // Absent, unreadable and too large have been dealt with above, so the contents are there to move
  // out.
  return {std::move(read.contents), std::nullopt};
}

// The board's path with its extension replaced by .emp, .EMP or .Emp: the first regular file that
// opens. One too large to read is refused rather than passed over, so that its parts are not all
// reported as having no library.
LibraryText find_library_beside(const std::string& board_path) {
  // The three spellings matter where file names are case-sensitive. For board.emn they are
  // board.emp, board.EMP and board.Emp, and the first that can be read wins even if another
  // exists.
  for (const char* extension : {".emp", ".EMP", ".Emp"}) {
    fs::path path(board_path);
    path.replace_extension(extension);
    platform::RegularFileRead read = platform::read_regular_file(path, kernel::kIdfMaxBytes);
    // A candidate that is absent or cannot be opened falls through to the next spelling.
    if (read.status == platform::RegularFileRead::read) return {std::move(read.contents), std::nullopt};
    if (read.status == platform::RegularFileRead::too_large) {
      return {std::nullopt, Outcome::failure(library_too_large,
                                             {{"path", path_to_utf8(path)}, {"limit", kernel::kIdfMaxBytes}})};
    }
  }
  // Neither text nor refusal: the board is then built with a null library.
  return {};
}

// Shared by both files. The line number goes into the sentence and into the details, and `library`
// is added to the details for the .emp alone, so a caller can tell which file the line belongs to.
Outcome unreadable(const Refusal& refusal, const kernel::IdfParseFailure& failure, bool library) {
  json details = {{"line", failure.line}};
  if (library) details["library"] = true;
  Outcome outcome =
      Outcome::failure(refusal, {{"line", failure.line}, {"reason", failure.reason.to_message()}});
  outcome.error = with_details(std::move(outcome.error), std::move(details));
  return outcome;
}

// Tries a name that was sent, then the board file's header, then the source's name, then "Board".
std::string resolved_name(const json& args, const kernel::IdfBoard& board, const ImportSource& source) {
  const TextField& field = argument_fields<ImportIdfArguments>().source.name;
  const std::optional<std::string> name = field.find(args);
  if (name && !name->empty()) return *name;
  // The header's name counts only when no name was sent at all. With an empty name sent, a header
  // saying "PSU" is passed over in favour of the source's name; the recording step at the end of
  // import_board allows for this.
  if (!field.present(args) && !board.name.empty()) return board.name;
  if (!source.sourceName.empty()) return source.sourceName;
  return "Board";
}

// Reads and parses both files and builds all the solids before the document is changed, so every
// refusal up to apply_step_changes leaves it without new bodies. That one call then adds
// everything as a single step.
Outcome import_board(Context& context) {
  const ImportIdfArguments& fields = argument_fields<ImportIdfArguments>();
  DocumentSlot& slot = context.document_slot();
  // Tested here because the CommandDef below does not set `needs_document`.
  if (!slot.document) return refuse_no_document_short();
  if (std::optional<Outcome> refused = check_import_source(context.args, format.name)) return std::move(*refused);
  if (fields.library.present(context.args) && fields.library_content.present(context.args)) {
    return Outcome::failure(both_libraries);
  }
  // A call that names files is kept with their bytes instead (below); its other arguments are taken
  // now, before a content is decoded in place.
  const bool by_path = fields.source.path.present(context.args);
  // True also for a board sent as content with a library named by path: that path would have to
  // exist at replay as well, so its bytes must be recorded.
  const bool names_files = by_path || fields.library.present(context.args);
  json recorded = json::object();
  if (names_files) {
    for (auto member = context.args.begin(); member != context.args.end(); ++member) {
      // The three left out are the board's content and the two paths. Bytes replace them at the
      // end, while `name` and the rest are kept as sent.
      if (member.key() != fields.source.content.name() && member.key() != fields.source.path.name() &&
          member.key() != fields.library.name()) {
        recorded[member.key()] = *member;
      }
    }
  }
  ImportSource source;
  // Held to the same byte limit as the library.
  if (std::optional<Outcome> refused = read_import_source(context.args, "emn", format.accepted, format.name, source,
                                                          kernel::kIdfMaxBytes)) {
    return std::move(*refused);
  }
  // Bound after the source has been read, because reading may have altered the arguments in place.
  const json& args = context.args;

  LibraryText library;
  // A named library comes first, then one sent as content, and the search beside the board runs
  // only when neither was given. A board sent as content has no folder to search, so it goes on
  // without a library.
  if (const std::optional<std::string> path = fields.library.find(args)) {
    library = read_library_file(*path);
  } else if (fields.library_content.present(args)) {
    library.text = base64_decode(fields.library_content.read(args));
    // An empty result from the decoder means bad base64. Without this refusal it would look like
    // no library having been sent.
    if (!library.text) library.refusal = Outcome::failure(library_not_base64);
  } else if (by_path) {
    // `by_path` guarantees that the find has a value to dereference.
    library = find_library_beside(fields.source.path.find(args)->get<std::string>());
  }
  if (library.refusal) return std::move(*library.refusal);

  // Used by both parsers in turn. The board goes first, so when both files are bad the caller
  // hears about the board.
  kernel::IdfParseFailure failure;
  const std::optional<kernel::IdfBoard> board = kernel::read_idf_board(source.fileBytes, failure);
  if (!board) return unreadable(board_unreadable, failure, false);
  // Stays empty when there is no library text, which differs from a library that fails to parse:
  // that one refuses the whole import.
  std::optional<kernel::IdfLibrary> parts;
  if (library.text) {
    parts = kernel::read_idf_library(*library.text, failure);
    if (!parts) return unreadable(library_unreadable, failure, true);
  }

  // A null library is allowed and the board is still made. The result refers to components by
  // their index in board->placements, so `board` has to stay unchanged until the reply is built.
  kernel::IdfBodies made = kernel::make_idf_bodies(*board, parts ? &*parts : nullptr);
  if (!made.outline_failure.empty()) {
    return Outcome::failure(outline_unbuilt, {{"reason", made.outline_failure.to_message()}});
  }
  // Tested after the outline, whose failure has its own refusal; without a board solid nothing is
  // added, even if components were built.
  if (made.board.empty()) {
    return Outcome::failure(board_unmade, {{"reason", kernel::kernel_error_message(made.board_failure)}});
  }

  // Settled once, so the body, the step label and the recorded arguments agree.
  const std::string name = resolved_name(args, *board, source);
  doc::Document& document = *slot.document;
  // Read once and set on the step and on every body added, which is what puts them all under one
  // feature.
  const std::uint64_t feature = document.next_entity_number();
  doc::StepChanges changes;
  // Takes the solid by value so that callers can move theirs in; `changes` only collects the
  // bodies until apply_step_changes.
  const auto add = [&](kernel::Solid solid, std::string body_name) {
    doc::ResultBody body;
    body.shape_text = "import";
    // Copied before the solid is moved into the shared pointer below; after the move the labels
    // could be gone.
    body.face_names = solid.face_labels;
    body.name = std::move(body_name);
    body.shape = std::make_shared<const kernel::Solid>(std::move(solid));
    body.feature_number = feature;
    changes.new_bodies.push_back(std::move(body));
  };
  // The board must be added first: the reply takes the first new id as the board and finds
  // component k at k + 1.
  add(std::move(made.board), name);
  for (std::size_t k = 0; k < made.parts.size(); ++k) {
    // parts[k] was built from the placement numbered placed[k], not from placement k. If the
    // second of three placements is skipped, `placed` is {0, 2} and parts[1] belongs to placement
    // 2.
    const kernel::IdfPlacement& placement = board->placements[made.placed[k]];
    // A component without a reference designator is named after its package, so its body still has
    // a name when the file gives one.
    add(std::move(made.parts[k]), placement.refdes.empty() ? placement.package : placement.refdes);
  }
  doc::EditStep step = context.step<doc::EditStep>("Import " + name);
  step.group.clear();  // an import is always an undo step of its own
  step.feature_number = feature;
  // A short account of the import for the step itself: sizes, counts and any paths sent. The bytes
  // needed for a replay go into `recordedArgs` instead.
  json recorded_args = {{"bytes", source.fileBytes.size()}, {"name", name}, {"components", made.parts.size()}};
  if (const json* path = fields.source.path.find(args)) recorded_args["path"] = *path;
  if (const std::optional<std::string> named = fields.library.find(args)) recorded_args["library"] = *named;
  step.args = doc::recorded(std::move(recorded_args));
  const doc::AppliedChanges applied = document.apply_step_changes(std::move(changes), std::move(step));
  // An empty id list counts as failure as well, because the reply calls front() on it.
  if (!applied.ok || applied.new_body_ids.empty()) return Outcome::failure(bodies_not_added);

  json placed = json::array();
  // The shift by one skips the board. With new ids b7, b8 and b9, b7 is the board and placed[0]
  // goes with b8. The second condition stops the loop before it reads past the ids.
  for (std::size_t k = 0; k < made.placed.size() && k + 1 < applied.new_body_ids.size(); ++k) {
    const kernel::IdfPlacement& placement = board->placements[made.placed[k]];
    placed.push_back({{"refdes", placement.refdes},
                      {"bodyId", applied.new_body_ids[k + 1]},
                      {"side", placement.top ? "top" : "bottom"}});
  }
  // These indices also point into board->placements, so a component that got no body can still be
  // named.
  json skipped = json::array();
  for (const kernel::IdfSkipped& one : made.skipped) {
    skipped.push_back({{"refdes", board->placements[one.placement].refdes}, {"reason", kernel::idf_skip_word(one.reason)}});
  }
  // Starts with the board's ignored sections and appends the library's. Repeats are kept, so a
  // section word ignored in both files appears twice.
  json ignored = board->ignored_sections;
  if (parts) {
    for (const std::string& word : parts->ignored_sections) ignored.push_back(word);
  }
  // `parts` holds the components that got a body and `skipped` those that did not; `library` says
  // whether a library text was used, including one found beside the board.
  Outcome outcome = added_bodies_reply(document, applied.new_body_ids, feature,
                                       {{"board", applied.new_body_ids.front()},
                                        {"thickness", board->thickness},
                                        {"holes", board->holes.size()},
                                        {"parts", std::move(placed)},
                                        {"skipped", std::move(skipped)},
                                        {"library", library.text.has_value()},
                                        {"ignoredSections", std::move(ignored)}});
  // Erasing by key does nothing if the key is absent, so this holds whether or not the shared
  // reply has set it.
  outcome.result.erase("faceIds");

  // The files' bytes travel in place of their paths, so that the step replays without them.
  if (names_files) {
    recorded["content"] = base64url_encode(source.fileBytes);
    // Recorded even when the library was merely found beside the board. The replay sends content
    // and has no folder to search, so without these bytes the components would lose their outlines
    // and heights. A libraryContent sent along with a path is overwritten by the same bytes,
    // encoded again.
    if (library.text) recorded["libraryContent"] = base64url_encode(*library.text);
    // An empty name resolves from the file's name, which a replay from the bytes no longer has.
    const TextField& sent_name = fields.source.name;
    // A name that was not sent is filled in too: a board without a name in its header took its
    // name from the file.
    if (!sent_name.present(recorded) || sent_name.find(recorded) == "") recorded[sent_name.name()] = name;
    outcome.recordedArgs = std::move(recorded);
  }
  return outcome;
}

}  // namespace import_idf_detail

// The schema lists the five arguments import_board reads; one added to ImportIdfArguments must be
// added here as well to be visible to callers.
CommandDef import_idf() {
  using namespace import_idf_detail;
  const ImportIdfArguments& fields = argument_fields<ImportIdfArguments>();
  return {
      .name = "import.idf",
      .summary =
          "Read an IDF 3.0 circuit board into this document - the free text format every ECAD program (KiCad, "
          "Altium, Eagle, OrCAD) writes as a pair: the .emn board file (outline, drilled holes, where each component "
          "is placed) and the .emp library (each component's outline and height). The board becomes one body, cut by "
          "its holes and cutouts, and every placed component becomes a body of its own - its library outline, turned "
          "and placed, as tall as the library says, on the side it is placed on (named by its reference designator). "
          "All of them arrive under ONE feature as one undoable step, so query.board_layout { board } then finds the "
          "components without being told. A component that cannot be built is listed in skipped with why (unplaced, "
          "noLibrary, noLibraryEntry, noHeight, badOutline) rather than guessed at. Lengths are converted from the "
          "file's MM or THOU. Sections a case does not need (keepouts, notes, other outlines) are named in "
          "ignoredSections. Send path or content for the board, exactly one; the library is found beside a path, or "
          "sent with library or libraryContent.",
      .schema = object_schema({fields.source.path, fields.source.content, fields.source.name, fields.library,
                               fields.library_content}),
      .handler = import_board,
      .command_class = CommandClass::recorded,
  };
}

}  // namespace kelvo::bus
